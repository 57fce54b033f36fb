/*
 * Copies a template line by line up to its marker and comments out settings keys that would
 * compete with the block. ReadTemplateHead tracks whether it is inside the first STARTER section;
 * only there does a marker count or a key get commented out. Lines are classified in trimmed form
 * but copied with their own spacing.
 */
#include "administrator/core/template_head.h"

#include <optional>

#include "administrator/core/settings_block.h"
#include "common/core/access_rules_check.h"
#include "common/core/ascii.h"
#include "common/core/text_file.h"

namespace halvora {

namespace {
constexpr std::string_view kStarterSection = "STARTER";
constexpr std::string_view kRuntimeKeys[] = {
    "CLOSE_ERRORS_DIALOG", "BACKUP_COUNTER",         "BACKUP_FLAG_FILE",
    "BACKUP_FLAG_STOP",    "BACKUP_FLAG_CREATE_ALL",
};
// Kept apart from kRuntimeKeys because it counts only when the block names a credentials file;
// WrittenByBlock adds that condition.
constexpr std::string_view kCredentialsKey = "SHARE_CREDENTIALS";

// The upper-cased name of a section header line, or nothing.
std::optional<std::string> SectionName(const std::string& trimmed) {
    if (trimmed.empty() || trimmed.front() != '[') return std::nullopt;
    size_t close = trimmed.find(']');
    if (close == std::string::npos) return std::nullopt;
    // Text after the closing bracket is ignored and blanks inside are trimmed, so "[ Starter ] x"
    // gives STARTER.
    return UpperCase(Trim(std::string_view(trimmed).substr(1, close - 1)));
}
}  // namespace

bool IsSettingsBlockKey(std::string_view key) {
    if (IsAccessRuleKey(key)) return true;
    const std::string upper = UpperCase(Trim(key));
    for (std::string_view runtimeKey : kRuntimeKeys) {
        if (upper == runtimeKey) return true;
    }
    return false;
}

namespace {
bool WrittenByBlock(std::string_view key, bool blockNamesCredentialsFile) {
    return IsSettingsBlockKey(key) ||
           (blockNamesCredentialsFile && UpperCase(Trim(key)) == kCredentialsKey);
}
}  // namespace

bool IsMarkerLine(std::string_view line) {
    const std::string trimmed = Trim(line);
    if (trimmed.find('=') != std::string::npos || SectionName(trimmed)) return false;
    return Contains(UpperCase(trimmed), kSecurityMarker);
}

TemplateHeadResult ReadTemplateHead(std::string_view templateContent,
                                    bool blockNamesCredentialsFile) {
    TemplateHeadResult result;
    bool inFirstStarter = false;
    bool starterSeen = false;
    size_t number = 0;
    for (std::string& line : SplitLines(templateContent)) {
        ++number;
        const std::string trimmed = Trim(line);
        if (std::optional<std::string> section = SectionName(trimmed)) {
            // This must run before starterSeen is set, or the first STARTER section would fail its
            // own test. A second one leaves the flag false.
            inFirstStarter = *section == kStarterSection && !starterSeen;
            if (*section == kStarterSection) starterSeen = true;
            result.Lines.push_back(std::move(line));
            continue;
        }
        if (inFirstStarter && IsMarkerLine(trimmed)) {
            result.Lines.push_back(std::move(line));
            result.MarkerFound = true;
            return result;
        }
        const size_t eq = trimmed.find('=');
        if (inFirstStarter && !trimmed.empty() && trimmed.front() != ';' &&
            eq != std::string::npos &&
            WrittenByBlock(std::string_view(trimmed).substr(0, eq), blockNamesCredentialsFile)) {
            result.CommentedOut.push_back(
                {number, UpperCase(Trim(std::string_view(trimmed).substr(0, eq)))});
            line.insert(0, "; ");
        }
        result.Lines.push_back(std::move(line));
    }
    // The text ended without a marker, so a fresh result replaces the lines and keys collected so
    // far.
    return TemplateHeadResult{};
}

}  // namespace halvora
