/*
 * Builds the lines of a batch file, a registry file or a desktop entry from the wizard's choices
 * and writes them out. WriteLauncherFile directs the work: the two Windows kinds are checked, get
 * one command string, are wrapped in their lines and converted to the file's code page. The
 * autostart kind takes an argument vector instead, with relative paths made absolute. Either way
 * the output is opened only once the lines are ready, so a refusal leaves an existing file as it
 * was.
 */
#include "administrator/core/launcher_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>

#include "administrator/core/code_page.h"
#include "administrator/core/desktop_entry.h"
#include "administrator/core/launcher_check.h"
#include "common/core/platform.h"
#include "common/core/text_file.h"
#include "common/core/write_all.h"

namespace halvora::admin {

namespace {
constexpr std::string_view kDesktopLineEnd = "\n";

std::string AbsoluteAgainst(const std::string& path, const std::string& folder) {
    // An empty path stays empty rather than turning into the folder itself.
    if (path.empty() || path[0] == '/') return path;
    std::error_code ec;
    std::filesystem::path base =
        folder.empty() ? std::filesystem::current_path(ec) : std::filesystem::path(folder);
    // The dots are folded by text alone, without following symbolic links: ../b/x against /home/a
    // gives /home/b/x.
    return (base / path).lexically_normal().string();
}
}  // namespace

std::string DefaultOutputName(LauncherKind kind) {
    switch (kind) {
        case LauncherKind::Batch:
            return "NetLogon.bat";
        case LauncherKind::Registry:
            return "Backup.reg";
        case LauncherKind::Autostart:
            return "halvora-backup.desktop";
    }
    return {};
}

std::vector<std::string> BatchFileLines(const std::string& command) {
    std::string start = "START ";
    if (!command.empty() && command.front() == '"') start += "\"\" ";
    for (char c : command) {
        start += c;
        if (c == '%') start += '%';
    }
    return {"@ECHO OFF", start, "EXIT"};
}

std::string EscapeForRegistry(const std::string& command) {
    std::string escaped;
    for (char c : command) {
        if (c == '\\' || c == '"') escaped += '\\';
        escaped += c;
    }
    return escaped;
}

std::vector<std::string> RegistryFileLines(const std::string& command) {
    // The tail of the value line is an escaped quote, which belongs to the stored value, and then
    // the bare quote that closes it: r /BACKUP is written as "Halvora.lite"="r /BACKUP\"".
    return {
        "REGEDIT4", " ", "[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run]",
        "\"" + std::string(kRegistryValueName) + "\"=\"" + EscapeForRegistry(command) + "\\\"\""};
}

bool AutostartRuntimeUsable(const std::string& runtimePath) {
    std::error_code ec;
    return !ShortPathName(runtimePath).empty() &&
           std::filesystem::is_regular_file(runtimePath, ec) &&
           runtimePath.find('%') == std::string::npos;
}

std::optional<std::vector<std::string>> AutostartArguments(const LauncherChoices& choices,
                                                           const std::string& workingFolder) {
    std::string runtime = AbsoluteAgainst(choices.RuntimePath, workingFolder);
    // Tested after the path is made absolute, so a percent sign in the working folder counts as
    // well.
    if (!AutostartRuntimeUsable(runtime)) return std::nullopt;
    LauncherChoices absolute = choices;
    // The caller's choices stay untouched; LaunchArguments reads the absolute script path from the
    // copy.
    absolute.ScriptPath = AbsoluteAgainst(choices.ScriptPath, workingFolder);
    std::vector<std::string> argv{runtime};
    for (std::string& argument : LaunchArguments(absolute)) argv.push_back(std::move(argument));
    return argv;
}

bool WriteLinesReplacing(const std::string& path, const std::vector<std::string>& lines,
                         std::string_view lineEnd) {
    if (path.empty()) return false;
    std::string content;
    for (const std::string& line : lines) {
        content += line;
        content += lineEnd;
    }
    // O_TRUNC drops the old content at once, so every step that can refuse the choices has to come
    // before this call.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    bool ok = WriteAll(fd, content);
    // Some file systems (network shares among them) report a failed write
    // only when the file is closed.
    if (::close(fd) != 0) ok = false;
    return ok;
}

bool WriteLauncherFile(LauncherKind kind, const LauncherChoices& choices,
                       const std::string& outputPath, const std::string& entryName,
                       std::string_view codePage) {
    switch (kind) {
        case LauncherKind::Batch:
        case LauncherKind::Registry: {
            if (CheckLauncherPaths(kind, choices, codePage)) return false;
            // The workstations' path, as typed: it need not exist here.
            const std::string command =
                LaunchCommandLine(RuntimeForCommandLine(choices.RuntimePath), choices);
            std::vector<std::string> lines =
                kind == LauncherKind::Batch ? BatchFileLines(command) : RegistryFileLines(command);
            const std::string fileCodePage = LauncherCodePage(kind, codePage);
            for (std::string& line : lines) {
                std::optional<std::string> bytes = ToCodePage(line, fileCodePage).Bytes;
                // One line that cannot be converted stops the whole file while nothing has been
                // opened yet.
                if (!bytes) return false;
                line = std::move(*bytes);
            }
            return WriteLinesReplacing(outputPath, lines, kLineEnd);
        }
        case LauncherKind::Autostart: {
            // The empty working folder makes relative paths resolve against this process's current
            // directory.
            std::optional<std::vector<std::string>> argv = AutostartArguments(choices, "");
            if (!argv) return false;
            std::optional<std::vector<std::string>> lines = AutostartEntryLines(*argv, entryName);
            return lines && WriteLinesReplacing(outputPath, *lines, kDesktopLineEnd);
        }
    }
    return false;
}

}  // namespace halvora::admin
