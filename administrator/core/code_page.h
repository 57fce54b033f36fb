#pragma once
// The 8-bit code pages that Windows workstations read the logon launcher
// files in. Our windows hand us UTF-8; the files must carry the
// workstation's bytes, or cmd and regedit turn "Büro" into "B├╝ro" and
// "BÃ¼ro" and the runtime is handed a path that does not exist. regedit
// reads a REGEDIT4 file in the system's ANSI code page (1252 in Western
// Europe); cmd reads a batch file in the console's OEM code page, the one
// Windows pairs with it (850 for 1252).

#include <optional>
#include <string>
#include <string_view>

namespace halvora {

// The office's usual code page, when the language file names none.
inline constexpr std::string_view kDefaultCodePage = "1252";

// A code page number as the language file gives it ("1250", " 1252 "); the
// default when the text is no number from 1 to 65535 (a missing key).
std::string CodePageNumber(std::string_view setting);

// The OEM code page Windows pairs with an ANSI one (1250 gives 852, 1252
// gives 850); a code page without a pair is its own.
std::string OemCodePageOf(std::string_view ansiNumber);

struct CodePageResult {
    std::optional<std::string> Bytes;  // the text in the code page
    std::string Unmappable;            // else the first character it cannot hold (UTF-8)
};

// The UTF-8 text in Windows code page number (1250 ... 1258, 874, 437, 850,
// ...). A character the code page cannot hold, a text that is not UTF-8, or
// a code page this system cannot convert to gives no bytes.
CodePageResult ToCodePage(std::string_view utf8, std::string_view number);

}  // namespace halvora
