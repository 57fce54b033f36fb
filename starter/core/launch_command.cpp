/*
 * Builds the command that starts the runtime and tests the files involved. The form joins folder
 * and file name, checks the script, builds the command, then tests command.Program, so the path
 * tested is the absolute one that gets started.
 */
#include "starter/core/launch_command.h"

#include <unistd.h>

#include <filesystem>

namespace halvora {

namespace {
// Needs no existing file: a relative path is only joined to the working folder, and ec reports
// when that folder cannot be determined.
std::optional<std::string> Absolute(const std::string& path) {
    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    if (ec || !absolute.is_absolute()) return std::nullopt;
    return absolute.string();
}
}  // namespace

std::string ScriptPathFor(const std::string& scriptsFolder, const std::string& fileName) {
    std::string path = scriptsFolder;
    if (path.empty() || path.back() != '/') path += '/';
    return path + fileName;
}

std::optional<LaunchCommand> BuildLaunchCommand(const std::string& runtimePath,
                                                const std::string& scriptPath, bool shutdown,
                                                bool cycle, std::string* unresolved) {
    std::optional<std::string> program = Absolute(runtimePath);
    std::optional<std::string> script = Absolute(scriptPath);
    if (!program || !script) {
        // When both paths fail, the runtime's is the one reported.
        if (unresolved != nullptr) *unresolved = program ? scriptPath : runtimePath;
        return std::nullopt;
    }
    LaunchCommand command;
    command.Program = *program;
    command.Arguments = {shutdown ? "/BACKUP_SHUTDOWN" : "/BACKUP", *script, "/DAY:ALL"};
    if (cycle) command.Arguments.push_back("/CYCLE");
    // Taken from the absolute program path, so it is absolute as well.
    command.WorkingFolder = std::filesystem::path(command.Program).parent_path().string();
    return command;
}

bool ScriptFileExists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

bool IsRunnableProgram(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace halvora
