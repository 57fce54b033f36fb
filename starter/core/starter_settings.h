#pragma once
// How the Starter reads the settings block at the end of section STARTER.
// Unlike the runtime, the Starter counts a value as missing only when it
// begins with "PARROR", and it keeps the scripts folder and the runtime path
// exactly as written (POSIX paths are case-sensitive).

#include <string>
#include <string_view>

namespace halvora {

// The runtime's file name in the Starter's folder when RUNTIME_PATH is not set.
inline constexpr std::string_view kDefaultRuntimeName = "halvora";
inline constexpr std::string_view kDefaultScriptExtension = "TXT";

struct StarterSettings {
    bool ShutdownAllowed = false;  // SHUTDOWN is ALLOW
    std::string NotSecure;         // upper-cased NOT_SECURE
    std::string AllowList;         // upper-cased SECURE_ALLOW
    std::string DenyList;          // upper-cased SECURE_DENY
    std::string ScriptExtension;   // upper-cased, without the dot
    std::string ScriptsFolder;     // ends in "/"; "$COMPUTERNAME$" already replaced
    std::string RuntimePath;

    bool NotSecureAllowed() const { return NotSecure == "ALLOW"; }
};

// True when the value's first six characters are "PARROR" (exact case).
bool IsMissingForStarter(std::string_view value);

// Reads the block through LangText; the language file must be loaded.
// starterFolder is the folder of the Starter's program file, ending in "/".
// "$COMPUTERNAME$" in SCRIPTS_PATH is replaced by computerName, as the
// runtime replaces it in the script path it is given: the folder listed here
// is then the folder the runtime reads, and per-computer folders work.
StarterSettings ReadStarterSettings(const std::string& starterFolder,
                                    std::string_view computerName);

// SC_<NAME>_<suffix> for a script name, NAME being the name upper-cased.
std::string ScriptKey(std::string_view scriptName, std::string_view suffix);

// The script's own shutdown preset: SC_<NAME>_SHUTDOWN is TRUE.
bool ScriptShutdownPreset(std::string_view scriptName);

}  // namespace halvora
