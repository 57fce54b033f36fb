#include "runtime/core/window_rules.h"

#include <filesystem>
#include <string_view>

#include "common/core/name_compare.h"

namespace halvora {

namespace {

// The character of the well-formed UTF-8 sequence at text[at] and its
// length, or length 0 where the bytes there are not one (a stray byte of
// another encoding, an overlong form, a surrogate, a cut sequence).
struct Utf8Character {
    char32_t value = 0;
    size_t length = 0;
};

Utf8Character Utf8At(std::string_view text, size_t at) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[at + i]); };
    const unsigned char lead = byte(0);
    size_t length = 0;
    char32_t value = 0;
    char32_t least = 0;
    if (lead < 0x80) return {lead, 1};
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, value = lead & 0x1F, least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, value = lead & 0x0F, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, value = lead & 0x07, least = 0x10000;
    } else {
        return {};
    }
    if (at + length > text.size()) return {};
    for (size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return {};
        value = (value << 6) | (byte(i) & 0x3F);
    }
    if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return {};
    return {value, length};
}

// Lower case as the window shows names: characters of valid UTF-8 by the
// Unicode rules, every byte that is not part of one unchanged (it is shown
// as a placeholder character that has no case).
std::string LowerCaseName(std::string_view name) {
    std::string lowered;
    for (size_t at = 0; at < name.size();) {
        Utf8Character c = Utf8At(name, at);
        if (c.length == 0) {
            lowered += name[at++];
            continue;
        }
        lowered += CharacterAsUtf8(LowerCaseCharacter(c.value));
        at += c.length;
    }
    return lowered;
}

}  // namespace

bool RunStarted(RunState state) {
    return state != RunState::Created && state != RunState::Prepared && state != RunState::Refused;
}

bool ShowsJobCaption(RunState state) {
    return state == RunState::Running || state == RunState::StopPending ||
           state == RunState::StopQuestion;
}

bool ShowsProgress(RunState state) {
    return RunStarted(state) && state != RunState::Closing && state != RunState::Closed;
}

bool AnimationFollowsTheCopy(RunState state) { return state == RunState::Running; }

CloseBoxAnswer AnswerToCloseBox(RunState state, bool windowFinished) {
    if (windowFinished || !RunStarted(state)) return CloseBoxAnswer::Close;
    return CloseBoxAnswer::AskLikeStop;
}

std::string BackupWindowCaption(const std::string& scriptPath) {
    const std::string name = std::filesystem::path(scriptPath).filename().string();
    return "Halvora.lite (" + LowerCaseName(name) + ")";
}

}  // namespace halvora
