#include "common/core/language.h"

#include <atomic>
#include <memory>

#include "common/core/ini_file.h"

namespace halvora {

namespace {
std::atomic<std::shared_ptr<const IniFile>> g_language;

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
    std::string path = programFolder;
    if (!path.empty() && path.back() != '/') path += '/';
    path += kLanguageFileName;
    std::optional<IniFile> ini = IniFile::Load(path);
    if (!ini) return false;
    g_language.store(std::make_shared<const IniFile>(std::move(*ini)));
    return true;
}

std::string LangText(std::string_view section, std::string_view key) {
    std::shared_ptr<const IniFile> ini = g_language.load();
    if (ini) {
        if (std::optional<std::string> value = ini->Value(section, key)) return *value;
    }
    return DefaultText(section, key);
}

void FreeLanguage() { g_language.store(nullptr); }

std::string ReplaceComputerName(std::string_view text, std::string_view computerName) {
    static constexpr std::string_view kPlaceholder = "$COMPUTERNAME$";
    std::string out;
    size_t pos = 0;
    while (true) {
        size_t hit = text.find(kPlaceholder, pos);
        if (hit == std::string_view::npos) break;
        out += text.substr(pos, hit - pos);
        out += computerName;
        pos = hit + kPlaceholder.size();
    }
    out += text.substr(pos);
    return out;
}

}  // namespace halvora
