#pragma once
// The runtime from start to end: computer name, program folder, language
// file, command line, backup day, wait, the backup run, and the power-off
// request after a run that ended by itself.

#include <string>
#include <vector>

#include "common/core/clock.h"
#include "common/core/platform.h"
#include "runtime/core/run_params.h"

namespace halvora {

struct RunLaunch;
class TerminationSignals;

struct RuntimeEnvironment {
    Platform& platform;
    const Clock& clock;
};

// Everything after the application object exists, launch included. Returns
// the exit status.
ExitStatus RunRuntime(const std::vector<std::string>& args, RuntimeEnvironment env);

// The window's part of a run launched before the window existed: the boxes
// of a refusal, the help page, the backup window, the power-off request.
ExitStatus FinishRuntime(RunLaunch& launch, Platform& platform, TerminationSignals& termination);

}  // namespace halvora
