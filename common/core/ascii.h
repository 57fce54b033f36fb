#pragma once
// Byte-string helpers. Our files are 8-bit text that is never converted, so
// letter case is folded for ASCII letters only, as the classic upper-case
// routines of the original platform did.

#include <string>
#include <string_view>

#include "common/core/export.h"

namespace halvora {

std::string UpperCase(std::string_view text);
bool EqualsNoCase(std::string_view a, std::string_view b);
std::string Trim(std::string_view text);
std::string TrimRight(std::string_view text);
bool Contains(std::string_view haystack, std::string_view needle);
bool StartsWith(std::string_view text, std::string_view prefix);
bool EndsWith(std::string_view text, std::string_view suffix);

// Control characters (bytes below 0x20, and 0x7F) written as text: "\r",
// "\n", "\t" and "\xHH" for the others. A file name can hold any of them;
// written raw into a log line, stderr or a list they would start fake lines
// or drive a terminal. Every other byte stays as it is, backslashes too, so
// ordinary paths read the same.
HALVORA_EXPORT std::string EscapeControls(std::string_view text);

// Parses a whole decimal integer with an optional sign and nothing else
// (blanks included); false when the text is not one or is out of range.
bool ParseInt32(std::string_view text, int& value);
bool ParseInt64(std::string_view text, long long& value);

}  // namespace halvora
