#pragma once
// The identity of a file or folder (device and inode), to recognise a folder
// however it was reached.

#include <sys/stat.h>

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

}  // namespace halvora
