#pragma once
// Everything one backup run shares between the copy thread and the window:
// what was loaded before the run (settings, jobs, buffer) and what the run
// produces (errors, counters, the current job and phase).
//
// The copy thread writes the run results; the window reads or flushes them
// only while the thread is halted at the gate or has finished.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "common/core/clock.h"
#include "runtime/core/error_entry.h"
#include "runtime/core/job.h"
#include "runtime/core/run_params.h"
#include "runtime/core/script_loader.h"
#include "runtime/core/settings.h"

namespace halvora {

struct BackupRunState {
    BackupRunState(TRunParams& params, const Clock& clock) : RunParams(params), clock(clock) {}

    // Loaded before the run.
    std::string ComputerName;
    std::string ExeDir;  // ends in "/"
    TRunParams& RunParams;
    const Clock& clock;
    TSettings Settings;
    CycleFolderNames CycleFolders;
    std::vector<TJob> Jobs;  // job n is Jobs[n - 1]
    CopyBuffer Buffer;

    // Produced by the run.
    std::vector<TErrorEntry> ErrorList;
    std::uint64_t CopiedBytes = 0;
    std::uint64_t CopiedFiles = 0;
    int CurrentJob = 1;
    std::atomic<int> Phase{1};

    int JobCount() const { return static_cast<int>(Jobs.size()); }
    TJob& Job(int n) { return Jobs[static_cast<size_t>(n - 1)]; }
    TJob& CurrentJobRef() { return Job(CurrentJob); }
};

}  // namespace halvora
