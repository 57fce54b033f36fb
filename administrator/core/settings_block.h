#pragma once
// The settings block that the security wizard writes after the marker line
// of a Language.ini copy, and the checks that keep it readable as chosen.

#include <optional>
#include <string>
#include <vector>

#include "administrator/core/script_security.h"
#include "administrator/core/workstation_list.h"

namespace halvora {

inline constexpr std::string_view kSecurityMarker = "-- SECURITY INFORMATION --";
inline constexpr int kMaxCloseErrorsSeconds = 1000;

// Everything the administrator chose in the wizard.
struct SecurityChoices {
    bool ShutdownAllowed = true;
    bool NotSecureAllowed = true;
    bool CloseErrorsDialog = true;
    int CloseErrorsSeconds = 30;
    WorkstationList Workstations;
    std::string ScriptExtension = std::string(kDefaultScriptsExtension);
    std::string ScriptsFolder;
    std::string RuntimePath;
    std::vector<TScriptSecurity> Scripts;  // entries that are not configurable get no lines
    std::string CounterFile;
    bool UseFlagFiles = false;
    std::string FlagFolder;
    bool FlagStop = true;
    bool FlagCreateAll = false;
    // The credentials file for the share, a path on the workstations; the
    // block names it only when it is given.
    std::string ShareCredentials;
};

// The block's lines without line ends, beginning with the empty line that
// follows the marker.
std::vector<std::string> SettingsBlockLines(const SecurityChoices& choices);

enum class BlockProblemKind {
    ValueTooLong,      // longer than the settings reader keeps: its tail would be lost
    LineBreakInValue,  // would end the key line and start another
    NotAComputerName,  // a list names what no computer can be called: it would match nobody
    LoginNotPath,      // the credentials file's field holds a login, not a file's path
};

struct BlockProblem {
    BlockProblemKind Kind;
    std::string Key;  // the key whose value cannot be written
    size_t Length = 0;
    std::string Name;  // the entry, for NotAComputerName
};

// The first value of the block that its readers would not get whole.
std::optional<BlockProblem> CheckSettingsBlock(const SecurityChoices& choices);

}  // namespace halvora
