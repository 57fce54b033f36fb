/*
 * Turns system calls on paths and descriptors into identities, and climbs from a folder through
 * its parents, comparing those identities, to tell whether it lies inside another.
 */
#include "runtime/core/file_id.h"

#include <fcntl.h>
#include <unistd.h>

namespace halvora {

std::optional<FileId> IdOfPath(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return IdOf(st);
}

std::optional<FileId> IdOfFd(int fd) {
    struct stat st;
    if (::fstat(fd, &st) != 0) return std::nullopt;
    return IdOf(st);
}

std::optional<std::uint64_t> MountIdAt(int dirFd, const char* name) {
    struct statx sx;
    int flags = AT_SYMLINK_NOFOLLOW | AT_STATX_DONT_SYNC | (name[0] == '\0' ? AT_EMPTY_PATH : 0);
    // The mask tells which fields the kernel filled in; without that bit stx_mnt_id means nothing
    // even though the call succeeded.
    if (::statx(dirFd, name, flags, STATX_MNT_ID, &sx) != 0 || (sx.stx_mask & STATX_MNT_ID) == 0) {
        return std::nullopt;
    }
    return sx.stx_mnt_id;
}

bool FolderIsInside(int fd, const FileId& outer) {
    // A descriptor of its own, so the climb can close each level without closing the caller's fd.
    int current = ::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (current < 0) return false;
    bool inside = false;
    // Deep enough for any real tree; a bound keeps a strange file system
    // from holding the run.
    for (int depth = 0; depth < 4096; ++depth) {
        std::optional<FileId> id = IdOfFd(current);
        if (!id) break;
        if (*id == outer) {
            inside = true;
            break;
        }
        int parent = ::openat(current, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (parent < 0) break;
        std::optional<FileId> parentId = IdOfFd(parent);
        ::close(current);
        // Set before the root check, so the close after the loop meets exactly one open descriptor
        // however the loop ends.
        current = parent;
        if (!parentId || *parentId == *id) break;  // the root is its own parent
    }
    ::close(current);
    return inside;
}

}  // namespace halvora
