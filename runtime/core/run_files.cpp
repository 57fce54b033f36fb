#include "runtime/core/run_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

#include "common/core/path_parts.h"

namespace halvora {

namespace {

int OpenFolder(const std::string& path) {
    return ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

}  // namespace

RunFiles::RunFiles(const std::vector<std::string>& files, const std::vector<std::string>& folders) {
    for (const std::string& file : files) {
        if (file.empty()) continue;
        auto [folder, name] = SplitPath(file);
        if (name.empty()) continue;
        int fd = OpenFolder(folder);
        if (fd < 0) continue;
        if (std::optional<FileId> id = IdOfFd(fd)) files_.emplace_back(*id, name);
        AddHolders(fd);
        ::close(fd);
    }
    for (const std::string& folder : folders) {
        if (folder.empty()) continue;
        int fd = OpenFolder(folder);  // a slash at the end opens the same folder
        if (fd < 0) continue;
        if (std::optional<FileId> id = IdOfFd(fd)) folders_.push_back(*id);
        AddHolders(fd);
        ::close(fd);
    }
}

void RunFiles::AddHolders(int folderFd) {
    int current = ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int depth = 0; current >= 0 && depth < 4096; ++depth) {
        std::optional<FileId> id = IdOfFd(current);
        // A holder met again was reached from below before, and so were all
        // the folders above it: the totals, its lock and its record share a
        // folder, and on a share's mount each step up is a request.
        if (!id || std::find(holders_.begin(), holders_.end(), *id) != holders_.end()) break;
        holders_.push_back(*id);
        int parent = ::openat(current, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        std::optional<FileId> parentId = parent >= 0 ? IdOfFd(parent) : std::nullopt;
        ::close(current);
        current = parent;
        if (!parentId || *parentId == *id) break;
    }
    if (current >= 0) ::close(current);
}

bool RunFiles::IsRunFile(const FileId& folder, const std::string& name) const {
    return std::find(files_.begin(), files_.end(), std::make_pair(folder, name)) != files_.end();
}

bool RunFiles::IsRunFolder(const FileId& folder) const {
    return std::find(folders_.begin(), folders_.end(), folder) != folders_.end();
}

bool RunFiles::HoldsRunFiles(const FileId& folder) const {
    return std::find(holders_.begin(), holders_.end(), folder) != holders_.end();
}

}  // namespace halvora
