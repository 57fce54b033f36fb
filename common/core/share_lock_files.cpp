/*
 * Carries out the file operations of a share lock with direct system calls, and offers them a
 * second time through one stateless Files object whose methods forward to the free functions.
 * Failures travel through errno: calls that yield a number return it, while the looking and
 * reading ones leave it set for the caller to read at once. Entries are examined through one
 * forced statx, so age and identity come from the server and not from a cache. Links at the end of
 * a path are not followed when looking, creating or reading.
 */
#include "common/core/share_lock_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <random>

#include "common/core/path_parts.h"
#include "common/core/text_file.h"
#include "common/core/write_all.h"

namespace halvora::share_lock_files {

namespace {

// A network client keeps what it last saw of an entry for a moment; the
// lock's age and identity must be what the server holds now.
bool FreshStat(int dirfd, const char* path, int flags, struct statx& st) {
    return ::statx(dirfd, path, flags | AT_STATX_FORCE_SYNC,
                   STATX_TYPE | STATX_INO | STATX_MTIME | STATX_SIZE, &st) == 0;
}

// Device and Inode together tell whether two looks saw the same entry; the inode number alone may
// repeat on another file system. Kind never becomes Missing here, as a filled statx means the
// entry was there.
Entry EntryOf(const struct statx& st) {
    Entry entry;
    if (S_ISDIR(st.stx_mode)) {
        entry.Kind = EntryKind::Folder;
    } else if (S_ISREG(st.stx_mode)) {
        entry.Kind = EntryKind::File;
    } else {
        entry.Kind = EntryKind::Other;
    }
    entry.Device = makedev(st.stx_dev_major, st.stx_dev_minor);
    entry.Inode = static_cast<ino_t>(st.stx_ino);
    entry.ModifiedAt = static_cast<std::time_t>(st.stx_mtime.tv_sec);
    return entry;
}

// The system call runs as the argument, before this body, so errno is still the one that call set.
// Put nothing between the two.
int Result(int rc) { return rc == 0 ? 0 : errno; }

}  // namespace

Entry Look(const std::string& path) {
    struct statx st {};
    // Missing also covers a refusal such as EACCES; only errno tells that from ENOENT.
    if (!FreshStat(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, st)) return {};
    return EntryOf(st);
}

// Makes one level only. Of several callers asking for the same name one gets 0 and the others
// EEXIST.
int MakeFolder(const std::string& path) { return Result(::mkdir(path.c_str(), 0755)); }

int CreateFileWith(const std::string& path, const std::string& content) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) return errno;
    bool ok = WriteAll(fd, content);
    // Saved before close, which may overwrite errno. A failing close counts as a failure too,
    // since a network share may report a refused write only then, but an earlier write error goes
    // first.
    int error = ok ? 0 : errno;
    if (::close(fd) != 0 && ok) error = errno;
    return error;
}

std::optional<std::string> ReadBounded(const std::string& path, size_t limit) {
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct statx st {};
    // Checked on the open descriptor, so the file judged is the very one read, even if the name is
    // replaced meanwhile.
    if (!FreshStat(fd, "", AT_EMPTY_PATH, st) || !S_ISREG(st.stx_mode)) {
        ::close(fd);
        errno = EINVAL;
        return std::nullopt;
    }
    // One byte more than the limit tells a longer file from a full one,
    // whatever its size claims; the buffer grows as bytes come, so a high
    // limit costs nothing for a short file.
    const size_t wanted = limit + 1;
    std::string content(std::min(wanted, size_t{8192}), '\0');
    size_t filled = 0;
    while (filled < wanted) {
        // Doubles up to the cap: with a limit of 20000 the buffer goes 8192, 16384, 20001. With
        // 4096 it starts at 4097 and never grows.
        if (filled == content.size()) content.resize(std::min(wanted, content.size() * 2));
        ssize_t n = ::read(fd, content.data() + filled, content.size() - filled);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            int error = errno;
            ::close(fd);
            errno = error;
            return std::nullopt;
        }
        if (n == 0) break;
        filled += static_cast<size_t>(n);
    }
    ::close(fd);
    // With a limit of 4096, 4096 bytes are returned and a 4097th gives EFBIG.
    if (filled > limit) {
        errno = EFBIG;
        return std::nullopt;
    }
    content.resize(filled);
    return content;
}

// By the rules of rename(2) a file already at `to` is replaced without notice, and a folder can
// only take the place of an empty one.
int Rename(const std::string& from, const std::string& to) {
    return Result(::rename(from.c_str(), to.c_str()));
}

int RemoveFile(const std::string& path) { return Result(::unlink(path.c_str())); }

int RemoveFolder(const std::string& path) { return Result(::rmdir(path.c_str())); }

std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    // An empty name stands for the current folder here, as opendir refuses an empty path.
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (dir == nullptr) return names;
    while (dirent* entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
    return names;
}

std::optional<std::time_t> ServerNow(const std::string& folder) {
    std::random_device random;
    // Process number and random part keep probes of several processes and machines apart; should a
    // name still be taken, O_EXCL refuses it and there is no answer.
    std::string probe =
        JoinPath(folder.empty() ? "." : folder,
                 ".hv-clock." + std::to_string(::getpid()) + "." + std::to_string(random()));
    int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return std::nullopt;
    // A write makes the server stamp the file with its own time; a create
    // alone may carry the time the client asked for.
    bool written = WriteAll(fd, "t");
    ::close(fd);
    struct statx st {};
    // Looked at after the close, as a network client may hold written bytes back until then. The
    // probe is removed whether or not the look succeeded.
    bool seen = written && FreshStat(AT_FDCWD, probe.c_str(), AT_SYMLINK_NOFOLLOW, st);
    ::unlink(probe.c_str());
    if (!seen) return std::nullopt;
    return static_cast<std::time_t>(st.stx_mtime.tv_sec);
}

int MakeFolders(const std::string& folder) {
    // CreateFolders tells only true or false, so errno is cleared first to keep an older error
    // from being reported as this one. EIO stands in when no reason was left.
    errno = 0;
    if (CreateFolders(folder)) return 0;
    return errno != 0 ? errno : EIO;
}

namespace {

// The namespace is spelled out in each call because a bare name would find the method itself and
// recurse without end.
class KernelFiles final : public Files {
public:
    Entry Look(const std::string& path) override { return share_lock_files::Look(path); }
    int MakeFolder(const std::string& path) override { return share_lock_files::MakeFolder(path); }
    int MakeFolders(const std::string& folder) override {
        return share_lock_files::MakeFolders(folder);
    }
    int CreateFileWith(const std::string& path, const std::string& content) override {
        return share_lock_files::CreateFileWith(path, content);
    }
    std::optional<std::string> ReadBounded(const std::string& path, size_t limit) override {
        return share_lock_files::ReadBounded(path, limit);
    }
    int Rename(const std::string& from, const std::string& to) override {
        return share_lock_files::Rename(from, to);
    }
    int RemoveFile(const std::string& path) override { return share_lock_files::RemoveFile(path); }
    int RemoveFolder(const std::string& path) override {
        return share_lock_files::RemoveFolder(path);
    }
    std::vector<std::string> Names(const std::string& folder) override {
        return share_lock_files::Names(folder);
    }
    std::optional<std::time_t> ServerNow(const std::string& folder) override {
        return share_lock_files::ServerNow(folder);
    }
};

}  // namespace

// Built on the first call and kept until the program ends, so callers may hold the reference but
// must not delete it.
Files& Kernel() {
    static KernelFiles files;
    return files;
}

}  // namespace halvora::share_lock_files
