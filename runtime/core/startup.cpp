/*
 * Judges the arguments in a fixed order (any at all, parse, buffer size, script, day), and the
 * first check that fails decides the outcome. params is left untouched when the help page is
 * chosen; after that it is reset and filled even if the start is then refused.
 */
#include "runtime/core/startup.h"

#include <filesystem>

#include "common/core/language.h"
#include "runtime/core/command_line.h"

namespace halvora {

StartupDecision DecideStartup(const std::vector<std::string>& args, const std::string& computerName,
                              const Clock& clock, TRunParams& params) {
    using Action = StartupDecision::Action;
    // The arguments end at the first empty one; when that is the first, there
    // are none, as when the program is started without any.
    if (args.empty() || args.front().empty()) return {Action::ShowHelp, {}};

    // Reset before parsing, which writes into the same params: a later reset would wipe what the
    // switches gave.
    params.ShutdownAfter = false;
    params.Finished = false;
    params.UserStopped = false;
    params.Interrupted = false;
    params.ScriptPath.clear();
    params.BufferSize = kDefaultBufferSize;
    params.WaitMs = 0;
    params.Days = "ALL";
    params.Cycle = false;

    if (std::optional<CommandLineError> error = ParseCommandLine(args, computerName, params)) {
        return {Action::Refuse, "'" + error->Value + "' is not a valid integer value for " +
                                    error->Switch + "; no backup was run."};
    }
    if (params.BufferSize < 1) {
        return {Action::Refuse, "/MEM:" + std::to_string(params.BufferSize) +
                                    " is not a usable copy buffer size (at least 1 byte); "
                                    "no backup was run."};
    }
    // With an error code the check does not throw; a path that cannot be examined counts as no
    // script.
    std::error_code ec;
    if (params.ScriptPath.empty() || !std::filesystem::is_regular_file(params.ScriptPath, ec)) {
        return {Action::Refuse, LangText("MAIN_FORM", "WARNING_4")};
    }
    // Checked last, so a bad argument or missing script is reported even on a day without a
    // backup.
    if (!IsBackupDay(params.Days, clock.Weekday())) return {Action::NotBackupDay, {}};
    return {Action::Run, {}};
}

// exeDir must end with a slash, as none is added here.
std::string HelpPagePath(const std::string& exeDir) { return exeDir + "HELP/Help.htm"; }

}  // namespace halvora
