#pragma once
// What the steps of one file's copy hand each other (the copy thread's own).

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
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
    bool unnamed = false;  // the target has no name yet
    // The target has its final name already, in a folder that waits for its
    // own; `temporary` holds that name while the copy may still be removed.
    bool inWaitingFolder = false;
    std::string temporary;  // ours while set: removed when the copy fails
    mode_t wanted = 0;      // the source's permission bits
    DatePlace datePlace = DatePlace::OnOpenFile;
};

// Reads until the block is full or the file ends: a short count then means
// the end of the file and nothing else. -1 on a read error. `end` is the
// size the file had when it was opened (0: unknown); a block that reaches it
// needs no further read to learn that the file ends there.
ssize_t ReadBlock(int fd, char* buffer, size_t size, std::uint64_t offset, std::uint64_t end);

// Whether the open source is as it was opened (`before`): the open file
// tells of writes and truncations, and by its links of a new file saved in
// its place (as editors do): the old one loses its name, which no file
// system can hide from its link count. Asking the name itself would cost a
// lookup per file. A file merely renamed away meanwhile was copied whole as
// it was, and its date sends the new one at its name to the next run.
bool SourceUnchangedSince(int source, const struct stat& before);

}  // namespace halvora
