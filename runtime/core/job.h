#pragma once
// One line of a backup script: a job of the run.

#include <cstdint>
#include <string>

namespace halvora {

enum FilterKindValue : std::int32_t { kAllFiles = 0, kSkipListed = 1, kOnlyListed = 2 };

struct TJob {
    std::string Source;
    std::string Destination;
    std::string LogFile;
    bool LogOn = false;
    bool SyncMode = false;
    bool CopyAlways = false;
    std::int32_t FilterKind = kAllFiles;
    std::string FilterList;
    std::uint64_t TotalBytes = 0;
    std::uint64_t DoneBytes = 0;
};

}  // namespace halvora
