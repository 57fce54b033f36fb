#include "copy_thread.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>

#include "dos_time.h"
#include "file_filter.h"
#include "language.h"
#include "text_file.h"

namespace halvora {

namespace {

bool StartsWithFolder(const std::string& path, const std::string& folder) {
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
           (folder.back() == '/' || path[folder.size()] == '/');
}

// Files at least this many blocks long have their path shown as soon as their
// copy starts, whatever the report interval says.
constexpr std::uint64_t kLargeFileBlocks = 16;

std::string MainText(const char* key) { return LangText("MAIN_FORM", key); }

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

// Writes the whole block; the count written (less than size on a failure).
size_t WriteBlock(int fd, const char* buffer, size_t size) {
    size_t done = 0;
    while (done < size) {
        ssize_t n = ::write(fd, buffer + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    return done;
}

// The kernel's copy of one block: the same loop as read and write, without
// the bytes passing through our buffer.
enum class KernelCopy { Done, Unsupported, Failed };
KernelCopy CopyBlockInKernel(int in, int out, size_t size, std::uint64_t offset, std::uint64_t end,
                             size_t& copied) {
    copied = 0;
    while (copied < size && offset + copied != end) {
        ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, size - copied, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            bool unsupported = errno == EXDEV || errno == EINVAL || errno == ENOSYS ||
                               errno == EOPNOTSUPP || errno == EBADF;
            return copied == 0 && unsupported ? KernelCopy::Unsupported : KernelCopy::Failed;
        }
        if (n == 0) break;
        copied += static_cast<size_t>(n);
    }
    return KernelCopy::Done;
}

std::string TemporaryName() {
    static thread_local std::mt19937 random{std::random_device{}()};
    char name[32];
    std::snprintf(name, sizeof name, ".hv~%08x.tmp", static_cast<unsigned>(random()));
    return name;
}

// A path relative to an open folder when there is one, else the full path.
struct Place {
    int folder;
    const char* name;
};

}  // namespace

TMyThreadCopy::TMyThreadCopy(BackupRunState& run, JobLog& log, CopyObserver& observer,
                             RunGate& gate)
    : run_(run), log_(log), observer_(observer), gate_(gate) {}

TMyThreadCopy::~TMyThreadCopy() {
    if (thread_.joinable()) {
        gate_.Stop();
        thread_.join();
    }
}

void TMyThreadCopy::Start() {
    thread_ = std::thread([this] { Execute(); });
}

void TMyThreadCopy::Join() {
    if (thread_.joinable()) thread_.join();
}

bool TMyThreadCopy::PassGate() {
    if (stopped_) return false;
    if (!gate_.Pass()) stopped_ = true;
    return !stopped_;
}

void TMyThreadCopy::Execute() {
    run_.ErrorList.clear();
    log_.Clear();
    run_.CopiedBytes = 0;
    run_.CopiedFiles = 0;
    stopped_ = false;
    AddLogEntry("HEADER", "", "", "");
    for (int n = 1; n <= run_.JobCount(); ++n) {
        // A stop between two jobs is a stop of the next one: the window ends
        // that job's log, so a group of jobs sharing a log gets its end lines
        // once.
        run_.CurrentJob = n;
        if (!PassGate()) break;
        RunJob();
    }
    if (!stopped_) {
        if (finalPause_.count() > 0) std::this_thread::sleep_for(finalPause_);
        run_.RunParams.Finished = true;
        observer_.CloseRequest();
    }
    gate_.MarkFinished();
}

void TMyThreadCopy::SetPhase(int phase) {
    run_.Phase = phase;
    observer_.PhaseChanged(phase);
}

void TMyThreadCopy::RunJob() {
    TJob& job = run_.CurrentJobRef();
    observer_.JobCaption(MainText("INFO_2") + " " + std::to_string(run_.CurrentJob) + " " +
                         MainText("INFO_2_A") + " " + std::to_string(run_.JobCount()));
    SetPhase(1);
    observer_.AnimationOn();
    observer_.StatusLine(MainText("INFO_2_B"));
    job.TotalBytes = 0;
    job.DoneBytes = 0;
    syncPhase_ = false;
    ensuredFolder_.clear();
    sourceRootReported_ = false;
    pathReported_ = false;  // the first entry of a job is always shown

    // The roots as the file system knows them, whatever path reached them.
    sourceRoot_ = IdOfPath(job.Source);
    destinationRoot_ = IdOfPath(job.Destination);
    bool sameFolder = sourceRoot_ && destinationRoot_ && *sourceRoot_ == *destinationRoot_;
    canonicalSource_.clear();
    if (sourceRoot_) {
        std::error_code ec;
        canonicalSource_ = std::filesystem::canonical(job.Source, ec).string();
    }

    if (!sameFolder) WalkFolder(job.Source, job.Destination, true);
    if (stopped_) return;

    SetPhase(2);
    log_.SaveLOGHEADER();
    if (sameFolder) {
        // Copying a folder onto itself would truncate every file it holds.
        RecordError(job.Source, job.Destination, "ERROR_3");
    } else {
        WalkFolder(job.Source, job.Destination, false);
    }
    if (stopped_) return;

    if (job.SyncMode && !sameFolder) {
        if (ProbeRoot(job.Source) != RootState::Listable) {
            // An unplugged disk or an unmounted share must never empty the backup.
            if (!sourceRootReported_) RecordError(job.Source, job.Destination, "ERROR_2");
        } else {
            syncPhase_ = true;
            SetPhase(3);
            observer_.StatusLine(MainText("INFO_2_C"));
            WalkFolder(job.Destination, job.Source, false);
        }
    }
    if (stopped_) return;
    log_.SaveLOGEND();
}

void TMyThreadCopy::AddLogEntry(const std::string& Kind, const std::string& Path,
                                const std::string& OtherPath, const std::string& SizeText) {
    log_.AddLogEntry(Kind, Path, OtherPath, SizeText);
}

void TMyThreadCopy::RecordError(const std::string& path, const std::string& otherPath,
                                const char* key) {
    run_.ErrorList.push_back(TErrorEntry{path, otherPath, LangText("LOGING", key)});
    AddLogEntry("ERROR", "", "", "");
}

void TMyThreadCopy::ReportPath(const std::string& path, bool always) {
    auto now = std::chrono::steady_clock::now();
    if (!always && pathReported_ && now - lastPathReport_ < pathInterval_) return;
    lastPathReport_ = now;
    pathReported_ = true;
    observer_.CurrentPath(path);
}

std::string TMyThreadCopy::Join(const std::string& folder, const std::string& name) {
    std::string path;
    path.reserve(folder.size() + 1 + name.size());
    path = folder;
    if (path.empty() || path.back() != '/') path += '/';
    path += name;
    return path;
}

TMyThreadCopy::RootState TMyThreadCopy::ProbeRoot(const std::string& folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr)
        return errno == ENOENT || errno == ENOTDIR ? RootState::Missing : RootState::Unlistable;
    errno = 0;
    ::readdir(dir);
    bool ok = errno == 0;
    ::closedir(dir);
    return ok ? RootState::Listable : RootState::Unlistable;
}

void TMyThreadCopy::WalkFolder(const std::string& Folder, const std::string& OtherFolder,
                               bool Browse) {
    openFolders_.clear();
    WalkTree(Folder, OtherFolder, Browse, true);
    openFolders_.clear();
}

void TMyThreadCopy::WalkTree(const std::string& folder, const std::string& otherFolder, bool browse,
                             bool root) {
    // Below the root a folder is opened only as itself, never through a link.
    int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (root ? 0 : O_NOFOLLOW);
    int fd = ::open(folder.c_str(), flags);
    if (fd < 0) {
        // A folder that cannot be listed yields nothing. In the copy phase
        // an existing source folder that cannot be read is an error: its
        // files are not backed up. A folder that is gone is not.
        bool copyPhase = !browse && !syncPhase_;
        if (copyPhase && errno != ENOENT && errno != ENOTDIR) {
            RecordError(folder, otherFolder, "ERROR_2");
            if (root) sourceRootReported_ = true;
        }
        return;
    }
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
        ::close(fd);
        return;
    }
    std::optional<FileId> self = IdOfFd(fd);
    if (self) openFolders_.push_back(*self);

    const TJob& job = run_.CurrentJobRef();
    // The other tree's folder of this level, opened when first needed, and
    // this folder itself: files are looked at relative to them.
    OtherLevel level{&otherFolder};
    OtherLevel* outer = otherLevel_;
    int outerFd = walkFd_;
    const std::string* outerFolder = walkFolder_;
    if (!browse) {
        otherLevel_ = &level;
        walkFd_ = fd;
        walkFolder_ = &folder;
    }
    std::string path;
    while (true) {
        if (!PassGate()) break;
        errno = 0;
        dirent* entry = ::readdir(dir);
        if (entry == nullptr) break;
        const char* name = entry->d_name;
        if (name[0] == '\0' || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) {
            continue;
        }

        EntryKind kind = EntryKind::Other;
        struct stat st;
        bool haveStat = false;
        switch (entry->d_type) {
            case DT_DIR:
                kind = EntryKind::Folder;
                break;
            case DT_REG:
                kind = EntryKind::File;
                break;
            case DT_LNK:
                kind = EntryKind::Link;
                break;
            case DT_UNKNOWN:
                if (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
                    haveStat = true;
                    kind = S_ISDIR(st.st_mode)   ? EntryKind::Folder
                           : S_ISREG(st.st_mode) ? EntryKind::File
                           : S_ISLNK(st.st_mode) ? EntryKind::Link
                                                 : EntryKind::Other;
                }
                break;
            default:
                break;
        }
        // Pipes, sockets and devices hold no data that a backup could keep.
        if (kind == EntryKind::Other) continue;

        if (kind == EntryKind::Link && !syncPhase_) {
            // The source side follows links to files but never to folders.
            if (::fstatat(fd, name, &st, 0) == 0) {
                haveStat = true;
                if (!S_ISREG(st.st_mode)) continue;
            }
            // A dangling link is a file that cannot be read.
            kind = EntryKind::File;
        }

        path = Join(folder, name);
        if (browse) {
            if (kind == EntryKind::Folder) {
                if (!haveStat && ::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
                VisitFolder(folder, path, otherFolder, IdOf(st), true);
            } else if (kind == EntryKind::File) {
                if (haveStat || ::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
                    run_.CurrentJobRef().TotalBytes += static_cast<std::uint64_t>(st.st_size);
                }
            }
            continue;
        }

        if (!syncPhase_) ReportPath(path, false);
        std::string nameText(name);
        if (kind == EntryKind::Folder) {
            if (!haveStat && ::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
            VisitFolder(folder, path, Join(otherFolder, nameText), IdOf(st), false);
            continue;
        }
        if (!FileSelected(job.FilterKind, job.FilterList, nameText)) continue;
        if (kind == EntryKind::Link && syncPhase_) {
            // Destination side: a link is an entry of its own, deleted as a
            // link when the source has no file of that name.
            SyncFile(folder, otherFolder, nameText);
            continue;
        }
        bool readable = ReadableAt(fd, name, path);
        AfterReadabilityTest(path);
        if (!readable) {
            RecordError(path, Join(otherFolder, nameText), "ERROR_2");
            continue;
        }
        if (syncPhase_) {
            SyncFile(folder, otherFolder, nameText);
        } else {
            CopyIfChanged(folder, otherFolder, nameText);
        }
    }
    if (self) openFolders_.pop_back();
    ::closedir(dir);
    if (!browse) {
        if (level.fd >= 0) ::close(level.fd);
        otherLevel_ = outer;
        walkFd_ = outerFd;
        walkFolder_ = outerFolder;
    }
}

void TMyThreadCopy::VisitFolder(const std::string& folder, const std::string& path,
                                const std::string& otherPath, const FileId& id, bool browse) {
    // A folder already being walked (a bind mount of an ancestor) would loop.
    if (std::find(openFolders_.begin(), openFolders_.end(), id) != openFolders_.end()) return;
    if (!syncPhase_) {
        // The destination inside the source is not part of the source.
        if (destinationRoot_ && id == *destinationRoot_) return;
        WalkTree(path, otherPath, browse, false);
        return;
    }
    // Synchronise: `path` is a destination folder. The source root inside the
    // destination is not part of the backup and is never deleted.
    if (sourceRoot_ && id == *sourceRoot_) return;
    struct stat st;
    if (::lstat(otherPath.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            WalkTree(path, otherPath, false, false);
            return;
        }
    } else if (errno != ENOENT && errno != ENOTDIR) {
        return;  // the source could not be asked: keep the backup
    }
    if (!canonicalSource_.empty()) {
        std::error_code ec;
        std::string canonical = std::filesystem::canonical(path, ec).string();
        if (!ec &&
            (canonicalSource_ == canonical || StartsWithFolder(canonicalSource_, canonical))) {
            return;
        }
    }
    bool deleted = sourceRoot_ ? ShellDeleteKeeping(path, *sourceRoot_) : ShellDelete(path);
    if (deleted) {
        AddLogEntry("SYNC", folder, "", "0");
    } else {
        RecordError(folder, "", "ERROR_7");
    }
}

bool TMyThreadCopy::CanReadFile(const std::string& FilePath) {
    return ReadableAt(AT_FDCWD, FilePath.c_str(), FilePath);
}

bool TMyThreadCopy::ReadableAt(int folderFd, const char* name, const std::string& path) {
    // The permission test of an open for reading, without opening: opening
    // every file of a large tree would double the cost of a run that finds
    // nothing changed. The copy itself opens the file and reports ERROR_2
    // when that fails after all.
    readableValid_ = false;
    if (::fstatat(folderFd, name, &readable_, 0) != 0 || !S_ISREG(readable_.st_mode)) return false;
    if (::faccessat(folderFd, name, R_OK, AT_EACCESS) != 0) return false;
    // The copy decision that follows uses this look at the file.
    readablePath_.assign(path);
    readableValid_ = true;
    return true;
}

void TMyThreadCopy::CopyIfChanged(const std::string& SourceFolder, const std::string& DestFolder,
                                  const std::string& Name) {
    TJob& job = run_.CurrentJobRef();
    std::string source = Join(SourceFolder, Name);
    std::string dest = Join(DestFolder, Name);
    struct stat s;
    bool haveSource = false;
    if (readableValid_ && readablePath_ == source) {
        s = readable_;
        haveSource = true;
    } else {
        haveSource = ::stat(source.c_str(), &s) == 0;
    }
    readableValid_ = false;
    currentFileSize_ = haveSource ? static_cast<std::uint64_t>(s.st_size) : 0;
    struct stat d;
    bool destExists = false;
    int destFd = OtherFolderFd(DestFolder);
    if (destFd == kFolderAbsent) {
        destExists = false;  // no folder, so no file in it
    } else if (destFd >= 0) {
        destExists = ::fstatat(destFd, Name.c_str(), &d, AT_SYMLINK_NOFOLLOW) == 0;
    } else {
        destExists = ::lstat(dest.c_str(), &d) == 0;
    }
    bool destIsFile = destExists && S_ISREG(d.st_mode);
    bool changed =
        !destIsFile || job.CopyAlways || !haveSource || s.st_size != d.st_size ||
        (s.st_mtime != d.st_mtime && DosDateTimeKey(s.st_mtime) != DosDateTimeKey(d.st_mtime));
    if (changed) {
        bool inWalk = walkFd_ >= 0 && walkFolder_ != nullptr && *walkFolder_ == SourceFolder;
        CopyFile(source, dest, destExists ? &d : nullptr, !destExists, inWalk ? &Name : nullptr);
        return;
    }
    job.DoneBytes += currentFileSize_;
    currentFileDone_ = currentFileSize_;
    ShowProgress();
    AddLogEntry("SKIP", source, dest, std::to_string(currentFileSize_));
}

int TMyThreadCopy::OtherFolderFd(const std::string& folder) {
    if (otherLevel_ == nullptr || *otherLevel_->path != folder) return kFolderUnknown;
    if (!otherLevel_->probed) {
        otherLevel_->probed = true;
        otherLevel_->fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        otherLevel_->absent = otherLevel_->fd < 0 && (errno == ENOENT || errno == ENOTDIR);
    }
    if (otherLevel_->absent) return kFolderAbsent;
    return otherLevel_->fd >= 0 ? otherLevel_->fd : kFolderUnknown;
}

bool TMyThreadCopy::EnsureFolder(const std::string& folder) {
    if (!ensuredFolder_.empty() && folder == ensuredFolder_) return true;
    struct stat st;
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        // A folder found missing stays "absent" for the copy decisions of its
        // level: its files are all new, and they are created exclusively.
        if (!CreateFolders(folder)) return false;
        if (otherLevel_ != nullptr && *otherLevel_->path == folder && otherLevel_->fd < 0) {
            otherLevel_->fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        }
        // A destination root made now inside the source must still be
        // skipped by the source walk.
        if (!destinationRoot_) destinationRoot_ = IdOfPath(run_.CurrentJobRef().Destination);
    }
    ensuredFolder_ = folder;
    return true;
}

void TMyThreadCopy::AbandonCopy(int& sourceFd, int& targetFd, const std::string& target) {
    CloseFd(sourceFd);
    CloseFd(targetFd);
    // Only what we created ourselves: a new file or the temporary of a
    // replacement. A copy that did not complete must not look like a backup.
    if (!target.empty()) ::unlink(target.c_str());
}

void TMyThreadCopy::CopyOneFile(const std::string& SourceFile, const std::string& DestFile) {
    CopyFile(SourceFile, DestFile, nullptr, false, nullptr);
}

void TMyThreadCopy::CopyFile(const std::string& SourceFile, const std::string& DestFile,
                             const struct stat* destSeen, bool destAbsent,
                             const std::string* name) {
    TJob& job = run_.CurrentJobRef();
    size_t slash = DestFile.rfind('/');
    std::string destFolder = slash == std::string::npos ? std::string(".")
                             : slash == 0               ? std::string("/")
                                                        : DestFile.substr(0, slash);
    // Called from the walk, the files are reached relative to the open
    // folders of both trees: no path is looked up again.
    Place from{AT_FDCWD, SourceFile.c_str()};
    if (name != nullptr) from = {walkFd_, name->c_str()};
    int sourceFd = ::openat(from.folder, from.name, O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    int openError = sourceFd < 0 ? errno : 0;
    int targetFd = -1;
    std::string target;
    auto fail = [&](const char* key) {
        AbandonCopy(sourceFd, targetFd, target);
        RecordError(SourceFile, DestFile, key);
    };

    if (sourceFd < 0 && openError == ENOENT) return fail("ERROR_5");
    if (!EnsureFolder(destFolder)) return fail("ERROR_1");
    int destFolderFd = name != nullptr ? OtherFolderFd(destFolder) : kFolderUnknown;
    if (destFolderFd == kFolderAbsent) destFolderFd = otherLevel_->fd;  // made just now
    auto at = [&](const std::string& leaf, const std::string& full) {
        return destFolderFd >= 0 ? Place{destFolderFd, leaf.c_str()}
                                 : Place{AT_FDCWD, full.c_str()};
    };
    if (sourceFd < 0) return fail("ERROR_2");
    struct stat source;
    if (::fstat(sourceFd, &source) != 0 || !S_ISREG(source.st_mode)) return fail("ERROR_2");
    std::string sizeText = std::to_string(source.st_size);

    struct stat dest;
    bool destExists = false;
    if (destSeen != nullptr) {
        dest = *destSeen;
        destExists = true;
    } else if (!destAbsent) {
        destExists = ::lstat(DestFile.c_str(), &dest) == 0;
    }
    // A folder is in the way, or the destination is the source file itself
    // (a hard link, or a link in the destination tree): nothing to write.
    if (destExists && (S_ISDIR(dest.st_mode) || IdOf(dest) == IdOf(source))) {
        return fail("ERROR_3");
    }
    constexpr int kCreate = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    bool replacing = destExists;
    Place to = name != nullptr ? at(*name, DestFile) : Place{AT_FDCWD, DestFile.c_str()};
    std::string leaf;
    if (!destExists) {
        targetFd = ::openat(to.folder, to.name, kCreate, 0666);
        if (targetFd >= 0) {
            target = DestFile;
        } else if (errno == EEXIST && ::lstat(DestFile.c_str(), &dest) == 0) {
            // Something is there after all: the same checks as above.
            if (S_ISDIR(dest.st_mode) || IdOf(dest) == IdOf(source)) return fail("ERROR_3");
            replacing = true;
        }
    }
    if (replacing) {
        // The old copy stays whole until the new one is complete: a failed
        // copy (full disk, read error, stop) never costs the last good backup.
        for (int attempt = 0; attempt < 16 && targetFd < 0; ++attempt) {
            leaf = TemporaryName();
            target = destFolder + "/" + leaf;
            Place temporary = at(leaf, target);
            targetFd = ::openat(temporary.folder, temporary.name, kCreate, 0666);
            if (targetFd < 0 && errno != EEXIST) break;
        }
    }
    if (targetFd < 0) {
        target.clear();
        return fail("ERROR_3");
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
    while (true) {
        if (!PassGate()) return AbandonCopy(sourceFd, targetFd, target);
        size_t count = 0;
        size_t written = 0;
        bool failed = false;
        if (inKernel) {
            switch (CopyBlockInKernel(sourceFd, targetFd, blockSize, offset, sizeAtOpen, count)) {
                case KernelCopy::Done:
                    written = count;
                    break;
                case KernelCopy::Unsupported:
                    inKernel = false;
                    break;
                case KernelCopy::Failed:
                    failed = true;
                    break;
            }
        }
        if (!inKernel) {
            ssize_t n = ReadBlock(sourceFd, buffer, blockSize, offset, sizeAtOpen);
            if (n < 0) {
                // A failed read is an error of the file, never its end.
                return fail("ERROR_4");
            }
            count = static_cast<size_t>(n);
            written = count > 0 ? WriteBlock(targetFd, buffer, count) : 0;
        }
        offset += count;
        job.DoneBytes += count;
        currentFileDone_ += count;
        if (failed || written < count) return fail("ERROR_4");
        run_.CopiedBytes += count;
        ShowProgress();
        if (count < blockSize) break;
    }

    // The copy carries the source's time from before the copy: if the source
    // changed meanwhile, the next run sees a difference and copies it again.
    timespec times[2] = {{0, UTIME_OMIT}, {DosRoundedTime(source.st_mtime), 0}};
    ::futimens(targetFd, times);
    int closed = ::close(targetFd);
    targetFd = -1;
    if (closed != 0) return fail("ERROR_4");  // a late write error (network shares)
    if (replacing) {
        Place temporary = at(leaf, target);
        if (::renameat(temporary.folder, temporary.name, to.folder, to.name) != 0) {
            return fail("ERROR_3");
        }
    }
    CloseFd(sourceFd);
    AddLogEntry("COPY", SourceFile, DestFile, sizeText);
    ++run_.CopiedFiles;
}

void TMyThreadCopy::SyncFile(const std::string& DestFolder, const std::string& SourceFolder,
                             const std::string& Name) {
    std::string dest = Join(DestFolder, Name);
    std::string source = Join(SourceFolder, Name);
    int sourceFd = OtherFolderFd(SourceFolder);
    struct stat st;
    int found = -1;
    int error = ENOENT;
    if (sourceFd >= 0) {
        found = ::fstatat(sourceFd, Name.c_str(), &st, 0);
    } else if (sourceFd == kFolderUnknown) {
        found = ::stat(source.c_str(), &st);
    }
    if (found != 0 && sourceFd != kFolderAbsent) error = errno;
    if (found == 0) {
        if (S_ISREG(st.st_mode)) return;
    } else if (error == ENOENT) {
        // A dangling link in the source is still an entry of that name; the
        // copy phase reported it as unreadable.
        if (sourceFd >= 0 && ::fstatat(sourceFd, Name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
            return;
        if (sourceFd == kFolderUnknown && ::lstat(source.c_str(), &st) == 0) return;
    } else if (error != ENOTDIR) {
        return;  // the source could not be asked: keep the backup
    }
    bool deleted = false;
    if (walkFd_ >= 0 && walkFolder_ != nullptr && *walkFolder_ == DestFolder) {
        // A file or a link: removed as itself, relative to the folder walked.
        deleted = ::unlinkat(walkFd_, Name.c_str(), 0) == 0;
    } else {
        deleted = ShellDelete(dest);
    }
    if (deleted) {
        AddLogEntry("SYNC", dest, "", "0");
    } else {
        RecordError(dest, "", "ERROR_7");
    }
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
