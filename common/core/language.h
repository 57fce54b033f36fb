#pragma once
// Text lookup shared by all programs: every user-visible text comes from
// Language.ini in the program folder, by section and key. The file is read
// once into an unchanging table, so the window thread and the copy thread may
// look texts up at the same time.

#include <string>
#include <string_view>

#include "common/core/export.h"

namespace halvora {

inline constexpr std::string_view kLanguageFileName = "Language.ini";
inline constexpr std::string_view kMissingTextMark = "PARROR";

// Reads <programFolder>/Language.ini, and the site's settings.ini when the
// folder has one (common/core/site_settings.h). False when the folder is
// empty (never the working folder's files) or either file is missing or
// unreadable; the caller then shows "Language error!" and ends the program.
bool LoadLanguage(const std::string& programFolder);

// After a failed LoadLanguage: the file that could not be read.
const std::string& UnreadableLanguageFile();

// The value of Key in Section, or "PARROR: <Section> - <Key>".
HALVORA_EXPORT std::string LangText(std::string_view section, std::string_view key);

// A key of the settings block: its value in section STARTER of the file
// that holds the block (settings.ini when there is one, else Language.ini),
// or "PARROR: STARTER - <Key>". Texts of section STARTER stay LangText's.
std::string SettingText(std::string_view key);

// Releases the table; later lookups give the default text.
HALVORA_EXPORT void FreeLanguage();

// What a path holds where the computer's name belongs; every program that
// reads or writes such paths uses this one spelling (exact case).
inline constexpr std::string_view kComputerNamePlaceholder = "$COMPUTERNAME$";

// Every "$COMPUTERNAME$" (exact case) replaced by the computer name; the
// inserted name is never searched again.
std::string ReplaceComputerName(std::string_view text, std::string_view computerName);

inline constexpr std::string_view kLanguageErrorText = "Language error!";

}  // namespace halvora
