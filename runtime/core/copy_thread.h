#pragma once
// The copy thread: runs the jobs one after the other. Per job it measures the
// source tree (browse), copies what is new or changed (copy), and for /SYNC
// jobs deletes from the destination what the source no longer holds
// (synchronise). Errors are recorded and never end the run.

#include <cstdint>
#include <string>
#include <thread>

#include "backup_run_state.h"
#include "copy_observer.h"
#include "job_log.h"
#include "run_gate.h"

namespace halvora {

class TMyThreadCopy {
public:
    TMyThreadCopy(BackupRunState& run, JobLog& log, CopyObserver& observer, RunGate& gate);
    ~TMyThreadCopy();  // joins

    // Starts Execute on its own thread.
    void Start();
    // Waits for the thread to end (after the last job or after a stop).
    void Join();

    // The job loop; public so tests can run it on their own thread.
    void Execute();

    // ... WalkFolder, CanReadFile, CopyIfChanged, CopyOneFile, SyncFile,
    // ShowProgress: see the implementation.

private:
    BackupRunState& run_;
    JobLog& log_;
    CopyObserver& observer_;
    RunGate& gate_;
    std::thread thread_;
};

// Deletes a file, or a folder with its whole content, never following a
// symbolic link (a link is removed, not what it points to). True on success.
bool ShellDelete(const std::string& path);

}  // namespace halvora
