/*
 * Turns INI text into a map of sections, line by line, and answers lookups from it. Load reads the
 * file and passes its content to Parse. Parse and Value both put names through UpperCase, and
 * lookups match only as long as the two do the same.
 */
#include "common/core/ini_file.h"

#include "common/core/ascii.h"
#include "common/core/text_file.h"

namespace halvora {

namespace {
std::string Unquote(std::string value) {
    // A lone quote is its own front and back; the size check keeps it as a value instead of
    // stripping it to nothing.
    if (value.size() >= 2) {
        char first = value.front();
        if ((first == '"' || first == '\'') && value.back() == first) {
            value = value.substr(1, value.size() - 2);
        }
    }
    return value;
}
}  // namespace

IniFile IniFile::Parse(std::string_view content) {
    IniFile ini;
    // Points at the section that receives keys, or nullptr while outside a
    // section or inside a repeated one (whose keys never count).
    std::map<std::string, std::string>* current = nullptr;
    for (const std::string& raw : SplitLines(content)) {
        std::string line = Trim(raw);
        if (line.empty() || line.front() == ';') continue;
        if (line.front() == '[') {
            size_t close = line.find(']');
            if (close == std::string::npos) continue;
            std::string name = UpperCase(Trim(std::string_view(line).substr(1, close - 1)));
            auto [it, inserted] = ini.sections_.try_emplace(name);
            current = inserted ? &it->second : nullptr;
            continue;
        }
        size_t eq = line.find('=');
        if (eq == std::string::npos || current == nullptr) continue;
        std::string key = UpperCase(Trim(std::string_view(line).substr(0, eq)));
        if (key.empty()) continue;
        // Trimming comes before unquoting, so blanks inside the quotes survive: NAME = " a " keeps
        // one blank on each side of the a.
        std::string value = Unquote(Trim(std::string_view(line).substr(eq + 1)));
        if (value.size() > kMaxValueLength) value.resize(kMaxValueLength);
        // try_emplace leaves an existing key alone: after A=1, a later A=2 in the same section
        // changes nothing.
        current->try_emplace(key, std::move(value));
    }
    return ini;
}

std::optional<IniFile> IniFile::Load(const std::string& path) {
    std::optional<std::string> content = ReadWholeFile(path);
    if (!content) return std::nullopt;
    return Parse(*content);
}

std::optional<std::string> IniFile::Value(std::string_view section, std::string_view key) const {
    auto s = sections_.find(UpperCase(section));
    if (s == sections_.end()) return std::nullopt;
    auto k = s->second.find(UpperCase(key));
    if (k == s->second.end()) return std::nullopt;
    return k->second;
}

}  // namespace halvora
