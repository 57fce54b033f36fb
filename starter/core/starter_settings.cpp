/*
 * Reads the Starter's settings into one struct, filling unset paths and the extension with
 * defaults. Keywords and lists are upper-cased here, so later comparisons with words such as ALLOW
 * can be exact, while both paths keep their letter case.
 */
#include "starter/core/starter_settings.h"

#include "common/core/ascii.h"
#include "common/core/language.h"

namespace halvora {

namespace {

std::string Read(std::string_view key) { return SettingText(key); }

// Upper-cases first, so "parror" in any letter case counts as unset here, while
// IsMissingForStarter itself compares exact case.
bool Unset(std::string_view value) {
    return value.empty() || IsMissingForStarter(UpperCase(value));
}
}  // namespace

bool IsMissingForStarter(std::string_view value) { return StartsWith(value, kMissingTextMark); }

StarterSettings ReadStarterSettings(const std::string& starterFolder,
                                    std::string_view computerName) {
    std::string folder = starterFolder;
    if (folder.empty() || folder.back() != '/') folder += '/';

    StarterSettings s;
    s.ShutdownAllowed = UpperCase(Read("SHUTDOWN")) == "ALLOW";
    s.NotSecure = UpperCase(Read("NOT_SECURE"));
    s.AllowList = UpperCase(Read("SECURE_ALLOW"));
    s.DenyList = UpperCase(Read("SECURE_DENY"));

    std::string extension = UpperCase(Read("SCRIPTS_EXTENSIONS"));
    s.ScriptExtension = Unset(extension) ? std::string(kDefaultScriptExtension) : extension;

    std::string scripts = Read("SCRIPTS_PATH");
    s.ScriptsFolder = Unset(scripts) ? folder : ReplaceComputerName(scripts, computerName);
    if (s.ScriptsFolder.back() != '/') s.ScriptsFolder += '/';

    std::string runtime = Read("RUNTIME_PATH");
    // A relative RUNTIME_PATH stays relative here; BuildLaunchCommand makes it absolute.
    s.RuntimePath = Unset(runtime) ? folder + std::string(kDefaultRuntimeName) : runtime;
    return s;
}

// Script "Daily" with suffix "DENY" gives SC_DAILY_DENY; the suffix is used as given.
std::string ScriptKey(std::string_view scriptName, std::string_view suffix) {
    std::string key = "SC_";
    key += UpperCase(scriptName);
    key += '_';
    key += suffix;
    return key;
}

// Any value other than TRUE, in whatever letter case, means no preset.
bool ScriptShutdownPreset(std::string_view scriptName) {
    return UpperCase(Read(ScriptKey(scriptName, "SHUTDOWN"))) == "TRUE";
}

}  // namespace halvora
