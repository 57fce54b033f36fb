#pragma once
// Text files as our programs share them with Windows machines: 8-bit bytes,
// written with CR LF line ends, read with the line ends of any editor.
//
// Files named by settings or scripts may turn out to be a FIFO, a device or a
// folder; reading or appending to one of those could block for ever or write
// into a device, so both only ever touch regular files.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace halvora {

inline constexpr std::string_view kLineEnd = "\r\n";
inline constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

// Lines without their ends: CR LF, a lone LF and a lone CR each end a line. A
// final line without an end counts; an empty content has no lines. A UTF-8
// byte order mark at the very start is not part of the first line.
std::vector<std::string> SplitLines(std::string_view content);

// The whole content of a regular file; nullopt when the path names anything
// else or cannot be read. Never blocks on a FIFO or device.
std::optional<std::string> ReadWholeFile(const std::string& path);

enum class AppendFailure {
    None,
    NotRegularFile,  // the path names a FIFO, device, socket or folder
    CannotWrite,     // cannot be created, opened or written
};

// Creates the file's missing parent folders, opens it for appending (creating
// it) and writes each line with CR LF. False when any step fails; nothing is
// written when the path names something other than a regular file.
bool AppendLines(const std::string& path, const std::vector<std::string>& lines,
                 AppendFailure* failure = nullptr);

// True when the path names something that exists and is not a regular file
// (a folder, FIFO, device or socket; links are followed).
bool NamesNonRegularFile(const std::string& path);

// The parent folder of a path ("" when it has none).
std::string ParentFolder(const std::string& path);
// Creates a folder and its missing parents; true when it exists afterwards.
bool CreateFolders(const std::string& folder);

}  // namespace halvora
