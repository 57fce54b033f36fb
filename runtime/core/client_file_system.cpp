#include "runtime/core/client_file_system.h"

#include <sys/vfs.h>

namespace halvora {

namespace {
// The f_type values of linux/magic.h, spelled out so no kernel header is
// needed.
constexpr unsigned long kFuse = 0x65735546;
constexpr unsigned long kSmb = 0x517B;
constexpr unsigned long kCifs = 0xFF534D42;
constexpr unsigned long kSmb2 = 0xFE534D42;
constexpr unsigned long kNfs = 0x6969;

bool IsClientsType(const struct statfs& info) {
    // f_type is signed on some architectures; the magic numbers are 32 bits.
    return IsClientFileSystem(static_cast<unsigned long>(info.f_type) & 0xFFFFFFFFul);
}
}  // namespace

bool IsClientFileSystem(unsigned long fileSystemType) {
    switch (fileSystemType) {
        case kFuse:
        case kSmb:
        case kCifs:
        case kSmb2:
        case kNfs:
            return true;
        default:
            return false;
    }
}

bool IsOnClientFileSystem(int folderFd) {
    struct statfs info;
    return ::fstatfs(folderFd, &info) != 0 || IsClientsType(info);
}

bool IsOnClientFileSystem(const std::string& folder) {
    struct statfs info;
    return ::statfs(folder.empty() ? "." : folder.c_str(), &info) != 0 || IsClientsType(info);
}

}  // namespace halvora
