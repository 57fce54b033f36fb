#pragma once
// What the start button hands to the platform: the runtime, its argument
// vector and its working folder. Paths are kept whole at any length.

#include <optional>
#include <string>
#include <vector>

namespace halvora {

struct LaunchCommand {
    std::string Program;
    std::vector<std::string> Arguments;
    std::string WorkingFolder;

    bool operator==(const LaunchCommand&) const = default;
};

// The scripts folder with one trailing "/" and the script's real file name.
std::string ScriptPathFor(const std::string& scriptsFolder, const std::string& fileName);

// {"/BACKUP_SHUTDOWN" or "/BACKUP", script, "/DAY:ALL"[, "/CYCLE"]}, run in the
// runtime's folder. Relative paths are made absolute against our working
// folder first: the runtime runs in another folder and must get the very
// files that were checked here. When that cannot be done (our working folder
// was deleted or is no longer reachable) there is no command, and
// *unresolved, when given, names the path: a relative path passed on would
// start another program or script than the one checked.
std::optional<LaunchCommand> BuildLaunchCommand(const std::string& runtimePath,
                                                const std::string& scriptPath, bool shutdown,
                                                bool cycle, std::string* unresolved = nullptr);

// A regular file (a link to one counts).
bool ScriptFileExists(const std::string& path);
// A regular file that we may execute.
bool IsRunnableProgram(const std::string& path);

}  // namespace halvora
