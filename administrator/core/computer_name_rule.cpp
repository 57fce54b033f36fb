/*
 * Judges typed workstation names and returns the first problem found, or nullopt.
 * CheckComputerNameField cuts a field at semicolons and hands each trimmed entry to
 * CheckComputerName, which decodes it so that the length limit counts characters and not bytes.
 * The network name test has to come first, because its dot would otherwise be reported as a
 * forbidden character.
 */
#include "administrator/core/computer_name_rule.h"

#include <cstdio>

#include "common/core/ascii.h"
#include "common/core/name_compare.h"

namespace halvora {

namespace {
constexpr std::u32string_view kForbidden = U" .\"\\/:*?<>|;=";

bool Forbidden(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c < 0xA0) || IsNameSpace(c) ||
           kForbidden.find(c) != std::u32string_view::npos;
}

std::string Shown(char32_t c) {
    // The blank is included here, unlike in the range test of Forbidden, so it is shown as
    // "U+0020" and not as an empty-looking pair of quotes.
    const bool invisible = c <= 0x20 || (c >= 0x7F && c < 0xA0) || IsNameSpace(c);
    if (invisible) {
        // "U+", up to eight hex digits and the closing NUL take at most 11 bytes.
        char code[12];
        std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
        return code;
    }
    return "\"" + CharacterAsUtf8(c) + "\"";
}

std::optional<char32_t> FirstForbidden(const std::u32string& name) {
    for (char32_t c : name) {
        if (Forbidden(c)) return c;
    }
    return std::nullopt;
}
}  // namespace

std::optional<ComputerNameProblem> CheckComputerName(std::string_view name) {
    const std::u32string characters = DecodeNameText(name);
    ComputerNameProblem problem;
    problem.Name = std::string(name);
    const size_t dot = characters.find(U'.');
    // A leading dot leaves no computer name to suggest, so ".lan" goes on to the forbidden
    // character test.
    if (dot != std::u32string::npos && dot > 0) {
        const std::u32string first = characters.substr(0, dot);
        // Only the part before the first dot is judged. If that part is itself unusable, no hint
        // is given and the tests below name the problem.
        if (!FirstForbidden(first) && first.size() <= kMaxComputerNameLength) {
            problem.Kind = ComputerNameProblemKind::NetworkName;
            for (char32_t c : first) problem.Hint += CharacterAsUtf8(UpperCaseCharacter(c));
            return problem;
        }
    }
    if (std::optional<char32_t> bad = FirstForbidden(characters)) {
        problem.Kind = ComputerNameProblemKind::ForbiddenCharacter;
        problem.Character = Shown(*bad);
        return problem;
    }
    // Reached only without forbidden characters, so a name with both faults is reported for its
    // character.
    if (characters.size() > kMaxComputerNameLength) {
        problem.Kind = ComputerNameProblemKind::TooLong;
        return problem;
    }
    return std::nullopt;
}

std::optional<ComputerNameProblem> CheckComputerNameField(std::string_view field) {
    size_t start = 0;
    // For "PC01;PC02" start takes the values 0, 5 and 10; 10 is past the size of 9 and ends the
    // loop.
    while (start <= field.size()) {
        size_t end = field.find(';', start);
        if (end == std::string_view::npos) end = field.size();
        const std::string entry = Trim(field.substr(start, end - start));
        if (!entry.empty()) {
            if (std::optional<ComputerNameProblem> problem = CheckComputerName(entry)) {
                return problem;
            }
        }
        start = end + 1;
    }
    return std::nullopt;
}

}  // namespace halvora
