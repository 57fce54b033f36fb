/*
 * Turns the wizard's choices into KEY=value lines and checks that those lines can be read back
 * whole. Both public functions go through BlockKeyLines, so the check sees the same keys and
 * values, in the same order, as the output. SettingsBlockLines itself checks nothing, so
 * CheckSettingsBlock has to pass first on the same choices.
 */
#include "administrator/core/settings_block.h"

#include <algorithm>

#include "administrator/core/computer_name_rule.h"
#include "administrator/core/credentials_file_field.h"
#include "common/core/ascii.h"
#include "common/core/ini_file.h"

namespace halvora {

namespace {
const char* AllowDeny(bool allowed) { return allowed ? "ALLOW" : "DENY"; }
const char* TrueFalse(bool value) { return value ? "TRUE" : "FALSE"; }

// One line before key and value are joined; the two flags choose the extra checks that
// CheckSettingsBlock runs on the value.
struct KeyLine {
    std::string Key;  // empty for an empty line
    std::string Value;
    bool NameList = false;
    bool CredentialsFile = false;
};

std::vector<KeyLine> BlockKeyLines(const SecurityChoices& c) {
    // A count outside the range moves to the nearer end: 5000 becomes 1000 and -3 becomes 0. With
    // the choice off, 0 is written whatever the count says.
    int seconds =
        c.CloseErrorsDialog ? std::clamp(c.CloseErrorsSeconds, 0, kMaxCloseErrorsSeconds) : 0;
    std::vector<KeyLine> lines = {
        {"", ""},
        {"SHUTDOWN", AllowDeny(c.ShutdownAllowed)},
        {"NOT_SECURE", AllowDeny(c.NotSecureAllowed)},
        {"CLOSE_ERRORS_DIALOG", std::to_string(seconds)},
        {"SECURE_ALLOW", c.Workstations.AllowList(), true},
        {"SECURE_DENY", c.Workstations.DenyList(), true},
        {"", ""},
        {"SCRIPTS_EXTENSIONS", EffectiveScriptExtension(c.ScriptExtension)},
        {"SCRIPTS_PATH", c.ScriptsFolder},
        {"RUNTIME_PATH", c.RuntimePath},
        {"BACKUP_COUNTER", c.CounterFile},
        {"BACKUP_FLAG_FILE", c.UseFlagFiles ? c.FlagFolder : std::string()},
        {"BACKUP_FLAG_STOP", TrueFalse(c.FlagStop)},
        {"BACKUP_FLAG_CREATE_ALL", TrueFalse(c.FlagCreateAll)},
    };
    // Without a file there is no line: the runtime then signs in with a
    // Kerberos ticket, else as guest.
    if (!c.ShareCredentials.empty()) {
        lines.push_back({"SHARE_CREDENTIALS", c.ShareCredentials, false, true});
    }
    lines.push_back({"", ""});
    for (const TScriptSecurity& script : c.Scripts) {
        if (!script.Configurable()) continue;
        // The prefix is upper-cased, so names that differ only in case would produce the same
        // keys; the test above drops entries marked with such a clash. A script named nightly
        // gives SC_NIGHTLY_ALLOW, SC_NIGHTLY_DENY and SC_NIGHTLY_SHUTDOWN.
        std::string prefix = "SC_" + UpperCase(script.ScriptName);
        lines.push_back({prefix + "_ALLOW", script.AllowList, true});
        lines.push_back({prefix + "_DENY", script.DenyList, true});
        lines.push_back({prefix + "_SHUTDOWN", TrueFalse(script.ShutdownAllowed)});
        lines.push_back({"", ""});
    }
    return lines;
}
}  // namespace

std::vector<std::string> SettingsBlockLines(const SecurityChoices& choices) {
    std::vector<std::string> out;
    for (const KeyLine& line : BlockKeyLines(choices)) {
        // A key with an empty value still gets its line, such as "BACKUP_FLAG_FILE=" when flag
        // files are off.
        out.push_back(line.Key.empty() ? std::string() : line.Key + "=" + line.Value);
    }
    return out;
}

// Stops at the first problem in block order, so another may show up once that value is corrected.
std::optional<BlockProblem> CheckSettingsBlock(const SecurityChoices& choices) {
    for (const KeyLine& line : BlockKeyLines(choices)) {
        if (line.Key.empty()) continue;
        // Checked first: a line break here is more likely a pasted login.
        if (line.CredentialsFile && LooksLikeLoginNotPath(line.Value)) {
            return BlockProblem{BlockProblemKind::LoginNotPath, line.Key, line.Value.size(), {}};
        }
        if (line.Value.find_first_of("\r\n") != std::string::npos) {
            return BlockProblem{
                BlockProblemKind::LineBreakInValue, line.Key, line.Value.size(), {}};
        }
        if (line.NameList) {
            if (std::optional<ComputerNameProblem> name = CheckComputerNameField(line.Value)) {
                return BlockProblem{BlockProblemKind::NotAComputerName, line.Key, line.Value.size(),
                                    name->Name};
            }
        }
        // A value of exactly kMaxValueLength bytes still passes. The name check runs earlier, so
        // an overlong list with a bad name is reported for the name.
        if (line.Value.size() > IniFile::kMaxValueLength) {
            return BlockProblem{BlockProblemKind::ValueTooLong, line.Key, line.Value.size(), {}};
        }
    }
    return std::nullopt;
}

}  // namespace halvora
