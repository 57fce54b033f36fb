/*
 * Settles where a typed file name points, and probes a path for what would keep a file from being
 * written there. WriteProblem looks at the path first and then at its folder, and opens nothing.
 */
#include "administrator/core/output_path.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace halvora::admin {

std::string ResolveOutputPath(const std::string& typed, const std::string& home) {
    if (typed.empty() || typed.front() == '/' || home.empty()) return typed;
    std::string joined = home;
    if (joined.back() != '/') joined += '/';
    return joined + typed;
}

namespace {
std::string SystemText(int error) { return std::generic_category().message(error); }
}  // namespace

std::string WriteProblem(const std::string& path) {
    if (path.empty()) return SystemText(ENOENT);
    struct stat info {};
    // A failed stat is not reported here, since a file that does not exist yet is no obstacle; the
    // folder then decides.
    if (::stat(path.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) return SystemText(EISDIR);
        if (::access(path.c_str(), W_OK) != 0) return SystemText(errno);
    }
    std::string folder = std::filesystem::path(path).parent_path().string();
    // A bare name such as a.bat has no parent part.
    if (folder.empty()) folder = ".";
    if (::stat(folder.c_str(), &info) != 0) return SystemText(errno);
    if (!S_ISDIR(info.st_mode)) return SystemText(ENOTDIR);
    if (::access(folder.c_str(), W_OK | X_OK) != 0) return SystemText(errno);
    return std::string();
}

}  // namespace halvora::admin
