#pragma once
// The scripts of the scripts folder that this computer may run, as the
// Starter's drop-down list shows them.
//
// A script is listed only when the keys it is checked by are its own and the
// file it is checked as is the file the runtime will run. So a script is
// never listed when
//  - its name holds "=", ";", "[", "]" or a control character: no
//    SC_<NAME>_ALLOW / _DENY key can be written for it (the key line is split
//    at "=", and ";", "[" and "]" make the block misread), so rules written
//    for it would name another key or none;
//  - its name equals another script's name after upper-casing (Daily,
//    daily): both would read the same SC_DAILY_... keys, which were written
//    for one of them;
//  - its name holds "$COMPUTERNAME$": the runtime replaces it in the path it
//    is given and would run another script than the one checked here.
// Each such script gives one line that names it and says why, for the
// administrator to rename it.

#include <string>
#include <string_view>
#include <vector>

#include "starter/core/starter_settings.h"

namespace halvora {

struct ScriptEntry {
    std::string Name;      // file name without the dot and extension, in its own case
    std::string FileName;  // the real file name, used to start it

    bool operator==(const ScriptEntry&) const = default;
};

struct ScriptListing {
    std::vector<ScriptEntry> Scripts;   // listed, sorted by name without regard to case
    std::vector<std::string> Unlisted;  // one line per script that can never be listed
};

// The script name of a file name with the given extension (compared without
// regard to case), or an empty text when the file is no script.
std::string ScriptNameOf(std::string_view fileName, std::string_view extension);

// Why a script of this name can never be listed on its own account ("=", ";",
// "[", "]", a control character, "$COMPUTERNAME$"), or an empty text when it
// can be.
std::string UnlistableNameReason(std::string_view scriptName);

// Per-script visibility: SC_<NAME>_DENY naming the computer hides the script;
// otherwise SC_<NAME>_ALLOW naming it, or NOT_SECURE=ALLOW, shows it. Lists
// are compared by the name-list rule (name_list.h).
bool IsScriptVisible(std::string_view scriptName, const StarterSettings& settings,
                     std::string_view computerName);

// The visible scripts of a folder, sorted by name without regard to case (the
// file system's own order is arbitrary), and the lines about the scripts that
// can never be listed. Folders are never scripts; an unreadable folder gives
// an empty listing.
ScriptListing ListScripts(const std::string& folder, const StarterSettings& settings,
                          std::string_view computerName);

}  // namespace halvora
