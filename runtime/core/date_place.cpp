#include "runtime/core/date_place.h"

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
}  // namespace

DatePlace DatePlaceFor(unsigned long fileSystemType) {
    switch (fileSystemType) {
        case kFuse:
        case kSmb:
        case kCifs:
        case kSmb2:
        case kNfs:
            return DatePlace::AfterRename;
        default:
            return DatePlace::OnOpenFile;
    }
}

DatePlace DatePlaceOf(int folderFd) {
    struct statfs info;
    if (::fstatfs(folderFd, &info) != 0) return DatePlace::AfterRename;
    // f_type is signed on some architectures; the magic numbers are 32 bits.
    return DatePlaceFor(static_cast<unsigned long>(info.f_type) & 0xFFFFFFFFul);
}

}  // namespace halvora
