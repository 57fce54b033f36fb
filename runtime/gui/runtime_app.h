#pragma once
// The window library's part of the runtime: what the launch left behind is
// shown (a refusal's box, the help page, the backup window), and the computer
// is powered off after a run that ended by itself.

#include "common/core/platform.h"
#include "runtime/core/run_params.h"

namespace halvora {

struct RunLaunch;
class TerminationSignals;

// The window's part of a run launched before the window existed: the boxes
// of a refusal, the help page, the backup window, the power-off request.
ExitStatus FinishRuntime(RunLaunch& launch, Platform& platform, TerminationSignals& termination);

}  // namespace halvora
