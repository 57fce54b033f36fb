#pragma once
// Joining a folder and a name, and the reverse: the one place that knows how
// many slashes go between them.

#include <string>
#include <string_view>

namespace halvora {

// "folder/name" with exactly one slash between them, whether or not the
// folder ends in one. An empty folder is the root.
std::string JoinPath(std::string_view folder, std::string_view name);

struct PathParts {
    std::string Folder;  // "." for a bare name, "/" right below the root
    std::string Name;    // empty when the path names no entry ("", "/")
};
// The folder and the last name of a path; slashes at its end are ignored.
PathParts SplitPath(std::string_view path);

}  // namespace halvora
