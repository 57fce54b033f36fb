#include "error_line.h"

#include <cstdio>

namespace halvora {

void ErrorLine(const std::string& text) {
    std::string line = "halvora: " + text + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

}  // namespace halvora
