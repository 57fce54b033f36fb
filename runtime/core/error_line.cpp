#include "runtime/core/error_line.h"

#include <cstdio>

#include "common/core/ascii.h"

namespace halvora {

void ErrorLine(const std::string& text) {
    // Names in the text are escaped: a file name cannot forge journal lines.
    std::string line = "halvora: " + EscapeControls(text) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

}  // namespace halvora
