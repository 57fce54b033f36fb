#include "runtime/core/posix_destination.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "common/core/write_all.h"
#include "runtime/core/case_probe.h"
#include "runtime/core/client_file_system.h"
#include "runtime/core/file_id.h"
#include "runtime/core/unnamed_file.h"

namespace halvora {

namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Keeps errno of the failure that matters across the clean-up after it.
void CloseKeepingErrno(int fd) {
    int error = errno;
    ::close(fd);
    errno = error;
}

// Through a mount of a share the server may hold a file open a moment after
// close() returned (the mount's client closes it later: FUSE releases a
// file after the close), and refuses to rename it meanwhile with a sharing
// violation, EBUSY here. The rename is tried again for a while. On a local
// disk EBUSY is final.
constexpr auto kBusyRenameWait = std::chrono::seconds(2);

bool RenameOnceReleased(int fromFolder, const char* from, int toFolder, const char* to) {
    if (::renameat(fromFolder, from, toFolder, to) == 0) return true;
    if (errno != EBUSY || !IsOnClientFileSystem(fromFolder)) return false;
    const auto until = std::chrono::steady_clock::now() + kBusyRenameWait;
    auto pause = std::chrono::milliseconds(1);
    while (std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(pause);
        if (::renameat(fromFolder, from, toFolder, to) == 0) return true;
        if (errno != EBUSY) return false;
        pause = std::min(pause * 2, std::chrono::milliseconds(100));
    }
    errno = EBUSY;
    return false;
}

}  // namespace

int PosixDestination::OpenRoot(const std::string& path, bool create, mode_t mode, bool& created) {
    created = false;
    int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0 || errno != ENOENT || !create || path.empty()) return fd;
    // Made one folder at a time from its open parent, so that no link
    // swapped in on the way gets the bits or the next folder.
    int parent = ::open(path[0] == '/' ? "/" : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    size_t from = path.find_first_not_of('/');
    while (parent >= 0 && from != std::string::npos) {
        size_t end = path.find('/', from);
        std::string name = path.substr(from, end == std::string::npos ? end : end - from);
        from = end == std::string::npos ? end : path.find_first_not_of('/', end);
        // What is there already is the administrator's, links included.
        int next = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        bool made = false;
        if (next < 0 && errno == ENOENT) {
            next = MakeFolder(parent, name.c_str(), mode);
            made = next >= 0;
            // Another run made it meanwhile: it is there now.
            if (next < 0 && errno == EEXIST) {
                next = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            }
        }
        CloseKeepingErrno(parent);
        parent = next;
        created = made;
    }
    return parent;
}

int PosixDestination::OpenFolder(int parent, const char* name) {
    return ::openat(parent, name, kFolderFlags);
}

int PosixDestination::MakeFolder(int parent, const char* name, mode_t mode) {
    if (::mkdirat(parent, name, 0700) != 0) return -1;
    // Opened as itself: a link put in its place meanwhile is refused, so the
    // bits below never reach what it points to.
    int fd = ::openat(parent, name, kFolderFlags);
    if (fd < 0) {
        if (errno == ELOOP) errno = ENOTDIR;
        return -1;
    }
    if (::fchmod(fd, (mode & 0777) | 0700) != 0) {
        CloseKeepingErrno(fd);
        return -1;
    }
    return fd;
}

namespace {

// Calls `each(name, d_type)` for every name of an open folder but "." and
// ".."; false when the listing failed (the names seen so far were given).
template <typename Each>
bool ReadFolder(int folder, Each each) {
    int own = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (own < 0) return false;
    DIR* dir = ::fdopendir(own);
    if (dir == nullptr) {
        CloseKeepingErrno(own);
        return false;
    }
    bool complete = true;
    while (true) {
        errno = 0;
        dirent* entry = ::readdir(dir);
        if (entry == nullptr) {
            complete = errno == 0;
            break;
        }
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) {
            continue;
        }
        each(entry->d_name, entry->d_type);
    }
    int error = errno;
    ::closedir(dir);
    errno = error;
    return complete;
}

}  // namespace

bool PosixDestination::List(int folder, std::vector<std::string>& names) {
    return ReadFolder(folder, [&](const char* name, unsigned char) { names.emplace_back(name); });
}

bool PosixDestination::ListLooked(int folder, std::vector<ListedName>& entries) {
    return ReadFolder(folder, [&](const char* name, unsigned char type) {
        ListedName entry{name, {}};
        // A file or a link is told by the listing: its kind is all that is
        // asked of it. A folder is looked at in full (its identity and
        // mount decide whether it is entered).
        if (type == DT_REG || type == DT_LNK) {
            entry.st.st_mode = type == DT_REG ? S_IFREG : S_IFLNK;
        } else if (!Look(folder, entry.name.c_str(), entry.st)) {
            if (errno == ENOENT) return;  // gone meanwhile
            entry.st.st_mode = 0;         // the caller asks again and sees why
        }
        entries.push_back(std::move(entry));
    });
}

// The listing looks at each name itself.
bool PosixDestination::ListingTellsKinds(int /*folder*/) { return false; }

bool PosixDestination::Look(int folder, const char* name, struct stat& st) {
    return ::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) == 0;
}

bool PosixDestination::Remove(int folder, const char* name) {
    return ::unlinkat(folder, name, 0) == 0;
}

bool PosixDestination::RemoveFolder(int folder, const char* name) {
    return ::unlinkat(folder, name, AT_REMOVEDIR) == 0;
}

bool PosixDestination::CanRead(int folder, const char* name) {
    // The permission test of an open for reading, without opening: opening
    // every file of a large tree would double the cost of the walk.
    return ::faccessat(folder, name, R_OK, AT_EACCESS) == 0;
}

std::optional<std::uint64_t> PosixDestination::MountAt(int folder, const char* name) {
    return MountIdAt(folder, name);
}

// A local file system fails entry by entry; an unmounted one shows as an
// empty folder, which the engine checks for itself.
bool PosixDestination::StoppedAnswering(int /*handle*/, int /*error*/) { return false; }

bool PosixDestination::Rename(int folder, const char* from, const char* to) {
    return RenameOnceReleased(folder, from, folder, to);
}

bool PosixDestination::MoveInto(int from, const char* name, int to) {
    return RenameOnceReleased(from, name, to, name);
}

bool PosixDestination::Flush(int folder) { return ::syncfs(folder) == 0; }

DatePlace PosixDestination::DatePlaceIn(int folder) { return DatePlaceOf(folder); }
// A local disk closes at once; the file systems whose dates go after the
// rename are the clients of servers (FUSE, cifs, NFS).
bool PosixDestination::ClosedWhenCloseReturns(int folder) {
    return DatePlaceOf(folder) == DatePlace::OnOpenFile;
}
bool PosixDestination::FoldsCaseByKind(int folder) { return FoldsCaseByKindOf(folder); }

bool PosixDestination::SetTimesAt(int folder, const char* name, const timespec times[2]) {
    return ::utimensat(folder, name, times, AT_SYMLINK_NOFOLLOW) == 0;
}

bool PosixDestination::SetModeAt(int folder, const char* name, mode_t mode) {
    return ::fchmodat(folder, name, mode, AT_SYMLINK_NOFOLLOW) == 0;
}

void PosixDestination::CloseFolder(int folder) {
    if (folder >= 0) ::close(folder);
}

int PosixDestination::CreateUnnamed(int folder, mode_t mode) {
    if (!UnnamedFilesUsable()) {
        errno = EOPNOTSUPP;
        return -1;
    }
    return OpenUnnamedFile(folder, mode);
}

int PosixDestination::NameUnnamed(int file, int folder, const char* name) {
    return NameUnnamedFile(file, folder, name);
}

int PosixDestination::CreateFile(int folder, const char* name, mode_t mode) {
    return ::openat(folder, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
}

namespace {

// The disk is set to write a large copy while the rest of it is still being
// copied, one whole window at a time: the flush at the job's end then finds
// little left to write, where it would otherwise wait for all of it after
// the copying. Only the writing is started; that flush still waits for every
// byte. Small files are left to it: it writes many of them in one request,
// and started one by one they cost more than they save.
constexpr off_t kWriteBehindWindow = off_t{1} << 20;

// `written` bytes have just been written up to the file's position.
void StartWritingBehind(int file, size_t written) {
    if (written == 0) return;
    off_t end = ::lseek(file, 0, SEEK_CUR);
    if (end < static_cast<off_t>(written)) return;
    off_t from = (end - static_cast<off_t>(written)) / kWriteBehindWindow * kWriteBehindWindow;
    off_t to = end / kWriteBehindWindow * kWriteBehindWindow;
    // A hint: what it cannot start, the flush at the end writes, and a write
    // error is reported there.
    if (to > from) (void)::sync_file_range(file, from, to - from, SYNC_FILE_RANGE_WRITE);
}

}  // namespace

ssize_t PosixDestination::CopyIn(int source, int file, size_t size) {
    ssize_t copied = ::copy_file_range(source, nullptr, file, nullptr, size, 0);
    if (copied > 0) StartWritingBehind(file, static_cast<size_t>(copied));
    return copied;
}

size_t PosixDestination::Write(int file, const char* data, size_t size) {
    size_t written = WriteFully(file, data, size);
    StartWritingBehind(file, written);
    return written;
}

bool PosixDestination::Seek(int file, off_t offset) {
    return ::lseek(file, offset, SEEK_SET) == offset;
}

bool PosixDestination::SetSize(int file, off_t size) { return ::ftruncate(file, size) == 0; }

bool PosixDestination::SetTimes(int file, const timespec times[2]) {
    return ::futimens(file, times) == 0;
}

bool PosixDestination::SetMode(int handle, mode_t mode) { return ::fchmod(handle, mode) == 0; }

bool PosixDestination::LookAt(int handle, struct stat& st) { return ::fstat(handle, &st) == 0; }

bool PosixDestination::Close(int file) { return ::close(file) == 0; }

namespace {

// Opened without blocking, so a FIFO put in a file's place never holds the
// run up; kept only when it is a regular file.
int OpenRegular(int folder, const char* name, int flags, mode_t mode) {
    int fd = ::openat(folder, name, flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
    if (fd < 0) {
        // A FIFO without a reader refuses a non-blocking open for writing.
        if (errno == ENXIO || errno == EISDIR || errno == ELOOP) errno = EINVAL;
        return -1;
    }
    struct stat st {};
    bool looked = ::fstat(fd, &st) == 0;
    if (!looked || !S_ISREG(st.st_mode)) {
        if (looked) errno = EINVAL;
        CloseKeepingErrno(fd);
        return -1;
    }
    // Back to blocking reads and writes on the regular file.
    int status = ::fcntl(fd, F_GETFL);
    if (status >= 0) ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
    return fd;
}

}  // namespace

int PosixDestination::OpenToRead(int folder, const char* name) {
    return OpenRegular(folder, name, O_RDONLY, 0);
}

ssize_t PosixDestination::Read(int file, char* data, size_t size) {
    while (true) {
        ssize_t n = ::read(file, data, size);
        if (n >= 0 || errno != EINTR) return n;
    }
}

int PosixDestination::OpenToAppend(int folder, const char* name, mode_t mode) {
    // Not opened with O_APPEND: a FUSE SMB client (smbnetfs) cannot open a
    // file so. Append mode is switched on once the end is found, so that two
    // runs writing one file on a local disk never overwrite each other.
    int fd = OpenRegular(folder, name, O_WRONLY | O_CREAT, mode);
    if (fd < 0) return -1;
    if (::lseek(fd, 0, SEEK_END) < 0) {
        CloseKeepingErrno(fd);
        return -1;
    }
    int status = ::fcntl(fd, F_GETFL);
    if (status >= 0) ::fcntl(fd, F_SETFL, status | O_APPEND);
    return fd;
}

}  // namespace halvora
