#pragma once
// Texts of the Administrator: every caption and message of its windows comes
// from section ADMINISTRATOR of Language.ini. Lookups go through AdminText,
// which also notes the key, so a test can prove that every key a window reads
// is delivered.

#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace halvora::admin {

inline constexpr std::string_view kAdminSection = "ADMINISTRATOR";

// LangText("ADMINISTRATOR", key).
std::string AdminText(std::string_view key);

// Every key asked of AdminText since the last ForgetKeysLookedUp (tests).
std::set<std::string> KeysLookedUp();
void ForgetKeysLookedUp();

// The keys of a window that are not in section ADMINISTRATOR of the given
// Language.ini bytes, or whose value there is empty.
std::vector<std::string> KeysMissingFrom(const std::string& languageIni,
                                         const std::vector<std::string>& keys);

// The path of a help page: the program folder, a separator unless it already
// ends with one, "HELP/" and the page ("index.htm").
std::string HelpPagePath(const std::string& programFolder, std::string_view page);

}  // namespace halvora::admin
