#pragma once
// Computer names as they are compared: as characters, not bytes. A text that
// is valid UTF-8 is read as UTF-8 (what a Linux desktop types and writes);
// any other text as Windows-1252 (what a Windows editor writes). Letters of
// every alphabet compare without regard to case (pc07é equals PC07É), the
// double quotes that people put around names are no part of them, and blanks,
// tabs and no-break spaces around a name do not count. So a deny list names
// the computer however its name was typed, in whichever encoding the file was
// saved.

#include <string>
#include <string_view>

namespace halvora {

// The characters of a text: UTF-8 when the whole text is valid UTF-8, else
// Windows-1252 (its five unused bytes kept as the C1 controls they stand on).
std::u32string DecodeNameText(std::string_view text);

// The form two names are compared in: decoded, double quotes dropped,
// surrounding white and no-break spaces trimmed, every letter upper-cased.
std::u32string ComparableName(std::string_view text);

// Whether two names are the same computer by the rule above.
bool SameComputerName(std::string_view a, std::string_view b);

// Upper case of one character by the Unicode rules (simple mappings).
char32_t UpperCaseCharacter(char32_t c);
// Lower case of one character by the Unicode rules (simple mappings).
char32_t LowerCaseCharacter(char32_t c);

// Whether the character is a blank, a tab or a no-break space of some kind.
bool IsNameSpace(char32_t c);

// The character count of a text read by DecodeNameText.
size_t NameLength(std::string_view text);

// The text of one character in UTF-8, for messages.
std::string CharacterAsUtf8(char32_t c);

}  // namespace halvora
