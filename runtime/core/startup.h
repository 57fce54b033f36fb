#pragma once
// What the runtime does between reading its arguments and opening the backup
// window: show the help page, refuse to start, end quietly on a day without a
// backup, or go on (after an optional wait).

#include <string>
#include <vector>

#include "common/core/clock.h"
#include "runtime/core/run_params.h"

namespace halvora {

struct StartupDecision {
    enum class Action { ShowHelp, Refuse, NotBackupDay, Run } action = Action::Run;
    std::string message;  // the text to show when the start is refused
};

// Resets params, parses the arguments and checks the script and the day. No
// arguments before the first empty one: the help page.
StartupDecision DecideStartup(const std::vector<std::string>& args, const std::string& computerName,
                              const Clock& clock, TRunParams& params);

// The page opened when the runtime is started without arguments.
std::string HelpPagePath(const std::string& exeDir);

}  // namespace halvora
