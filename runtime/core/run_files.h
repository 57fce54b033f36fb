#pragma once
// The files a run writes itself: the job logs, the totals file and its lock,
// the flag folder. A synchronising job whose destination holds them must
// never delete them, nor a folder they lie in.

#include <string>
#include <utility>
#include <vector>

#include "runtime/core/file_id.h"

namespace halvora {

class RunFiles {
public:
    RunFiles() = default;
    // Looks the files and folders up now, by identity: whatever path the
    // walk reaches them by later, they are recognised. Missing ones are
    // left out (they hold nothing yet).
    RunFiles(const std::vector<std::string>& files, const std::vector<std::string>& folders);

    // The file `name` of the folder `folder` is one of the run's files.
    bool IsRunFile(const FileId& folder, const std::string& name) const;
    // The folder is one of the run's folders: never entered, never deleted.
    bool IsRunFolder(const FileId& folder) const;

private:
    std::vector<std::pair<FileId, std::string>> files_;
    std::vector<FileId> folders_;
};

}  // namespace halvora
