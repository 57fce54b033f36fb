#pragma once
// The backup run proper, in its window: the run that was launched is shown
// until it has closed, and its results are handed back.

#include "runtime/core/run_params.h"

namespace halvora {

class Platform;
class TerminationSignals;
struct RunLaunch;

struct BackupResult {
    ExitStatus Status = ExitStatus::Refused;
    // The run ended by itself and /BACKUP_SHUTDOWN was given.
    bool PowerOffAllowed = false;
};

// Shows the backup window of a launched run (RunLaunch::Kind::Backup): its
// refusal, or the running copy until the run is closed. A signal reported by
// termination ends the run. When the copy thread hangs in a call that never
// returns, the process ends here with exit status 2.
BackupResult RunBackup(RunLaunch& launch, Platform& platform, TerminationSignals& termination);

}  // namespace halvora
