#pragma once
// The backup run proper: settings, script, flag check, copy, and the results.

#include <string>

#include "run_params.h"

namespace halvora {

struct RuntimeEnvironment;

struct RuntimeIdentity {
    std::string ComputerName;
    std::string ExeDir;  // ends in "/"
};

// Runs the backup of params.ScriptPath. Returns the exit status; sets
// params.Finished, UserStopped and Interrupted as the run ended.
ExitStatus RunBackup(const RuntimeIdentity& identity, TRunParams& params, RuntimeEnvironment env);

}  // namespace halvora
