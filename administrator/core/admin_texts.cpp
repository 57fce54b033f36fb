#include "administrator/core/admin_texts.h"

#include <mutex>

#include "common/core/ini_file.h"
#include "common/core/language.h"

namespace halvora::admin {

namespace {
std::mutex g_keysMutex;
std::set<std::string> g_keysLookedUp;
}  // namespace

std::string AdminText(std::string_view key) {
    {
        std::lock_guard lock(g_keysMutex);
        g_keysLookedUp.emplace(key);
    }
    return LangText(kAdminSection, key);
}

std::set<std::string> KeysLookedUp() {
    std::lock_guard lock(g_keysMutex);
    return g_keysLookedUp;
}

void ForgetKeysLookedUp() {
    std::lock_guard lock(g_keysMutex);
    g_keysLookedUp.clear();
}

std::vector<std::string> KeysMissingFrom(const std::string& languageIni,
                                         const std::vector<std::string>& keys) {
    IniFile ini = IniFile::Parse(languageIni);
    std::vector<std::string> missing;
    for (const std::string& key : keys) {
        std::optional<std::string> value = ini.Value(kAdminSection, key);
        if (!value || value->empty()) missing.push_back(key);
    }
    return missing;
}

std::string HelpPagePath(const std::string& programFolder, std::string_view page) {
    std::string path = programFolder;
    if (path.empty() || path.back() != '/') path += '/';
    path += "HELP/";
    path += page;
    return path;
}

}  // namespace halvora::admin
