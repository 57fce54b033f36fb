/*
 * Turns UTF-8 text into the bytes of a Windows code page and works out which code page to use.
 * CodePageNumber cleans up the configured number, OemCodePageOf derives the console's number from
 * an ANSI one, and ToCodePage runs iconv for whichever number it is given. Conversion is all or
 * nothing: a failure gives no partial bytes, only the character where it stopped.
 */
#include "administrator/core/code_page.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <utility>

#include "common/core/ascii.h"
#include "common/core/name_compare.h"

namespace halvora {

namespace {
// iconv_open reports failure as -1 cast to its handle type, not as null.
const iconv_t kNoConverter = reinterpret_cast<iconv_t>(static_cast<std::intptr_t>(-1));

// The character at the start of rest, as UTF-8, for the message.
std::string FirstCharacter(std::string_view rest) {
    // A UTF-8 character takes at most four bytes, so this slice holds the first one whole; the
    // rest of it is ignored.
    std::u32string characters = DecodeNameText(rest.substr(0, rest.size() < 4 ? rest.size() : 4));
    if (characters.empty()) return {};
    return CharacterAsUtf8(characters.front());
}
}  // namespace

std::string OemCodePageOf(std::string_view ansiNumber) {
    static constexpr std::pair<std::string_view, std::string_view> kPairs[] = {
        {"1250", "852"}, {"1251", "866"}, {"1252", "850"}, {"1253", "737"},
        {"1254", "857"}, {"1255", "862"}, {"1256", "720"}, {"1257", "775"},
    };
    for (const auto& [ansi, oem] : kPairs) {
        if (ansi == ansiNumber) return std::string(oem);
    }
    return std::string(ansiNumber);
}

std::string CodePageNumber(std::string_view setting) {
    const std::string trimmed = Trim(setting);
    int number = 0;
    if (ParseInt32(trimmed, number) && number >= 1 && number <= 65535) {
        // Printing the parsed number instead of the text gives one spelling, which the exact
        // comparison in OemCodePageOf needs.
        return std::to_string(number);
    }
    return std::string(kDefaultCodePage);
}

CodePageResult ToCodePage(std::string_view utf8, std::string_view number) {
    CodePageResult result;
    const std::string target = "CP" + std::string(number);
    iconv_t converter = ::iconv_open(target.c_str(), "UTF-8");
    if (converter == kNoConverter) {
        result.Unmappable = FirstCharacter(utf8);
        return result;
    }
    std::string input(utf8);
    // Four output bytes for each input byte plus 16 spare: three bytes of input get 28 of output.
    std::string output(input.size() * 4 + 16, '\0');
    char* in = input.data();
    size_t inLeft = input.size();
    char* out = output.data();
    size_t outLeft = output.size();
    const size_t converted = ::iconv(converter, &in, &inLeft, &out, &outLeft);
    // The second call, with no input, flushes what the converter still holds; it is skipped when
    // the first call failed.
    const bool whole =
        converted != static_cast<size_t>(-1) &&
        ::iconv(converter, nullptr, nullptr, &out, &outLeft) != static_cast<size_t>(-1);
    ::iconv_close(converter);
    if (!whole || inLeft != 0) {
        // iconv stops at the start of the sequence it cannot convert. For "aЖ" into 1252, two of
        // three bytes are left, so the offset is 1.
        const size_t at = input.size() - inLeft;
        result.Unmappable = FirstCharacter(std::string_view(input).substr(at));
        return result;
    }
    output.resize(output.size() - outLeft);
    result.Bytes = std::move(output);
    return result;
}

}  // namespace halvora
