#pragma once
// The scripts of the scripts folder that this computer may run, as the
// Starter's drop-down list shows them.

#include <string>
#include <string_view>
#include <vector>

#include "starter_settings.h"

namespace halvora {

struct ScriptEntry {
    std::string Name;      // file name without the dot and extension, in its own case
    std::string FileName;  // the real file name, used to start it
};

// The script name of a file name with the given extension (compared without
// regard to case), or an empty text when the file is no script.
std::string ScriptNameOf(std::string_view fileName, std::string_view extension);

// Per-script visibility: SC_<NAME>_DENY naming the computer hides the script;
// otherwise SC_<NAME>_ALLOW naming it, or NOT_SECURE=ALLOW, shows it. The
// per-script lists are compared as written.
bool IsScriptVisible(std::string_view scriptName, const StarterSettings& settings,
                     std::string_view computerName);

// The visible scripts of a folder, sorted by name without regard to case (the
// file system's own order is arbitrary). Folders are never scripts; an
// unreadable folder gives an empty list.
std::vector<ScriptEntry> ListScripts(const std::string& folder, const StarterSettings& settings,
                                     std::string_view computerName);

}  // namespace halvora
