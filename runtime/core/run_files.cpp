#include "runtime/core/run_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <optional>

#include "common/core/path_parts.h"

namespace halvora {

namespace {

int OpenFolder(const std::string& path) {
    return ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

}  // namespace

RunFiles::RunFiles(const std::vector<std::string>& files, const std::vector<std::string>& folders) {
    // The totals, its lock and its record share a folder, which is opened
    // once: on a share's mount every opening is a request.
    std::map<std::string, std::optional<FileId>> folderIds;
    auto idOf = [&](const std::string& folder) {
        auto [known, added] = folderIds.try_emplace(folder);
        if (added) {
            int fd = OpenFolder(folder);  // a slash at the end opens the same folder
            if (fd >= 0) {
                known->second = IdOfFd(fd);
                ::close(fd);
            }
        }
        return known->second;
    };
    for (const std::string& file : files) {
        if (file.empty()) continue;
        auto [folder, name] = SplitPath(file);
        if (name.empty()) continue;
        if (std::optional<FileId> id = idOf(folder)) files_.emplace_back(*id, name);
    }
    for (const std::string& folder : folders) {
        if (folder.empty()) continue;
        if (std::optional<FileId> id = idOf(folder)) folders_.push_back(*id);
    }
}

bool RunFiles::IsRunFile(const FileId& folder, const std::string& name) const {
    return std::find(files_.begin(), files_.end(), std::make_pair(folder, name)) != files_.end();
}

bool RunFiles::IsRunFolder(const FileId& folder) const {
    return std::find(folders_.begin(), folders_.end(), folder) != folders_.end();
}

}  // namespace halvora
