// The copy phase of one file: the readability test, the copy decision and
// the block copy into a file that gets its final name when complete.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "common/core/path_parts.h"
#include "common/core/temporary_name.h"
#include "common/core/write_all.h"
#include "runtime/core/copy_thread.h"
#include "runtime/core/dos_time.h"
#include "runtime/core/unnamed_file.h"

namespace halvora {

namespace {

// Files at least this many blocks long have their path shown as soon as their
// copy starts, whatever the report interval says.
constexpr std::uint64_t kLargeFileBlocks = 16;

// The kernel's copy moves whole pages, sixteen buffers' worth per call (at
// most 4 MiB, never less than one buffer): the copy buffer's size (80 KiB and
// one byte by default) is for reads and writes of our own, and a large file
// copied in such steps costs many calls at odd offsets. A small /MEM: still
// means small steps; stop and pause act after each.
size_t KernelBlock(size_t blockSize) {
    constexpr size_t kPage = 4096;
    constexpr size_t kMost = 4 << 20;
    size_t pages = (blockSize + kPage - 1) / kPage * kPage;
    return std::max(blockSize, std::min(pages * 16, kMost));
}

void CloseFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// Reads until the block is full or the file ends: a short count then means
// the end of the file and nothing else. -1 on a read error. `end` is the
// size the file had when it was opened (0: unknown); a block that reaches it
// needs no further read to learn that the file ends there.
ssize_t ReadBlock(int fd, char* buffer, size_t size, std::uint64_t offset, std::uint64_t end) {
    size_t done = 0;
    while (done < size) {
        ssize_t n = ::read(fd, buffer + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        done += static_cast<size_t>(n);
        if (end != 0 && offset + done == end) break;
    }
    return static_cast<ssize_t>(done);
}

bool SameDosTime(std::time_t a, std::time_t b) {
    return a == b || DosDateTimeKey(a) == DosDateTimeKey(b);
}

}  // namespace

bool TMyThreadCopy::CanReadFile(const std::string& FilePath) {
    return ReadableAt(AT_FDCWD, FilePath.c_str(), FilePath);
}

bool TMyThreadCopy::ReadableAt(int folderFd, const char* name, const std::string& path,
                               bool testAccess) {
    // The permission test of an open for reading, without opening: opening
    // every file of a large tree would double the cost of a run that finds
    // nothing changed. The copy itself opens the file and reports ERROR_2
    // when that fails after all.
    readableValid_ = false;
    if (::fstatat(folderFd, name, &readable_, 0) != 0 || !S_ISREG(readable_.st_mode)) return false;
    if (testAccess && ::faccessat(folderFd, name, R_OK, AT_EACCESS) != 0) return false;
    // The copy decision that follows uses this look at the file.
    readablePath_.assign(path);
    readableValid_ = true;
    return true;
}

void TMyThreadCopy::CopyIfChanged(const std::string& SourceFolder, const std::string& DestFolder,
                                  const std::string& Name) {
    int fd = ::open(SourceFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat self;
    if (fd < 0 || ::fstat(fd, &self) != 0) {
        if (fd >= 0) ::close(fd);
        RecordError(JoinPath(SourceFolder, Name), JoinPath(DestFolder, Name), "ERROR_5");
        return;
    }
    OtherFolder dest;
    dest.path = &DestFolder;
    dest.match = &SourceFolder;
    dest.mode = self.st_mode;
    dest.matchFd = fd;
    Walked walked{fd, &SourceFolder, IdOf(self), &dest};
    CopyIfChangedAt(walked, Name);
    ::close(fd);
}

void TMyThreadCopy::CopyIfChangedAt(Walked& walked, const std::string& name) {
    TJob& job = run_.CurrentJobRef();
    OtherFolder& destFolder = *walked.other;
    std::string source = JoinPath(*walked.path, name);
    std::string dest = JoinPath(*destFolder.path, name);
    struct stat s;
    bool haveSource = false;
    if (readableValid_ && readablePath_ == source) {
        s = readable_;
        haveSource = true;
    } else {
        haveSource = ::fstatat(walked.fd, name.c_str(), &s, 0) == 0;
    }
    readableValid_ = false;
    currentFileSize_ = haveSource ? static_cast<std::uint64_t>(s.st_size) : 0;

    OpenOther(destFolder, false);
    // A link where the folder should be was reported once for the folder;
    // nothing is written through it.
    if (destFolder.state == OtherFolder::State::Link) return;
    struct stat d;
    DestSeen seen = DestSeen::NotLooked;
    if (NewFolder(destFolder)) {
        seen = DestSeen::Absent;
    } else if (destFolder.state == OtherFolder::State::Open) {
        if (::fstatat(destFolder.fd, name.c_str(), &d, AT_SYMLINK_NOFOLLOW) == 0) {
            seen = DestSeen::Present;
        } else if (errno == ENOENT) {
            seen = DestSeen::Absent;
        }
    }
    bool destIsFile = seen == DestSeen::Present && S_ISREG(d.st_mode);
    bool changed = !destIsFile || job.CopyAlways || !haveSource || s.st_size != d.st_size ||
                   !SameDosTime(s.st_mtime, d.st_mtime);
    if (changed) {
        CopyFileAt(walked, name, name, source, dest, seen, &d);
        return;
    }
    // The walk left the permission test to this point: a file that is
    // copied is opened, which tests it, and only one that is not needs it.
    if (::faccessat(walked.fd, name.c_str(), R_OK, AT_EACCESS) != 0) {
        RecordError(source, dest, "ERROR_2");
        return;
    }
    job.DoneBytes += currentFileSize_;
    currentFileDone_ = currentFileSize_;
    ShowProgress();
    AddLogEntry("SKIP", source, dest, std::to_string(currentFileSize_));
}

bool TMyThreadCopy::NewFolder(const OtherFolder& dest) {
    // A folder made by this walk holds only what the walk wrote there, and
    // the walk meets each name once: nothing in it needs a look (on a share,
    // a round trip per file saved).
    return dest.state == OtherFolder::State::Absent ||
           (dest.state == OtherFolder::State::Open && dest.madeNow);
}

void TMyThreadCopy::RemoveLeftovers(OtherFolder& dest, int sourceFd) {
    int fd = ::openat(dest.fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
        ::close(fd);
        return;
    }
    std::vector<std::string> leftovers;
    while (dirent* entry = ::readdir(dir)) {
        if (entry->d_type != DT_REG && entry->d_type != DT_UNKNOWN) continue;
        if (IsTemporaryName(entry->d_name)) leftovers.emplace_back(entry->d_name);
    }
    ::closedir(dir);
    for (const std::string& name : leftovers) {
        struct stat st;
        // A source file of that very name is backed up, not a leftover.
        if (::fstatat(sourceFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT) {
            continue;
        }
        if (::fstatat(dest.fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(st.st_mode)) {
            ::unlinkat(dest.fd, name.c_str(), 0);
        }
    }
}

void TMyThreadCopy::CopyOneFile(const std::string& SourceFile, const std::string& DestFile) {
    auto [sourceFolder, sourceName] = SplitPath(SourceFile);
    auto [destFolder, destName] = SplitPath(DestFile);
    int fd = ::open(sourceFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat self;
    if (fd < 0 || ::fstat(fd, &self) != 0) {
        if (fd >= 0) ::close(fd);
        RecordError(SourceFile, DestFile, "ERROR_5");
        return;
    }
    OtherFolder dest;
    dest.path = &destFolder;
    dest.match = &sourceFolder;
    dest.mode = self.st_mode;
    dest.matchFd = fd;
    Walked walked{fd, &sourceFolder, IdOf(self), &dest};
    CopyFileAt(walked, sourceName, destName, SourceFile, DestFile, DestSeen::NotLooked, nullptr);
    ::close(fd);
}

ssize_t TMyThreadCopy::KernelCopy(int in, int out, size_t size) {
    return ::copy_file_range(in, nullptr, out, nullptr, size, 0);
}

// The kernel's copy of one block: the same loop as read and write, without
// the bytes passing through our buffer. Unsupported: the kernel cannot copy
// between these files (any more); `copied` bytes were copied before that.
TMyThreadCopy::KernelResult TMyThreadCopy::CopyBlockInKernel(int in, int out, size_t size,
                                                             std::uint64_t offset,
                                                             std::uint64_t end, size_t& copied) {
    copied = 0;
    while (copied < size && offset + copied != end) {
        ssize_t n = KernelCopy(in, out, size - copied);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            bool unsupported = errno == EXDEV || errno == EINVAL || errno == ENOSYS ||
                               errno == EOPNOTSUPP || errno == EBADF;
            return unsupported ? KernelResult::Unsupported : KernelResult::Failed;
        }
        if (n == 0) break;
        copied += static_cast<size_t>(n);
    }
    return KernelResult::Done;
}

void TMyThreadCopy::CopyFileAt(Walked& walked, const std::string& sourceName,
                               const std::string& destName, const std::string& SourceFile,
                               const std::string& DestFile, DestSeen seen,
                               const struct stat* destStat, bool openTests) {
    TJob& job = run_.CurrentJobRef();
    OtherFolder& dest = *walked.other;
    int sourceFd =
        ::openat(walked.fd, sourceName.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    int openError = sourceFd < 0 ? errno : 0;
    int targetFd = -1;
    std::string temporary;  // ours while it exists: removed when the copy fails
    auto abandon = [&] {
        CloseFd(sourceFd);
        CloseFd(targetFd);
        if (!temporary.empty()) ::unlinkat(dest.fd, temporary.c_str(), 0);
        temporary.clear();
    };
    auto fail = [&](const char* key) {
        abandon();
        RecordError(SourceFile, DestFile, key);
    };

    // Tested before the destination is touched: a file that cannot be read
    // makes no folder in the backup.
    if (sourceFd < 0) return fail(openError == ENOENT && !openTests ? "ERROR_5" : "ERROR_2");
    OpenOther(dest, true);
    if (dest.state == OtherFolder::State::Link) {
        CloseFd(sourceFd);  // reported once for the folder
        return;
    }
    if (dest.state != OtherFolder::State::Open) return fail("ERROR_1");
    struct stat source;
    if (::fstat(sourceFd, &source) != 0 || !S_ISREG(source.st_mode)) return fail("ERROR_2");
    currentFileSize_ = static_cast<std::uint64_t>(source.st_size);
    std::string sizeText = std::to_string(source.st_size);

    // The copy decision has just looked: a name that appears or changes
    // meanwhile is replaced by the rename like any other backup file.
    struct stat existing;
    bool destExists = false;
    if (seen == DestSeen::Present) {
        existing = *destStat;
        destExists = true;
    } else if (seen == DestSeen::NotLooked) {
        destExists = ::fstatat(dest.fd, destName.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0;
    }
    // A folder is in the way, or the destination is the source file itself
    // (a hard link): nothing to write.
    if (destExists && (S_ISDIR(existing.st_mode) || IdOf(existing) == IdOf(source))) {
        return fail("ERROR_3");
    }

    // Every copy is written under a temporary name, or without a name, and
    // gets its final name when complete: after a failure, a stop, a kill or
    // a power loss, the final name holds the last good backup or nothing,
    // never a part.
    constexpr int kCreate = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    // Never more readable than the source. Created with the source's bits at
    // once where the creation mask takes none of them away, which spares a
    // call per file; otherwise they are set after the creation. Where the file
    // system keeps no permission bits (some shares), it keeps what it keeps.
    const mode_t wanted = source.st_mode & 0777;
    const bool modeAtCreation = umask_ && (wanted & *umask_) == 0;
    const mode_t createMode = modeAtCreation ? wanted : 0600;
    const DatePlace datePlace = DatePlaceIn(dest);
    // A new copy on a local disk is written without a name (where the date
    // goes on the open file anyway): it leaves nothing behind when the run
    // dies, and naming it costs less than creating and renaming a
    // temporary name. A replaced backup needs the rename.
    bool unnamed = false;
    if (!destExists && datePlace == DatePlace::OnOpenFile && UnnamedFilesIn(dest)) {
        targetFd = OpenUnnamedFile(dest.fd, createMode);
        unnamed = targetFd >= 0;
        if (!unnamed && UnnamedFilesUnsupported(errno)) NoUnnamedFilesIn(dest);
    }
    int createError = 0;
    for (int attempt = 0; attempt < 16 && targetFd < 0; ++attempt) {
        temporary = TemporaryName();
        targetFd = ::openat(dest.fd, temporary.c_str(), kCreate, createMode);
        createError = targetFd < 0 ? errno : 0;
        if (targetFd < 0 && createError != EEXIST) break;
    }
    bool inPlace = false;
    if (targetFd < 0) {
        temporary.clear();
        // A folder that takes no new file can still hold a backup file that
        // may be written: it is refreshed in place, as the only way to keep
        // it current.
        if (destExists && S_ISREG(existing.st_mode) &&
            (createError == EACCES || createError == EPERM)) {
            targetFd =
                ::openat(dest.fd, destName.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
            inPlace = targetFd >= 0;
        }
        if (targetFd < 0) return fail("ERROR_3");
    } else if (!modeAtCreation) {
        ::fchmod(targetFd, wanted);
    }

    const size_t blockSize = static_cast<size_t>(run_.Buffer.size());
    char* buffer = run_.Buffer.data();
    currentFileDone_ = 0;
    if (static_cast<std::uint64_t>(source.st_size) >= kLargeFileBlocks * blockSize) {
        ReportPath(SourceFile, true);
    }
    const std::uint64_t sizeAtOpen = static_cast<std::uint64_t>(source.st_size);
    std::uint64_t offset = 0;
    if (sizeAtOpen >= kLargeFileBlocks * blockSize) {
        ::posix_fadvise(sourceFd, 0, 0, POSIX_FADV_SEQUENTIAL);
    }
    // Files that report no size (those of /proc, for example) are read plainly.
    bool inKernel = sizeAtOpen > 0;
    const size_t kernelBlock = KernelBlock(blockSize);
    while (true) {
        if (!PassGate()) return abandon();
        const size_t block = inKernel ? kernelBlock : blockSize;
        size_t count = 0;
        size_t written = 0;
        bool failed = false;
        bool switched = false;
        if (inKernel) {
            KernelResult result =
                CopyBlockInKernel(sourceFd, targetFd, block, offset, sizeAtOpen, count);
            written = count;
            if (result == KernelResult::Failed) {
                failed = true;
            } else if (result == KernelResult::Unsupported ||
                       (count < block && offset + count < sizeAtOpen)) {
                // The kernel stopped before the size the file had: read on
                // plainly from where it stopped, and let a read say where the
                // file ends.
                inKernel = false;
                switched = true;
            }
        } else {
            ssize_t n = ReadBlock(sourceFd, buffer, blockSize, offset, sizeAtOpen);
            if (n < 0) {
                // A failed read is an error of the file, never its end.
                return fail("ERROR_4");
            }
            count = static_cast<size_t>(n);
            written = count > 0 ? WriteFully(targetFd, buffer, count) : 0;
        }
        offset += count;
        job.DoneBytes += count;
        currentFileDone_ += count;
        if (failed || written < count) return fail("ERROR_4");
        run_.CopiedBytes += count;
        ShowProgress();
        if (switched) continue;
        if (count < block) break;
    }

    // The copy carries the source's time from before the copy: if the source
    // changed meanwhile, the next run sees a difference and copies it again.
    // Both times are given: some share clients ignore a change that leaves
    // the access time out. A date that does not stick would make every later
    // run copy the file again, silently: it is read back.
    timespec times[2] = {source.st_atim, {DosRoundedTime(source.st_mtime), 0}};
    bool dated = false;
    if (inPlace) ::fchmod(targetFd, wanted);
    struct stat back;
    bool lookedBack = false;
    if (datePlace == DatePlace::OnOpenFile) {
        bool set = ::futimens(targetFd, times) == 0;
        lookedBack = ::fstat(targetFd, &back) == 0;
        dated = set && lookedBack && SameDosTime(back.st_mtime, source.st_mtime);
        // A default ACL of the folder, not the creation mask, may have
        // decided the bits of the creation.
        if (lookedBack && !inPlace && (back.st_mode & 0777) != wanted) ::fchmod(targetFd, wanted);
    }
    if (unnamed) {
        // Named while still open: a file without a name is gone once closed.
        if (!NameUnnamed(dest, targetFd, destName, temporary)) return fail("ERROR_3");
    }
    int closed = ::close(targetFd);
    targetFd = -1;
    if (closed != 0) {
        // A late write error (network shares). A copy named before its
        // close loses its name again, if the name is still its own.
        struct stat now;
        if (unnamed && lookedBack &&
            ::fstatat(dest.fd, destName.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
            IdOf(now) == IdOf(back)) {
            ::unlinkat(dest.fd, destName.c_str(), 0);
        }
        return fail("ERROR_4");
    }
    if (!inPlace && !unnamed) {
        if (::renameat(dest.fd, temporary.c_str(), dest.fd, destName.c_str()) != 0) {
            return fail("ERROR_3");
        }
        temporary.clear();
    }
    if (datePlace == DatePlace::AfterRename) {
        struct stat back;
        dated = ::utimensat(dest.fd, destName.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0 &&
                ::fstatat(dest.fd, destName.c_str(), &back, AT_SYMLINK_NOFOLLOW) == 0 &&
                SameDosTime(back.st_mtime, source.st_mtime);
    }
    NoteWritten(dest.fd, dest.device);
    CloseFd(sourceFd);
    if (!dated) {
        // The copy is complete and stays, but is not counted as copied.
        RecordError(SourceFile, DestFile, "ERROR_12");
        return;
    }
    AddLogEntry("COPY", SourceFile, DestFile, sizeText);
    ++run_.CopiedFiles;
}

namespace {
int Percent(std::uint64_t done, std::uint64_t size) {
    double value = static_cast<double>(done) / (static_cast<double>(size) / 100.0);
    if (value >= 100.0) return 100;
    if (value <= 0.0) return 0;
    return static_cast<int>(value);
}
}  // namespace

void TMyThreadCopy::ShowProgress() {
    const TJob& job = run_.CurrentJobRef();
    std::optional<int> file;
    std::optional<int> jobBar;
    if (currentFileSize_ != 0) file = Percent(currentFileDone_, currentFileSize_);
    if (job.TotalBytes != 0) jobBar = Percent(job.DoneBytes, job.TotalBytes);
    // Only changes are reported: the window has nothing to redraw otherwise.
    bool changed = (file && *file != lastFilePercent_) || (jobBar && *jobBar != lastJobPercent_);
    if (!changed) return;
    if (file) lastFilePercent_ = *file;
    if (jobBar) lastJobPercent_ = *jobBar;
    observer_.Progress(file, jobBar);
}

}  // namespace halvora
