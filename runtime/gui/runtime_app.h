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

struct RuntimeEnvironment {
    Platform& platform;
    const Clock& clock;
};

// Everything after the application object exists. Returns the exit status.
ExitStatus RunRuntime(const std::vector<std::string>& args, RuntimeEnvironment env);

}  // namespace halvora
