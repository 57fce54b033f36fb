#include "runtime/core/unnamed_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

namespace halvora {

namespace {
// Linking by descriptor alone (AT_EMPTY_PATH) needs a capability most runs
// do not have; the kernel then answers ENOENT, and the descriptor's entry
// in /proc is used instead. Learnt once per process.
std::atomic<bool> emptyPathRefused{false};
}  // namespace

bool UnnamedFilesUsable() {
    static const bool usable = ::faccessat(AT_FDCWD, "/proc/self/fd", X_OK, 0) == 0;
    return usable;
}

int OpenUnnamedFile(int folderFd, mode_t mode) {
    return ::openat(folderFd, ".", O_WRONLY | O_TMPFILE | O_CLOEXEC, mode);
}

bool UnnamedFilesUnsupported(int error) {
    return error == EOPNOTSUPP || error == EISDIR || error == EINVAL || error == ENOSYS;
}

int NameUnnamedFile(int fd, int folderFd, const char* name) {
    if (!emptyPathRefused.load(std::memory_order_relaxed)) {
        if (::linkat(fd, "", folderFd, name, AT_EMPTY_PATH) == 0) return 0;
        if (errno != ENOENT) return errno;
        emptyPathRefused.store(true, std::memory_order_relaxed);
    }
    char path[48];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    if (::linkat(AT_FDCWD, path, folderFd, name, AT_SYMLINK_FOLLOW) == 0) return 0;
    return errno;
}

}  // namespace halvora
