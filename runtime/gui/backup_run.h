#pragma once
// The backup run proper, in its window: settings, script, flag check, copy,
// and the results.

#include <string>

#include "run_params.h"

namespace halvora {

struct RuntimeEnvironment;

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
// and Interrupted as the run ended.
BackupResult RunBackup(const RuntimeIdentity& identity, TRunParams& params, RuntimeEnvironment env);

}  // namespace halvora
