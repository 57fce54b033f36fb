/*
 * Folds, trims, compares, escapes and parses byte strings without consulting the locale, so the
 * same bytes give the same result under any language setting. The case functions share UpperChar,
 * the trims share IsBlank, and both integer parsers go through ParseWhole. No state is kept.
 */
#include "common/core/ascii.h"

#include <charconv>

namespace halvora {

namespace {
char UpperChar(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
// Carriage returns and line feeds are not blanks, so the trims leave them in place.
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

template <typename T>
bool ParseWhole(std::string_view text, T& value) {
    if (text.empty()) return false;
    // std::from_chars accepts a minus but no plus, so one plus is taken off by hand; a plus alone
    // then fails as empty.
    if (text.front() == '+') text.remove_prefix(1);
    if (text.empty() || text.front() == '+') return false;
    T parsed{};
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, parsed, 10);
    // The end check refuses trailing text such as 12x. The caller's value is written only on
    // success and otherwise keeps what it held.
    if (ec != std::errc() || ptr != end) return false;
    value = parsed;
    return true;
}
}  // namespace

std::string UpperCase(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = UpperChar(c);
    return out;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (UpperChar(a[i]) != UpperChar(b[i])) return false;
    }
    return true;
}

std::string Trim(std::string_view text) {
    size_t first = 0;
    while (first < text.size() && IsBlank(text[first])) ++first;
    // Stopping at first makes a text of blanks alone come out empty.
    size_t last = text.size();
    while (last > first && IsBlank(text[last - 1])) --last;
    return std::string(text.substr(first, last - first));
}

std::string TrimRight(std::string_view text) {
    size_t last = text.size();
    while (last > 0 && IsBlank(text[last - 1])) --last;
    return std::string(text.substr(0, last));
}

std::string EscapeControls(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        // Where char is signed, a byte such as 0xE9 would be negative, pass for a control
        // character and index kHex out of range. As unsigned, 0x1B splits into 1 and 11 and is
        // written \x1b.
        unsigned char byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7F) {
            out += c;
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else {
            out += "\\x";
            out += kHex[byte >> 4];
            out += kHex[byte & 0xF];
        }
    }
    return out;
}

bool Contains(std::string_view haystack, std::string_view needle) {
    return haystack.find(needle) != std::string_view::npos;
}

bool StartsWith(std::string_view text, std::string_view prefix) { return text.starts_with(prefix); }
bool EndsWith(std::string_view text, std::string_view suffix) { return text.ends_with(suffix); }

// The type of value sets the range: with a 32-bit int, 2147483648 fails here and passes in
// ParseInt64.
bool ParseInt32(std::string_view text, int& value) { return ParseWhole(text, value); }
bool ParseInt64(std::string_view text, long long& value) { return ParseWhole(text, value); }

}  // namespace halvora
