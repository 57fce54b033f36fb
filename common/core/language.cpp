#include "common/core/language.h"

#include <atomic>
#include <memory>

#include "common/core/ini_file.h"
#include "common/core/site_settings.h"

namespace halvora {

namespace {
constexpr std::string_view kSettingsSection = "STARTER";

std::atomic<std::shared_ptr<const IniFile>> g_language;
// The file that holds the settings block: the texts' own table, or that of
// the site's settings.ini.
std::atomic<std::shared_ptr<const IniFile>> g_settings;
// Written only by LoadLanguage, which runs before any other thread starts.
std::string g_unreadableFile;

std::string DefaultText(std::string_view section, std::string_view key) {
    std::string text(kMissingTextMark);
    text += ": ";
    text += section;
    text += " - ";
    text += key;
    return text;
}
}  // namespace

bool LoadLanguage(const std::string& programFolder) {
    // No folder is no file: "Language.ini" alone would be the working
    // folder's, and with it its settings block.
    if (programFolder.empty()) {
        FreeLanguage();
        g_unreadableFile = std::string(kLanguageFileName);
        return false;
    }
    std::string path = programFolder;
    if (path.back() != '/') path += '/';
    path += kLanguageFileName;
    g_unreadableFile.clear();
    std::optional<IniFile> ini = IniFile::Load(path);
    if (!ini) {
        FreeLanguage();
        g_unreadableFile = path;
        return false;
    }
    auto texts = std::make_shared<const IniFile>(std::move(*ini));
    std::shared_ptr<const IniFile> settings = texts;
    if (HasSiteSettingsFile(programFolder)) {
        // Access rules that cannot be read must not fall back to others.
        const std::string settingsPath = SettingsFilePath(programFolder);
        std::optional<IniFile> site = IniFile::Load(settingsPath);
        if (!site) {
            FreeLanguage();
            g_unreadableFile = settingsPath;
            return false;
        }
        settings = std::make_shared<const IniFile>(std::move(*site));
    }
    g_language.store(std::move(texts));
    g_settings.store(std::move(settings));
    return true;
}

const std::string& UnreadableLanguageFile() { return g_unreadableFile; }

std::string LangText(std::string_view section, std::string_view key) {
    std::shared_ptr<const IniFile> ini = g_language.load();
    if (ini) {
        if (std::optional<std::string> value = ini->Value(section, key)) return *value;
    }
    return DefaultText(section, key);
}

std::string SettingText(std::string_view key) {
    std::shared_ptr<const IniFile> ini = g_settings.load();
    if (ini) {
        if (std::optional<std::string> value = ini->Value(kSettingsSection, key)) return *value;
    }
    return DefaultText(kSettingsSection, key);
}

void FreeLanguage() {
    g_language.store(nullptr);
    g_settings.store(nullptr);
}

std::string ReplaceComputerName(std::string_view text, std::string_view computerName) {
    std::string out;
    size_t pos = 0;
    while (true) {
        size_t hit = text.find(kComputerNamePlaceholder, pos);
        if (hit == std::string_view::npos) break;
        out += text.substr(pos, hit - pos);
        out += computerName;
        pos = hit + kComputerNamePlaceholder.size();
    }
    out += text.substr(pos);
    return out;
}

}  // namespace halvora
