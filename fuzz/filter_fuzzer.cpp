// The extension lists of /FILES_SKIP: and /FILES_ONLY: are free text from the
// script, and file names are whatever the source tree holds.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "runtime/core/file_filter.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    // List and name, separated by the first NUL (a name never holds one).
    std::size_t cut = input.find('\0');
    std::string_view list = input.substr(0, cut);
    std::string_view name =
        cut == std::string_view::npos ? std::string_view() : input.substr(cut + 1);

    bool skipped = !halvora::FileSelected(1, list, name);
    bool kept = halvora::FileSelected(2, list, name);
    // A listed file is skipped by one filter exactly when the other keeps it.
    if (skipped != kept) std::abort();
    if (!halvora::FileSelected(0, list, name)) std::abort();
    std::string_view ext = halvora::FileExtension(name);
    if (ext.find('.') != std::string_view::npos) std::abort();
    return 0;
}
