#pragma once
// Read-only INI table with the lookup rules of the classic Windows profile
// reader, which Language.ini and its settings block rely on:
//  - "[name]" starts a section; "NAME=value" is a key line; other lines are ignored;
//  - section and key names match without regard to case, and only the first
//    section of a name and the first key of a name in it count;
//  - the value is the text after the first "=", blanks trimmed at both ends,
//    and one pair of matching double or single quotes removed;
//  - an empty value is a value (not the default); at most 2047 characters.
// The table is built once and never changes, so lookups from several threads
// need no lock.

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace halvora {

class IniFile {
public:
    static constexpr size_t kMaxValueLength = 2047;

    static IniFile Parse(std::string_view content);
    // nullopt when the file cannot be read.
    static std::optional<IniFile> Load(const std::string& path);

    std::optional<std::string> Value(std::string_view section, std::string_view key) const;

private:
    // Upper-cased section name -> upper-cased key -> value.
    std::map<std::string, std::map<std::string, std::string>> sections_;
};

}  // namespace halvora
