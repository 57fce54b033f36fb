#pragma once
// One job of a backup script as the script editor holds it: what the
// administrator typed, before the runtime replaces "$COMPUTERNAME$".

#include <string>

namespace halvora::admin {

enum class FilterChoice { AllFiles, SkipListed, OnlyListed };

struct ScriptJob {
    std::string Source;
    std::string Destination;
    bool CopyAlways = false;  // "/A:TRUE"
    bool Sync = false;        // "/SYNC"
    std::string LogFile;      // may be empty
    FilterChoice Filter = FilterChoice::AllFiles;
    std::string Extensions;  // the list of the filter switch, free text

    bool operator==(const ScriptJob&) const = default;
};

}  // namespace halvora::admin
