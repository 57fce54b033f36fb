#pragma once
// The per-script rules of the security wizard: one entry per script of the
// scripts folder, in the order the Starter lists them.

#include <string>
#include <string_view>
#include <vector>

namespace halvora {

// Why a script cannot carry rules of its own. Its key lines would be read
// as another key (a name holding "=" or ";" could set another script's list),
// would clash with another script's keys (names equal but for letter case
// share SC_<NAME>_ keys), or would name a file other than the one listed
// ($COMPUTERNAME$ is replaced in script paths).
enum class ScriptNameProblem {
    None,
    BreaksKeyLine,        // "=", ";", "[", "]" or a control character
    HoldsComputerName,    // "$COMPUTERNAME$"
    SameNameInOtherCase,  // equal to another script's name without regard to case
};

struct TScriptSecurity {
    std::string ScriptName;  // file name less the dot and extension, as on disk
    std::string AllowList;   // as typed, with ";" at the end when non-empty
    std::string DenyList;
    bool ShutdownAllowed = false;
    ScriptNameProblem Problem = ScriptNameProblem::None;

    bool Configurable() const { return Problem == ScriptNameProblem::None; }
};

inline constexpr std::string_view kDefaultScriptsExtension = "script";

// The extension that the settings block names: the typed one, or "script".
std::string EffectiveScriptExtension(std::string_view typed);

// A per-script field as a name list: ";" appended when the text is not
// empty and does not end in one.
std::string NameListFromField(std::string_view field);

// The problem of one name taken alone (not the clash with other names).
ScriptNameProblem ScriptNameProblemOf(std::string_view scriptName);

// The scripts of a folder: regular files (a link to one counts) whose name
// ends in "." + extension without regard to case, sorted by name without
// regard to case as the Starter shows them; each entry empty and with its
// name problem. An empty folder name or an unreadable folder gives none.
std::vector<TScriptSecurity> ScanScriptFolder(const std::string& folder,
                                              std::string_view extension);

}  // namespace halvora
