#pragma once
// The identity of a file or folder (device and inode), to recognise a folder
// however it was reached, and the mount a folder belongs to.

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>

namespace halvora {

struct FileId {
    dev_t Device = 0;
    ino_t Inode = 0;
    bool operator==(const FileId&) const = default;
};

inline FileId IdOf(const struct stat& st) { return FileId{st.st_dev, st.st_ino}; }

// Follows symbolic links; nullopt when the path cannot be reached.
std::optional<FileId> IdOfPath(const std::string& path);
std::optional<FileId> IdOfFd(int fd);

// The mount of `name` in the folder open on dirFd (the folder itself for
// ""), not following a link; nullopt where the system does not tell. A bind
// mount of a folder of the same file system has the device of its origin but
// a mount of its own.
std::optional<std::uint64_t> MountIdAt(int dirFd, const char* name);

// The place a deletion may not leave: one file system, and one mount of it.
struct DeviceAndMount {
    dev_t Device = 0;
    std::optional<std::uint64_t> Mount;
};

// True when the folder open on fd lies inside (or is) the folder `outer`,
// following ".." upwards, so that links, bind mounts and spellings of the
// path hide nothing.
bool FolderIsInside(int fd, const FileId& outer);

}  // namespace halvora
