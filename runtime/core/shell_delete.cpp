#include "runtime/core/shell_delete.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <vector>

#include "common/core/path_parts.h"

namespace halvora {

namespace {

struct DeleteContext {
    dev_t device;                        // the file system we started on; never left
    std::optional<std::uint64_t> mount;  // and its mount (a bind mount has the same device)
    const FileId* keep;
    // Passed between entries; false: give up at once (the run is stopped).
    const std::function<bool()>* pass = nullptr;
};

std::optional<std::uint64_t> MountOf(int folderFd) { return MountIdAt(folderFd, ""); }

bool DeleteEntry(int parentFd, const char* name, const DeleteContext& context);

// Empties the folder open on fd. True when every entry was deleted.
bool EmptyFolder(int fd, const DeleteContext& context) {
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
        ::close(fd);
        return false;
    }
    // Names are collected first: deleting while reading a folder may make
    // readdir skip or repeat entries.
    std::vector<std::string> names;
    errno = 0;
    while (dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        names.emplace_back(entry->d_name);
    }
    bool ok = errno == 0;
    for (const std::string& name : names) {
        // A large tree takes long: a pause or a stop acts between its entries.
        if (context.pass != nullptr && *context.pass && !(*context.pass)()) {
            ok = false;
            break;
        }
        if (!DeleteEntry(::dirfd(dir), name.c_str(), context)) ok = false;
    }
    ::closedir(dir);
    return ok;
}

bool DeleteEntry(int parentFd, const char* name, const DeleteContext& context) {
    struct stat st;
    if (::fstatat(parentFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
    if (!S_ISDIR(st.st_mode)) return ::unlinkat(parentFd, name, 0) == 0 || errno == ENOENT;
    if (st.st_dev != context.device) return false;
    if (context.keep != nullptr && IdOf(st) == *context.keep) return false;
    int fd = ::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    // The folder may have been swapped between the look and the open; and a
    // mount point is never entered.
    struct stat opened;
    if (::fstat(fd, &opened) != 0 || IdOf(opened) != IdOf(st) ||
        (context.mount && MountOf(fd) != context.mount)) {
        ::close(fd);
        return false;
    }
    bool ok = EmptyFolder(fd, context);
    if (::unlinkat(parentFd, name, AT_REMOVEDIR) != 0) ok = false;
    return ok;
}

bool DeletePath(const std::string& path, const FileId* keep) {
    if (path.empty()) return false;
    auto [parent, name] = SplitPath(path);
    if (name.empty() || name == "." || name == "..") return false;

    int parentFd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parentFd < 0) return false;
    struct stat st;
    bool ok = false;
    if (::fstatat(parentFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        DeleteContext context{st.st_dev, std::nullopt, keep};
        if (S_ISDIR(st.st_mode)) {
            int fd =
                ::openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (fd >= 0) {
                context.mount = MountOf(fd);
                ::close(fd);
            }
        }
        ok = DeleteEntry(parentFd, name.c_str(), context);
    }
    ::close(parentFd);
    return ok;
}

}  // namespace

bool ShellDelete(const std::string& path) { return DeletePath(path, nullptr); }

bool ShellDeleteKeeping(const std::string& path, const FileId& keep) {
    return DeletePath(path, &keep);
}

bool ShellDeleteAt(int parentFd, const std::string& name, const DeviceAndMount& place,
                   const FileId* keep, const std::function<bool()>& pass) {
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
        return false;
    }
    DeleteContext context{place.Device, place.Mount, keep, &pass};
    return DeleteEntry(parentFd, name.c_str(), context);
}

}  // namespace halvora
