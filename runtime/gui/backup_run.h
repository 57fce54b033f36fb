#pragma once
// The backup run proper, in its window: settings, script, flag check, copy,
// and the results.

#include <string>

#include "runtime/core/run_params.h"

namespace halvora {

struct RuntimeEnvironment;
class TerminationSignals;

struct RuntimeIdentity {
    std::string ComputerName;
    std::string ExeDir;  // ends in "/"
};

struct BackupResult {
    ExitStatus Status = ExitStatus::Refused;
    // The run ended by itself and /BACKUP_SHUTDOWN was given.
    bool PowerOffAllowed = false;
};

// Runs the backup of params.ScriptPath; sets params.Finished, UserStopped
// and Interrupted as the run ended. A signal reported by termination ends the
// run. When the copy thread hangs in a call that never returns, the process
// ends here with exit status 2.
BackupResult RunBackup(const RuntimeIdentity& identity, TRunParams& params, RuntimeEnvironment env,
                       TerminationSignals& termination);

}  // namespace halvora
