#pragma once
// The runtime from its arguments to a running copy, without a window: the
// language file, the command line, the backup day, the /WAIT: delay, and the
// run's preparation and start. The program does this before it loads the
// window library, so the copy works while the window is being loaded; the
// window then shows what this left behind (a refusal, or the running run).

#include <memory>
#include <string>
#include <vector>

#include "common/core/clock.h"
#include "common/core/export.h"
#include "common/core/platform.h"
#include "runtime/core/backup_run_state.h"
#include "runtime/core/run_controller.h"
#include "runtime/core/run_params.h"
#include "runtime/core/run_progress.h"
#include "runtime/core/run_view.h"

namespace halvora {

struct RunLaunch {
    enum class Kind {
        LanguageMissing,  // Language.ini cannot be read: "Language error!"
        ShowHelp,         // no arguments: the help page
        StartRefused,     // the command line or the script file is unusable: message
        NotBackupDay,     // not a day of /DAY:, nothing to do
        WaitEnded,        // a termination signal came during /WAIT:; nothing was run
        Backup,           // the run was prepared; it runs, or its refusal waits to be shown
    } kind = Kind::LanguageMissing;
    std::string message;   // StartRefused
    std::string helpPage;  // ShowHelp

    std::string computerName;
    std::string exeDir;  // ends in "/"
    // Whether a window of this program is drawn on a screen (RunOptions).
    bool onScreen = false;
    TRunParams params;
    // Backup only. The copy's reports outlive the controller, which joins
    // the thread.
    std::unique_ptr<BackupRunState> run;
    RunProgress progress;
    UnwatchedRunView unwatched;
    std::unique_ptr<RunController> controller;
};

// Takes the steps above; a Backup run is started unless its preparation
// refused it (the controller is then Refused, with its message). The copy
// thread reports to launch.progress, where a window reads them.
HALVORA_EXPORT std::unique_ptr<RunLaunch> LaunchRun(const std::vector<std::string>& args,
                                                    Platform& platform, const Clock& clock,
                                                    RunOptions options, CopyWork work = {});

// The exit status of a launch that ends before any run (every kind but
// Backup), window or not: a refusal is 3, a signal during /WAIT: 2, the help
// page and a day without backup 0.
HALVORA_EXPORT ExitStatus ExitStatusWithoutRun(RunLaunch::Kind kind);

// A copy thread stuck in a call that never returns: unwinding would wait for
// it or free what it still uses, so the process ends here, with status 2.
// Returns when the thread is not stuck.
HALVORA_EXPORT void EndIfCopyThreadStuck(const RunController& controller);

// Where the window cannot be shown: a refusal goes to stderr instead of a
// box, the help page is opened all the same, and a run that was started goes
// on to its end unwatched (or to its interrupted close when terminated is
// set), with its log, totals and flags as always. The exit status;
// powerOffAllowed as the run's close decided.
HALVORA_EXPORT ExitStatus FinishLaunchWithoutWindow(RunLaunch& launch, Platform& platform,
                                                    const std::atomic<bool>* terminated,
                                                    bool& powerOffAllowed);

// Whether the window will be on a screen, judged before the window library is
// loaded: a -platform argument or QT_QPA_PLATFORM naming the offscreen or the
// minimal platform draws it nowhere.
HALVORA_EXPORT bool WindowWillBeOnScreen(const std::vector<std::string>& args);

}  // namespace halvora
