/*
 * Lists the scripts of a folder and marks each with the problem its name has, if any.
 * ScanScriptFolder lets ScriptNameProblemOf judge each name alone, then sorts the list so that
 * names differing only in case can be found by comparing neighbours. Two small helpers complete
 * typed fields with a default extension or a closing semicolon.
 */
#include "administrator/core/script_security.h"

#include <algorithm>
#include <filesystem>

#include "common/core/ascii.h"
#include "common/core/language.h"
#include "starter/core/script_list.h"

namespace halvora {

std::string EffectiveScriptExtension(std::string_view typed) {
    return typed.empty() ? std::string(kDefaultScriptsExtension) : std::string(typed);
}

std::string NameListFromField(std::string_view field) {
    std::string list(field);
    // An empty field stays empty rather than turning into a lone semicolon; a;b becomes a;b; here.
    if (!list.empty() && list.back() != ';') list += ';';
    return list;
}

ScriptNameProblem ScriptNameProblemOf(std::string_view scriptName) {
    // The Starter's own rule decides, so the wizard never writes rules for a
    // script the Starter would refuse to list.
    if (UnlistableNameReason(scriptName).empty()) return ScriptNameProblem::None;
    std::string withoutPlaceholder(scriptName);
    // Each search starts again from the front, so a placeholder formed by the joined remains goes
    // too.
    for (size_t at;
         (at = withoutPlaceholder.find(kComputerNamePlaceholder)) != std::string::npos;) {
        withoutPlaceholder.erase(at, kComputerNamePlaceholder.size());
    }
    return UnlistableNameReason(withoutPlaceholder).empty() ? ScriptNameProblem::HoldsComputerName
                                                            : ScriptNameProblem::BreaksKeyLine;
}

std::vector<TScriptSecurity> ScanScriptFolder(const std::string& folder,
                                              std::string_view extension) {
    namespace fs = std::filesystem;
    std::vector<TScriptSecurity> scripts;
    if (folder.empty()) return scripts;
    // A folder that cannot be opened gives an empty list, and an error part way keeps the scripts
    // found so far.
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        // Kept apart from ec, so that one entry's failed type check does not end the scan.
        std::error_code typeError;
        if (!it->is_regular_file(typeError)) continue;
        std::string name = ScriptNameOf(it->path().filename().string(), extension);
        if (name.empty()) continue;
        TScriptSecurity entry;
        entry.ScriptName = name;
        entry.Problem = ScriptNameProblemOf(name);
        scripts.push_back(std::move(entry));
    }
    std::sort(scripts.begin(), scripts.end(),
              [](const TScriptSecurity& a, const TScriptSecurity& b) {
                  std::string ua = UpperCase(a.ScriptName), ub = UpperCase(b.ScriptName);
                  // The exact spelling breaks ties, so the order does not depend on the folder's
                  // own.
                  if (ua != ub) return ua < ub;
                  return a.ScriptName < b.ScriptName;
              });
    // Neighbours after the sort: names equal but for case stand together.
    for (size_t i = 0; i + 1 < scripts.size(); ++i) {
        if (!EqualsNoCase(scripts[i].ScriptName, scripts[i + 1].ScriptName)) continue;
        for (size_t k : {i, i + 1}) {
            // A problem found earlier is kept, as the case clash only fills an empty place.
            if (scripts[k].Problem == ScriptNameProblem::None) {
                scripts[k].Problem = ScriptNameProblem::SameNameInOtherCase;
            }
        }
    }
    return scripts;
}

}  // namespace halvora
