#include "common/core/name_list.h"

#include "common/core/ascii.h"
#include "common/core/name_compare.h"

namespace halvora {

std::vector<std::string> NameListEntries(std::string_view list) {
    std::vector<std::string> entries;
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(';', start);
        if (end == std::string_view::npos) end = list.size();
        std::string entry = UpperCase(Trim(list.substr(start, end - start)));
        if (!entry.empty()) entries.push_back(std::move(entry));
        start = end + 1;
    }
    return entries;
}

bool IsOnNameList(std::string_view list, std::string_view name) {
    const std::u32string wanted = ComparableName(name);
    if (wanted.empty()) return false;
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(';', start);
        if (end == std::string_view::npos) end = list.size();
        // Each entry is decoded on its own: ";" is never part of a UTF-8
        // sequence, and a hand-edited list may mix encodings.
        if (ComparableName(list.substr(start, end - start)) == wanted) return true;
        start = end + 1;
    }
    return false;
}

}  // namespace halvora
