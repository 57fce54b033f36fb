#pragma once
// The files of the logon launcher wizard: a logon batch file and a registry
// file for Windows workstations (CR LF, shared with Windows machines), and an
// XDG autostart entry for Linux desktops (LF, read only by Linux desktops,
// where a CR would become part of every value).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "administrator/core/logon_command.h"

namespace halvora::admin {

enum class LauncherKind { Batch, Registry, Autostart };

// The value name under the Run key: fixed, so that importing a second file
// replaces the first entry.
inline constexpr std::string_view kRegistryValueName = "Halvora.lite";

// "NetLogon.bat", "Backup.reg" or "halvora-backup.desktop".
std::string DefaultOutputName(LauncherKind kind);

// "@ECHO OFF", "START " + command, "EXIT". Every "%" of the command is
// doubled, or cmd would expand %USERNAME% or cut "100% sure" apart; a command
// that starts with a quoted program gets the empty window title "" first,
// as START takes its first quoted text for the title.
std::vector<std::string> BatchFileLines(const std::string& command);

// Backslashes doubled, double quotes preceded by a backslash.
std::string EscapeForRegistry(const std::string& command);

// "REGEDIT4", one blank, the Run key, and the value line. The stored value is
// the command plus one double quote, which the runtime's argument splitting
// drops again.
std::vector<std::string> RegistryFileLines(const std::string& command);

// The autostart entry's argument vector: the runtime path (which must name an
// existing file) and the script path made absolute against workingFolder, as
// the desktop starts the entry in another folder; then the same switches as
// the other kinds. Empty when the runtime names no file.
std::optional<std::vector<std::string>> AutostartArguments(const LauncherChoices& choices,
                                                           const std::string& workingFolder);

// Whether the runtime path can go into an autostart entry: an entry naming no
// program could never start.
bool AutostartRuntimeUsable(const std::string& runtimePath);

// Creates or truncates the file and writes each line with lineEnd. True only
// when every byte was written and the file closed without error.
bool WriteLinesReplacing(const std::string& path, const std::vector<std::string>& lines,
                         std::string_view lineEnd);

// Builds the file of the given kind from the choices and writes it to
// outputPath, replacing any file there. entryName is the autostart entry's
// Name (unused by the other kinds); the batch and registry files are written
// for workstations whose ANSI code page is codePage (launcher_check.h). Nothing is written for
// choices that launcher_check.h refuses.
bool WriteLauncherFile(LauncherKind kind, const LauncherChoices& choices,
                       const std::string& outputPath, const std::string& entryName,
                       std::string_view codePage = "1252");

}  // namespace halvora::admin
