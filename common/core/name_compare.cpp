#include "common/core/name_compare.h"

#include <locale.h>
#include <wctype.h>

namespace halvora {

namespace {
// Windows-1252's bytes 0x80 to 0x9F; 0 where the code page leaves the byte
// unused (kept as the C1 control of the same number).
constexpr char32_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// One UTF-8 sequence at text[at]; false when it is not a valid one (overlong
// forms, surrogates and values past U+10FFFF included).
bool DecodeUtf8At(std::string_view text, size_t& at, char32_t& out) {
    auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    size_t extra = 0;
    if (lead >= 0x80) {
        if ((lead & 0xE0) == 0xC0) {
            extra = 1;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3;
        } else {
            return false;
        }
    }
    char32_t c = extra == 0 ? lead : static_cast<char32_t>(lead & (0x3F >> extra));
    for (size_t i = 1; i <= extra; ++i) {
        if (at + i >= text.size() || (byte(at + i) & 0xC0) != 0x80) return false;
        c = (c << 6) | (byte(at + i) & 0x3Fu);
    }
    constexpr char32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
    if (c < kSmallest[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    at += extra + 1;
    out = c;
    return true;
}

bool IsValidUtf8(std::string_view text) {
    char32_t c = 0;
    for (size_t at = 0; at < text.size();) {
        if (!DecodeUtf8At(text, at, c)) return false;
    }
    return true;
}

// The C library's Unicode case table, from a locale every glibc carries;
// null when it is not there, and then the Latin letters are folded by hand.
locale_t UnicodeLocale() {
    static const locale_t locale =
        ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    return locale;
}
}  // namespace

std::u32string DecodeNameText(std::string_view text) {
    std::u32string out;
    if (IsValidUtf8(text)) {
        char32_t c = 0;
        for (size_t at = 0; at < text.size();) {
            DecodeUtf8At(text, at, c);
            out += c;
        }
        return out;
    }
    for (char byte : text) {
        unsigned char b = static_cast<unsigned char>(byte);
        char32_t high = b >= 0x80 && b < 0xA0 ? kCp1252High[b - 0x80] : 0;
        out += high != 0 ? high : static_cast<char32_t>(b);
    }
    return out;
}

char32_t UpperCaseCharacter(char32_t c) {
    if (c < 0x80) return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
    if (locale_t locale = UnicodeLocale()) {
        return static_cast<char32_t>(::towupper_l(static_cast<wint_t>(c), locale));
    }
    if ((c >= 0xE0 && c <= 0xFE && c != 0xF7)) return c - 0x20;
    if (c == 0xFF) return 0x178;
    if (c >= 0x100 && c <= 0x17F && c != 0x130 && c != 0x131 && c != 0x138 && c != 0x149) {
        // Latin Extended-A pairs its letters upper, lower, except in the
        // stretch from U+0139 to U+0148 and from U+0179 on, where the
        // pairs start one later.
        bool oddPairs = (c >= 0x139 && c <= 0x148) || c >= 0x179;
        if ((c % 2 == 1) != oddPairs) return c - 1;
    }
    return c;
}

char32_t LowerCaseCharacter(char32_t c) {
    if (c < 0x80) return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
    if (locale_t locale = UnicodeLocale()) {
        return static_cast<char32_t>(::towlower_l(static_cast<wint_t>(c), locale));
    }
    if ((c >= 0xC0 && c <= 0xDE && c != 0xD7)) return c + 0x20;
    if (c == 0x178) return 0xFF;
    if (c >= 0x100 && c <= 0x17F && c != 0x130 && c != 0x131 && c != 0x138 && c != 0x149) {
        bool oddPairs = (c >= 0x139 && c <= 0x148) || c >= 0x179;
        if ((c % 2 == 0) != oddPairs) return c + 1;
    }
    return c;
}

bool IsNameSpace(char32_t c) {
    return c == U' ' || c == U'\t' || c == 0xA0 || c == 0x2007 || c == 0x202F || c == 0xFEFF ||
           c == 0x3000 || (c >= 0x2000 && c <= 0x200B);
}

std::u32string ComparableName(std::string_view text) {
    std::u32string name;
    for (char32_t c : DecodeNameText(text)) {
        if (c != U'"') name += UpperCaseCharacter(c);
    }
    size_t first = 0, end = name.size();
    while (first < end && IsNameSpace(name[first])) ++first;
    while (end > first && IsNameSpace(name[end - 1])) --end;
    return name.substr(first, end - first);
}

bool SameComputerName(std::string_view a, std::string_view b) {
    return ComparableName(a) == ComparableName(b);
}

size_t NameLength(std::string_view text) { return DecodeNameText(text).size(); }

std::string CharacterAsUtf8(char32_t c) {
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

}  // namespace halvora
