#pragma once
// The strict reading of the access rules in a settings block. The ordinary
// INI lookup takes the first key of a name, the first section of a name and
// at most 2047 characters of a value, silently. For the keys that decide who
// may start which backup that silence admits computers the administrator
// denied: a second SECURE_DENY line is ignored, a deny list cut short loses
// the names at its end. So a block whose access rules cannot be read for sure
// is refused as a whole, and nothing is started (access fails closed):
//  - a key of the access rules set twice in the section,
//  - the section present twice (the second one's keys would never count),
//  - an access value longer than the reader keeps.
// The runtime's own keys (totals, flags, error list) are not access rules.

#include <optional>
#include <string>
#include <string_view>

namespace halvora {

enum class AccessRuleProblemKind {
    KeyTwice,       // Key set on FirstLine and again on Line
    SectionTwice,   // the section opened on FirstLine and again on Line
    ValueTooLong,   // Key's value on Line has Length characters
    FileUnreadable  // the file that holds the block cannot be read
};

struct AccessRuleProblem {
    AccessRuleProblemKind Kind = AccessRuleProblemKind::FileUnreadable;
    std::string Key;  // upper case; the section's name for SectionTwice
    size_t FirstLine = 0;
    size_t Line = 0;  // 1-based
    size_t Length = 0;
};

// SHUTDOWN, NOT_SECURE, SECURE_ALLOW, SECURE_DENY, SCRIPTS_EXTENSIONS,
// SCRIPTS_PATH, RUNTIME_PATH and every SC_<NAME>_ALLOW, _DENY and _SHUTDOWN;
// the key as written, compared without regard to case.
bool IsAccessRuleKey(std::string_view key);

// The first problem of the section's access rules in an INI text, read by
// the same line rules as the lookup (ini_file.h).
std::optional<AccessRuleProblem> FindAccessRuleProblem(std::string_view content,
                                                       std::string_view section = "STARTER");

// The same for a file; an unreadable file is a problem too.
std::optional<AccessRuleProblem> FindAccessRuleProblemInFile(const std::string& path,
                                                             std::string_view section = "STARTER");

// One line for stderr and the log: what is wrong, where, and that nothing is
// started because of it.
std::string DescribeAccessRuleProblem(const AccessRuleProblem& problem, const std::string& path);

}  // namespace halvora
