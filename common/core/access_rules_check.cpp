/*
 * Walks an INI text once, line by line, and returns the first access rule that is repeated or too
 * long, with its key and line numbers. FindAccessRuleProblemInFile loads the text and passes it to
 * FindAccessRuleProblem, which asks IsAccessRuleKey whether a key matters and ReadValueLength how
 * long its value counts. DescribeAccessRuleProblem then words the result for people. Nothing is
 * remembered between calls, and nullopt also comes back when the section is absent.
 */
#include "common/core/access_rules_check.h"

#include <map>

#include "common/core/ascii.h"
#include "common/core/ini_file.h"
#include "common/core/text_file.h"

namespace halvora {

namespace {
constexpr std::string_view kAccessKeys[] = {
    "SHUTDOWN",           "NOT_SECURE",   "SECURE_ALLOW", "SECURE_DENY",
    "SCRIPTS_EXTENSIONS", "SCRIPTS_PATH", "RUNTIME_PATH",
};
constexpr std::string_view kScriptKeySuffixes[] = {"_ALLOW", "_DENY", "_SHUTDOWN"};

// The value as the lookup returns it, before its cut to the limit.
size_t ReadValueLength(std::string_view afterEquals) {
    std::string value = Trim(afterEquals);
    // The size check keeps a lone quote from being taken as both ends of a pair: "ab" in matching
    // quotes counts 2, a single quote mark counts 1. Blanks inside the quotes count.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        return value.size() - 2;
    }
    return value.size();
}
}  // namespace

bool IsAccessRuleKey(std::string_view key) {
    const std::string upper = UpperCase(Trim(key));
    for (std::string_view fixed : kAccessKeys) {
        if (upper == fixed) return true;
    }
    if (!StartsWith(upper, "SC_")) return false;
    for (std::string_view suffix : kScriptKeySuffixes) {
        // The strict comparison demands a name between prefix and suffix: SC__DENY has 3 + 5 = 8
        // characters and is no rule, SC_A_DENY has 9 and is one.
        if (upper.size() > 3 + suffix.size() && EndsWith(upper, suffix)) return true;
    }
    return false;
}

std::optional<AccessRuleProblem> FindAccessRuleProblem(std::string_view content,
                                                       std::string_view section) {
    // Only the case is folded here, while names found in the text are trimmed too, so a section
    // passed with blanks around it would match no header.
    const std::string wanted = UpperCase(section);
    size_t sectionLine = 0;  // where the section opened, 0 before it
    bool inSection = false;
    std::map<std::string, size_t> seen;  // access key -> its line
    size_t number = 0;
    for (const std::string& raw : SplitLines(content)) {
        ++number;
        std::string line = Trim(raw);
        if (line.empty() || line.front() == ';') continue;
        if (line.front() == '[') {
            size_t close = line.find(']');
            // A header without its closing bracket changes nothing: the keys after it still count
            // for the section that was open.
            if (close == std::string::npos) continue;
            bool ours = UpperCase(Trim(std::string_view(line).substr(1, close - 1))) == wanted;
            // sectionLine keeps its value when another section begins, so a repeat is found
            // however many sections lie between. Lines count from 1, which leaves 0 free to mean
            // not seen yet.
            if (ours && sectionLine != 0) {
                return AccessRuleProblem{AccessRuleProblemKind::SectionTwice, wanted, sectionLine,
                                         number, 0};
            }
            if (ours) sectionLine = number;
            inSection = ours;
            continue;
        }
        size_t eq = line.find('=');
        if (!inSection || eq == std::string::npos) continue;
        std::string key = UpperCase(Trim(std::string_view(line).substr(0, eq)));
        if (!IsAccessRuleKey(key)) continue;
        // try_emplace leaves an existing entry alone, so on a repeat it->second is still the line
        // of the first one. This comes before the length check: an overlong second value is
        // reported as KeyTwice.
        auto [it, first] = seen.try_emplace(key, number);
        if (!first) {
            return AccessRuleProblem{AccessRuleProblemKind::KeyTwice, key, it->second, number, 0};
        }
        // Only the first equals sign splits the line, so later ones are part of the value and of
        // its length. A value of exactly the limit passes.
        size_t length = ReadValueLength(std::string_view(line).substr(eq + 1));
        if (length > IniFile::kMaxValueLength) {
            return AccessRuleProblem{AccessRuleProblemKind::ValueTooLong, key, number, number,
                                     length};
        }
    }
    return std::nullopt;
}

std::optional<AccessRuleProblem> FindAccessRuleProblemInFile(const std::string& path,
                                                             std::string_view section) {
    std::optional<std::string> content = ReadWholeFile(path);
    // A default-built problem has the kind FileUnreadable, so this refusal depends on the default
    // values in the struct.
    if (!content) return AccessRuleProblem{};
    return FindAccessRuleProblem(*content, section);
}

std::string DescribeAccessRuleProblem(const AccessRuleProblem& problem, const std::string& path) {
    const std::string where = EscapeControls(path);
    std::string what;
    // There is no default branch: a kind added to the enum needs its own case here, or the message
    // names no cause.
    switch (problem.Kind) {
        case AccessRuleProblemKind::KeyTwice:
            what = problem.Key + " is set twice (lines " + std::to_string(problem.FirstLine) +
                   " and " + std::to_string(problem.Line) + " of " + where + ")";
            break;
        case AccessRuleProblemKind::SectionTwice:
            what = "section [" + problem.Key + "] is there twice (lines " +
                   std::to_string(problem.FirstLine) + " and " + std::to_string(problem.Line) +
                   " of " + where + ")";
            break;
        case AccessRuleProblemKind::ValueTooLong:
            what = problem.Key + " is " + std::to_string(problem.Length) +
                   " characters long, more than the " + std::to_string(IniFile::kMaxValueLength) +
                   " that are read (line " + std::to_string(problem.Line) + " of " + where + ")";
            break;
        case AccessRuleProblemKind::FileUnreadable:
            what = where + " cannot be read";
            break;
    }
    return "the access rules cannot be read for sure: " + what +
           "; no backup is started from this computer until the settings are mended";
}

}  // namespace halvora
