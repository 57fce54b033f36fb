#include "script_list.h"

#include <algorithm>
#include <filesystem>

#include "ascii.h"
#include "language.h"
#include "name_list.h"

namespace halvora {

namespace {
bool ListNames(std::string_view list, std::string_view computerName) {
    return !IsMissingForStarter(list) && IsOnNameList(list, computerName);
}
}  // namespace

std::string ScriptNameOf(std::string_view fileName, std::string_view extension) {
    std::string suffix = ".";
    suffix += extension;
    if (fileName.size() <= suffix.size()) return {};  // ".script" alone names no script
    std::string_view tail = fileName.substr(fileName.size() - suffix.size());
    if (!EqualsNoCase(tail, suffix)) return {};
    return std::string(fileName.substr(0, fileName.size() - suffix.size()));
}

bool IsScriptVisible(std::string_view scriptName, const StarterSettings& settings,
                     std::string_view computerName) {
    if (ListNames(LangText("STARTER", ScriptKey(scriptName, "DENY")), computerName)) return false;
    if (ListNames(LangText("STARTER", ScriptKey(scriptName, "ALLOW")), computerName)) return true;
    return settings.NotSecureAllowed();
}

std::vector<ScriptEntry> ListScripts(const std::string& folder, const StarterSettings& settings,
                                     std::string_view computerName) {
    namespace fs = std::filesystem;
    std::vector<ScriptEntry> scripts;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::error_code typeError;
        if (it->is_directory(typeError)) continue;
        std::string fileName = it->path().filename().string();
        std::string name = ScriptNameOf(fileName, settings.ScriptExtension);
        if (name.empty() || !IsScriptVisible(name, settings, computerName)) continue;
        scripts.push_back({name, fileName});
    }
    std::sort(scripts.begin(), scripts.end(), [](const ScriptEntry& a, const ScriptEntry& b) {
        std::string ua = UpperCase(a.Name), ub = UpperCase(b.Name);
        if (ua != ub) return ua < ub;
        return a.FileName < b.FileName;
    });
    return scripts;
}

}  // namespace halvora
