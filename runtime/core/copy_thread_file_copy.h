#pragma once
// What the steps of one file's copy hand each other (the copy thread's own).

#include <sys/stat.h>

#include <string>

#include "common/core/path_parts.h"
#include "runtime/core/copy_thread.h"

namespace halvora {

// One file's copy under way: what each step found, for the next.
struct TMyThreadCopy::FileCopy {
    FileCopy(Walked& walked, const std::string& name)
        : walked(walked),
          dest(*walked.other),
          name(name),
          sourcePath(JoinPath(*walked.path, name)),
          destPath(JoinPath(*walked.other->path, name)) {}

    Walked& walked;
    OtherFolder& dest;
    const std::string& name;
    const std::string sourcePath;
    const std::string destPath;

    DestSeen seen = DestSeen::NotLooked;
    struct stat existing {};  // the backup file, when seen is Present
    int source = -1;
    struct stat before {};  // the source as it was opened
    int target = -1;
    bool unnamed = false;   // the target has no name yet
    std::string temporary;  // ours while set: removed when the copy fails
    mode_t wanted = 0;      // the source's permission bits
    DatePlace datePlace = DatePlace::OnOpenFile;
};

}  // namespace halvora
