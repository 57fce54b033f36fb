#include "runtime/core/case_fold.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace halvora {

namespace {

// A range of capitals whose small letter lies `delta` code points further.
// With `alternating`, only every second code point from `first` is a
// capital, each followed by its small letter (the Latin Extended blocks).
struct FoldRange {
    char32_t first;
    char32_t last;
    int delta;
    bool alternating;
};

constexpr FoldRange kRanges[] = {
    {0x00C0, 0x00D6, 32, false},  // Latin-1: À..Ö
    {0x00D8, 0x00DE, 32, false},  // Ø..Þ
    {0x0100, 0x012F, 1, true},    // Latin Extended-A
    {0x0132, 0x0137, 1, true},     {0x0139, 0x0148, 1, true},   {0x014A, 0x0177, 1, true},
    {0x0179, 0x017E, 1, true},     {0x01CD, 0x01DC, 1, true},  // Latin Extended-B, pinyin vowels
    {0x01DE, 0x01EF, 1, true},     {0x01F8, 0x021F, 1, true},   {0x0222, 0x0233, 1, true},
    {0x0388, 0x038A, 37, false},                                 // Greek with tonos: Έ..Ί
    {0x038E, 0x038F, 63, false},                                 // Ύ Ώ
    {0x0391, 0x03A1, 32, false},                                 // Greek Α..Ρ
    {0x03A3, 0x03AB, 32, false},                                 // Σ..Ϋ
    {0x03D8, 0x03EF, 1, true},     {0x0400, 0x040F, 80, false},  // Cyrillic Ѐ..Џ
    {0x0410, 0x042F, 32, false},                                 // А..Я
    {0x0460, 0x0481, 1, true},     {0x048A, 0x04BF, 1, true},   {0x04C1, 0x04CE, 1, true},
    {0x04D0, 0x052F, 1, true},     {0x0531, 0x0556, 48, false},  // Armenian
    {0x10A0, 0x10C5, 7264, false},  // Georgian capitals to their small letters
    {0x1E00, 0x1E95, 1, true},      // Latin Extended Additional
    {0x1EA0, 0x1EFF, 1, true},     {0x2160, 0x216F, 16, false},  // Roman numerals
    {0x24B6, 0x24CF, 26, false},                                 // circled letters
    {0xFF21, 0xFF3A, 32, false},                                 // full-width A..Z
};

// Single letters whose folding follows no range.
constexpr std::pair<char32_t, char32_t> kSingles[] = {
    {0x00B5, 0x03BC},  // micro sign -> mu
    {0x0178, 0x00FF},  // Ÿ
    {0x017F, 0x0073},  // long s
    {0x0386, 0x03AC},  // Ά
    {0x038C, 0x03CC},  // Ό
    {0x03C2, 0x03C3},  // final sigma
    {0x1E9E, 0x00DF},  // capital sharp s
    {0x2126, 0x03C9},  // ohm sign
    {0x212A, 0x006B},  // kelvin sign
    {0x212B, 0x00E5},  // angstrom sign
};

char32_t FoldCodePoint(char32_t c) {
    if (c < 0x80) return c >= 'A' && c <= 'Z' ? c + 32 : c;
    for (const auto& [from, to] : kSingles) {
        if (c == from) return to;
    }
    for (const FoldRange& range : kRanges) {
        if (c < range.first || c > range.last) continue;
        if (range.alternating && (c - range.first) % 2 != 0) return c;
        return static_cast<char32_t>(static_cast<std::int32_t>(c) + range.delta);
    }
    return c;
}

// The code points of a valid UTF-8 text (shortest forms only, no
// surrogates), or nothing.
std::optional<std::vector<char32_t>> DecodeUtf8(std::string_view text) {
    std::vector<char32_t> out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        int length = 0;
        char32_t c = 0;
        if (lead < 0x80) {
            length = 1;
            c = lead;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            c = lead & 0x1Fu;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            c = lead & 0x0Fu;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            c = lead & 0x07u;
        } else {
            return std::nullopt;
        }
        if (i + static_cast<size_t>(length) > text.size()) return std::nullopt;
        for (int k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + static_cast<size_t>(k)]);
            if ((next & 0xC0u) != 0x80u) return std::nullopt;
            c = (c << 6) | (next & 0x3Fu);
        }
        const bool overlong = (length == 3 && c < 0x800) || (length == 4 && c < 0x10000);
        if (overlong || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
        out.push_back(c);
        i += static_cast<size_t>(length);
    }
    return out;
}

void AppendUtf8(std::string& out, char32_t c) {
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
}

}  // namespace

std::string FoldCase(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    bool ascii = true;
    for (char ch : name) {
        if (static_cast<unsigned char>(ch) >= 0x80) ascii = false;
    }
    std::optional<std::vector<char32_t>> points;
    if (!ascii) points = DecodeUtf8(name);
    if (!points) {
        for (char ch : name) out += ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch + 32) : ch;
        return out;
    }
    for (char32_t c : *points) AppendUtf8(out, FoldCodePoint(c));
    return out;
}

}  // namespace halvora
