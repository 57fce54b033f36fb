/*
 * Repeats write() from where the last one stopped until the whole buffer is taken or an error ends
 * it.
 */
#include "common/core/write_all.h"

#include <unistd.h>

#include <cerrno>

namespace halvora {

size_t WriteFully(int fd, const char* data, size_t size) {
    size_t done = 0;
    while (done < size) {
        ssize_t n = ::write(fd, data + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        // Without this, a descriptor that keeps taking nothing would loop for ever.
        if (n == 0) {
            errno = EIO;
            break;
        }
        done += static_cast<size_t>(n);
    }
    return done;
}

}  // namespace halvora
