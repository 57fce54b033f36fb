#pragma once
// One backup run from the loaded settings to the exit status, without a
// window: it loads the settings, the copy buffer and the script, checks the
// flag files, runs the copy thread, pauses and resumes it, asks and answers
// the Stop question, takes an interruption from outside and closes the run
// (pending log lines, end lines, totals, flags, the error list's data, the
// exit status and whether the computer may be powered off).
//
// Every move is a method called on one thread (the UI thread), and every
// move that must wait for the copy thread only asks it to halt: the thread
// goes on to its next safe point, and Poll() completes the move once it
// stands there or has finished. So no move blocks its caller for longer than
// writing the run's files takes, and the bound on a halt is kept by Poll().
//
// What the run's end looks like is decided only once the copy thread stands
// or has finished, from what it really did: a run whose thread passed its
// last safe point before an interruption arrived is a completed run, and
// the copy thread never sees an interruption while it still writes.

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/core/export.h"
#include "common/core/platform.h"
#include "runtime/core/backup_run_state.h"
#include "runtime/core/copy_observer.h"
#include "runtime/core/job_log.h"
#include "runtime/core/run_gate.h"
#include "runtime/core/run_params.h"
#include "runtime/core/run_view.h"
#include "runtime/core/script_loader.h"
#include "runtime/core/share_files.h"
#include "runtime/core/share_outages.h"
#include "runtime/core/totals_and_flags.h"

namespace halvora {

// What the copy thread is handed. The runtime runs TMyThreadCopy on it;
// tests may hand in a small engine of their own.
struct CopyWorkContext {
    BackupRunState& run;
    JobLog& log;
    CopyObserver& observer;
    RunGate& gate;
    // The pause between the last job and the close request.
    std::chrono::milliseconds finalPause;
};
using CopyWork = std::function<void(const CopyWorkContext&)>;

struct HALVORA_EXPORT RunOptions {
    // A window is shown on a screen: somebody may watch the full bars at the end.
    bool onScreen = true;
    // HALVORA_NONINTERACTIVE=1: nobody answers or closes a dialog.
    bool nonInteractive = false;
    // How long Stop and the close wait for the copy thread to reach a safe
    // point before they take it as stuck in a call that does not return.
    std::chrono::milliseconds haltBound{10000};
    // How long the close waits for the totals lock that another run (of this
    // or another workstation) holds. Short: a run that cannot add its
    // figures keeps them on this computer for the next run, so a longer wait
    // would only hold up the end of a session (and a shutdown) for nothing;
    // a healthy holder keeps the lock for well under a second.
    std::chrono::milliseconds totalsLockWait{5000};
    // Where the figures that could not be added wait (PendingCounts); empty:
    // nowhere, and such a run is not counted.
    std::string pendingFolder;
    // Set from a termination signal's handler: it ends the wait for the
    // totals lock at once, while the UI thread is held in that wait and
    // cannot hear of the signal otherwise. May be null.
    const std::atomic<bool>* terminationRequested = nullptr;

    // nonInteractive, the totals lock wait (HALVORA_TOTALS_LOCK_WAIT_MS) and
    // the pending folder of this user from the environment.
    static RunOptions FromEnvironment(bool onScreen);
};

struct PrepareResult {
    enum class Kind {
        Ready,
        NoCopyBuffer,
        ScriptCannotOpen,
        ScriptDamaged,
        NoUsableJob,
        FlagStop
    } kind = Kind::Ready;
    std::string message;  // what the view shows when the run is refused
    explicit operator bool() const { return kind == Kind::Ready; }
};

class HALVORA_EXPORT RunController {
public:
    RunController(BackupRunState& run, Platform& platform, RunView& view, RunOptions options = {},
                  CopyWork work = {});
    // Stops a thread that still runs and waits for it.
    ~RunController();
    RunController(const RunController&) = delete;
    RunController& operator=(const RunController&) = delete;

    // The view that is told of every move from now on; the run may have
    // moved before (a run started before its window existed).
    void AttachView(RunView& view) { view_ = &view; }
    // The view goes away before the run: its moves are told to nobody.
    void DetachView(const RunView& view) {
        if (view_ == &view) view_ = &nobody_;
    }

    RunState State() const { return state_; }
    static bool MoveAllowed(RunState from, RunState to);

    // Created -> Prepared, or -> Refused with the message to show.
    PrepareResult Prepare();
    // What the last Prepare gave.
    const PrepareResult& Preparation() const { return prepared_; }
    // The steps of Prepare, each usable alone. LoadSettings also allocates
    // the copy buffer (false when it cannot be had).
    bool LoadSettings();
    ScriptLoadResult LoadScripts();
    // Refuse when a flag file is present and BACKUP_FLAG_STOP is set; else
    // the old flag files are deleted.
    FlagCheck CheckFlagFiles();

    // Prepared -> Running. The thread reports to the observer.
    bool Start(CopyObserver& observer);
    // Running -> Pausing (-> Paused once the thread stands).
    bool Pause();
    // Pausing or Paused -> Running.
    bool Resume();
    // Running -> StopPending (-> StopQuestion once the thread stands).
    bool Stop();
    // StopQuestion -> Closing: the run was stopped by the user and the
    // current job's log ends with its end lines; or -> Running.
    bool AnswerStop(bool stop);
    // Any state of a started run -> Closing.
    bool Interrupt(InterruptCause cause);
    // The copy thread asked for the close after its last job.
    bool ThreadFinished();
    // Completes the move under way once the copy thread stands or has
    // finished, or once the halt bound has passed; the view calls it while
    // WaitingForThread().
    void Poll();
    bool WaitingForThread() const;

    // After the close.
    RunOutcome Outcome() const { return outcome_; }
    ExitStatus Result() const;
    bool PowerOffAllowed() const;
    const std::vector<TErrorEntry>& Errors() const { return run_.ErrorList; }
    bool ErrorListWanted() const;
    // Whether an error list would stay open for ever: nobody answers
    // dialogs or sees the screen, and it has no countdown.
    bool NobodyClosesErrorList() const;
    std::int32_t ErrorListCountdown() const { return run_.Settings.CloseErrorsDialog; }
    // The close gave up on a copy thread that does not come back from a
    // system call. Its state may still change: the process must end without
    // unwinding.
    bool CopyThreadStuck() const { return stuck_; }

    // "INFO_2 n INFO_2_A JobCount" of the job the thread stands in; valid
    // while Paused.
    const std::string& JobCaption() const { return caption_; }
    void OpenAboutPage();
    // The pause the copy thread makes after its last job.
    std::chrono::milliseconds FinalPause() const;

    BackupRunState& Run() { return run_; }
    JobLog& Log() { return log_; }
    RunGate& Gate() { return gate_; }

private:
    void Move(RunState to);
    void EnterClosing();
    void TryClose();
    void Close(bool stuck);
    void CloseStuck();
    void StopThread();
    void UpdateTotals();
    // The run's client of the share for flag files and totals on a share
    // path (made at the first); null for any other path.
    ShareFiles* ShareFilesFor(const std::string& path);
    bool TerminationRequested() const;
    bool ThreadStands() const;
    std::string CurrentJobCaption() const;

    BackupRunState& run_;
    Platform& platform_;
    RunView* view_;
    UnwatchedRunView nobody_;
    RunOptions options_;
    CopyWork work_;
    // What the run's clients of shares found of servers that stopped
    // answering, held from the flag check at start to the flags at the
    // close: the copy's, the log's, and those of the totals and flags.
    std::shared_ptr<ShareOutages> shareOutages_ = ShareOutages::Current();
    JobLog log_;
    // Apart from the copy's and the log's clients: a copy that no longer
    // answers never holds up the flags written at a close without it.
    std::unique_ptr<ShareFiles> shareFiles_;
    RunGate gate_;
    std::thread thread_;

    RunState state_ = RunState::Created;
    PrepareResult prepared_;
    bool signalled_ = false;
    bool stuck_ = false;
    RunOutcome outcome_ = RunOutcome::Interrupted;
    std::string caption_;
    std::chrono::steady_clock::time_point haltDeadline_{};
};

}  // namespace halvora
