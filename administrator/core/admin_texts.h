#pragma once
// Texts of the Administrator: every caption and message of its windows comes
// from section ADMINISTRATOR of Language.ini.

#include <string>
#include <string_view>

namespace halvora::admin {

inline constexpr std::string_view kAdminSection = "ADMINISTRATOR";

// LangText("ADMINISTRATOR", key).
std::string AdminText(std::string_view key);

// The path of a help page: the program folder, a separator unless it already
// ends with one, "HELP/" and the page ("index.htm").
std::string HelpPagePath(const std::string& programFolder, std::string_view page);

}  // namespace halvora::admin
