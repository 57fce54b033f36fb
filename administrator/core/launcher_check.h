#pragma once
// What the logon launcher wizard refuses at step 2, before anything is
// written, so that no file it reports as written fails where it is read:
//  - a batch or registry file runs on Windows workstations, so the runtime
//    must be a Windows path (a drive letter, or \\server\share): cmd's START
//    takes "/tmp/..." for an option of its own, and CreateProcess finds no
//    such program;
//  - neither path may hold a double quote or a control character (no Windows
//    path does, and either would end the quoting or the line);
//  - every character must exist in the workstations' code page;
//  - an autostart entry's program may not lie in a folder whose path holds
//    "%": desktops refuse such an entry (GLib looks the program up before it
//    expands "%%"), so it would never start.

#include <optional>
#include <string>
#include <string_view>

#include "administrator/core/launcher_files.h"

namespace halvora::admin {

enum class LauncherProblemKind {
    NotAWindowsPath,      // Path is the runtime path
    ForbiddenCharacter,   // Character in Path
    NotInCodePage,        // Character in Path cannot be written in the code page
    PercentInProgramPath  // Path is the autostart entry's program
};

struct LauncherProblem {
    LauncherProblemKind Kind;
    std::string Path;       // the path as typed (UTF-8)
    std::string Character;  // shown: "x", or U+XXXX when invisible
};

// A drive letter and a colon followed by a backslash, or two backslashes.
bool IsWindowsPath(std::string_view path);

// The code page a launcher file of this kind is written in, for the
// workstations' ANSI code page: the paired OEM one for the batch file, which
// cmd reads in the console's code page; the ANSI one for the registry file.
std::string LauncherCodePage(LauncherKind kind, std::string_view ansiCodePage);

// The first problem of the two paths for a launcher of this kind; codePage is
// the workstations' ANSI code page (code_page.h).
std::optional<LauncherProblem> CheckLauncherPaths(LauncherKind kind, const LauncherChoices& choices,
                                                  std::string_view codePage);

}  // namespace halvora::admin
