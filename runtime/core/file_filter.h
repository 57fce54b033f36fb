#pragma once
// Which files a job selects by their extension. The list is searched as plain
// text, exactly as the script wrote it, whatever separators it uses.

#include <cstdint>
#include <string_view>

namespace halvora {

// The text after the last dot of a name ("" when there is no dot or the name
// ends in one): "archive.tar.gz" -> "gz", ".profile" -> "profile".
std::string_view FileExtension(std::string_view name);

// FilterKind 1 skips files whose extension occurs in the list, 2 keeps only
// those; any other kind selects every file. Case-sensitive substring search.
bool FileSelected(std::int32_t filterKind, std::string_view filterList, std::string_view name);

}  // namespace halvora
