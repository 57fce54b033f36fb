/*
 * Turns a problem found in the settings block into a refusal carrying a log line and a short key
 * for the message box. No problem gives nullopt, and the caller may then read the rules.
 */
#include "starter/core/access_rules_gate.h"

#include <filesystem>

#include "common/core/site_settings.h"

namespace halvora {

std::optional<AccessRulesRefusal> CheckStarterAccessRules(const std::string& starterFolder) {
    // The file whose block counts: the site's settings.ini, else Language.ini.
    const std::string file = SettingsFilePath(starterFolder);
    std::optional<AccessRuleProblem> problem = FindAccessRuleProblemInFile(file);
    if (!problem) return std::nullopt;
    AccessRulesRefusal refusal;
    refusal.Problem = *problem;
    refusal.File = file;
    refusal.Line = DescribeAccessRuleProblem(*problem, file);
    switch (problem->Kind) {
        case AccessRuleProblemKind::SectionTwice:
            refusal.Key = "[" + problem->Key + "]";
            break;
        // No single key is to blame here, so the box names the file, without its folder.
        case AccessRuleProblemKind::FileUnreadable:
            refusal.Key = std::filesystem::path(file).filename().string();
            break;
        default:
            refusal.Key = problem->Key;
    }
    return refusal;
}

}  // namespace halvora
