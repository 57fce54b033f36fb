/*
 * Vets the two typed paths before a launcher is written and returns the first obstacle found, or
 * nullopt. An autostart entry gets a single test, for a percent sign in the runtime path. The
 * other kinds pass three stages in order: forbidden characters in either path, the form of the
 * runtime path, then a trial conversion of both paths to the code page of the file.
 */
#include "administrator/core/launcher_check.h"

#include <cstdio>

#include "administrator/core/code_page.h"
#include "common/core/name_compare.h"

namespace halvora::admin {

namespace {
// Control characters have no glyph, so they come back as a number padded to four hex digits: a tab
// gives U+0009.
std::string Shown(char32_t c) {
    if (c < 0x20 || (c >= 0x7F && c < 0xA0)) {
        char code[12];
        std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
        return code;
    }
    return "\"" + CharacterAsUtf8(c) + "\"";
}

std::optional<LauncherProblem> ForbiddenIn(const std::string& path) {
    for (char32_t c : DecodeNameText(path)) {
        if (c == U'"' || c < 0x20 || (c >= 0x7F && c < 0xA0)) {
            return LauncherProblem{LauncherProblemKind::ForbiddenCharacter, path, Shown(c)};
        }
    }
    return std::nullopt;
}
}  // namespace

std::string LauncherCodePage(LauncherKind kind, std::string_view ansiCodePage) {
    return kind == LauncherKind::Batch ? OemCodePageOf(ansiCodePage) : std::string(ansiCodePage);
}

bool IsWindowsPath(std::string_view path) {
    const bool drive = path.size() >= 3 &&
                       ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) &&
                       path[1] == ':' && path[2] == '\\';
    return drive || (path.size() >= 3 && path[0] == '\\' && path[1] == '\\' && path[2] != '\\');
}

std::optional<LauncherProblem> CheckLauncherPaths(LauncherKind kind, const LauncherChoices& choices,
                                                  std::string_view codePage) {
    if (kind == LauncherKind::Autostart) {
        if (choices.RuntimePath.find('%') != std::string::npos) {
            return LauncherProblem{LauncherProblemKind::PercentInProgramPath, choices.RuntimePath,
                                   "\"%\""};
        }
        return std::nullopt;
    }
    for (const std::string* path : {&choices.RuntimePath, &choices.ScriptPath}) {
        if (std::optional<LauncherProblem> problem = ForbiddenIn(*path)) return problem;
    }
    if (!IsWindowsPath(choices.RuntimePath)) {
        return LauncherProblem{LauncherProblemKind::NotAWindowsPath, choices.RuntimePath, ""};
    }
    for (const std::string* path : {&choices.RuntimePath, &choices.ScriptPath}) {
        // codePage is the ANSI page. A batch file is tried against the paired OEM page, so a
        // character found only in the ANSI one is refused here.
        CodePageResult converted = ToCodePage(*path, LauncherCodePage(kind, codePage));
        if (!converted.Bytes) {
            return LauncherProblem{LauncherProblemKind::NotInCodePage, *path,
                                   "\"" + converted.Unmappable + "\""};
        }
    }
    return std::nullopt;
}

}  // namespace halvora::admin
