#pragma once
// What the page cache holds of a file: whether written data still waits for
// the disk. Asked with cachestat (Linux 6.5), which the system's headers may
// not name yet.

#include <linux/magic.h>
#include <sys/syscall.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cstdint>
#include <optional>

namespace halvora::test {

struct PageCacheState {
    std::uint64_t cached, dirty, writeback, evicted, recentlyEvicted;
};

// Pages of the file's range [offset, offset + length); empty where the
// kernel does not tell.
inline std::optional<PageCacheState> PageCacheOf(int fd, std::uint64_t offset,
                                                 std::uint64_t length) {
    constexpr long kCachestat = 451;  // the same number on every architecture
    struct {
        std::uint64_t offset, length;
    } range{offset, length};
    PageCacheState state{};
    if (::syscall(kCachestat, fd, &range, &state, 0) != 0) return std::nullopt;
    return state;
}

// False for a file system in memory, whose data never goes to a disk.
inline bool WritesToADisk(int fd) {
    struct statfs fs {};
    return ::fstatfs(fd, &fs) == 0 && fs.f_type != TMPFS_MAGIC && fs.f_type != RAMFS_MAGIC;
}

}  // namespace halvora::test
