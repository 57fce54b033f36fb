/*
 * Collects a descriptor's bytes in pieces of up to 64 KiB until read() returns 0, repeating calls
 * interrupted by a signal.
 */
#include "common/core/read_all.h"

#include <unistd.h>

#include <cerrno>

namespace halvora {

bool ReadAll(int fd, std::string& content) {
    char buffer[65536];
    while (true) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        content.append(buffer, static_cast<size_t>(n));
    }
}

}  // namespace halvora
