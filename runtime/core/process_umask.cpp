/*
 * Scans /proc/self/status for the line that starts with "Umask:"; without the file or a readable
 * line there is no mask.
 */
#include "runtime/core/process_umask.h"

#include <cstdio>
#include <cstring>

namespace halvora {

std::optional<mode_t> ProcessUmask() {
    std::FILE* status = std::fopen("/proc/self/status", "re");
    if (status == nullptr) return std::nullopt;
    std::optional<mode_t> mask;
    char line[256];
    while (std::fgets(line, sizeof line, status) != nullptr) {
        unsigned value = 0;
        // The value is octal and %o skips the tab: "0022" gives 022.
        if (std::strncmp(line, "Umask:", 6) == 0 && std::sscanf(line + 6, "%o", &value) == 1) {
            mask = static_cast<mode_t>(value & 0777);
            break;
        }
    }
    std::fclose(status);
    return mask;
}

}  // namespace halvora
