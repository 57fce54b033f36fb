#pragma once
// Text files as our programs share them with Windows machines: 8-bit bytes,
// written with CR LF line ends, read with CR LF or LF.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace halvora {

inline constexpr std::string_view kLineEnd = "\r\n";

// Lines without their CR LF or LF ends. A final line without an end counts;
// an empty content has no lines.
std::vector<std::string> SplitLines(std::string_view content);

std::optional<std::string> ReadWholeFile(const std::string& path);

// Creates the file's missing parent folders, opens it for appending (creating
// it) and writes each line with CR LF. False when any step fails.
bool AppendLines(const std::string& path, const std::vector<std::string>& lines);

// The parent folder of a path ("" when it has none).
std::string ParentFolder(const std::string& path);
// Creates a folder and its missing parents; true when it exists afterwards.
bool CreateFolders(const std::string& folder);

}  // namespace halvora
