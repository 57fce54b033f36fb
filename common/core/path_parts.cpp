/*
 * Joins and splits paths purely as text, without looking at the file system.
 */
#include "common/core/path_parts.h"

namespace halvora {

std::string JoinPath(std::string_view folder, std::string_view name) {
    std::string path;
    path.reserve(folder.size() + 1 + name.size());
    path.append(folder);
    if (path.empty() || path.back() != '/') path += '/';
    path.append(name);
    return path;
}

PathParts SplitPath(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) return {".", std::string(path)};
    // "/a" has its slash at 0 and gives "/" and "a"; "a/b/" loses its last slash first and gives
    // "a" and "b".
    return {slash == 0 ? std::string("/") : std::string(path.substr(0, slash)),
            std::string(path.substr(slash + 1))};
}

}  // namespace halvora
