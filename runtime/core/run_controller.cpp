#include "runtime/core/run_controller.h"

#include <algorithm>
#include <cstdlib>

#include "common/core/ascii.h"
#include "common/core/environment_options.h"
#include "common/core/language.h"
#include "runtime/core/copy_thread.h"
#include "runtime/core/error_line.h"
#include "runtime/core/pending_counts.h"
#include "runtime/core/run_destination.h"
#include "runtime/core/share_path.h"

namespace halvora {

namespace {

constexpr std::chrono::milliseconds kFinalPause{200};
constexpr std::chrono::milliseconds kTotalsLockWaitAfterSignal{1000};

std::string MainText(const char* key) { return LangText("MAIN_FORM", key); }

void RunCopyThread(const CopyWorkContext& context) {
    TMyThreadCopy thread(context.run, context.log, context.observer, context.gate);
    thread.SetFinalPause(context.finalPause);
    thread.Execute();
}

}  // namespace

const char* RunStateName(RunState state) {
    switch (state) {
        case RunState::Created:
            return "Created";
        case RunState::Refused:
            return "Refused";
        case RunState::Prepared:
            return "Prepared";
        case RunState::Running:
            return "Running";
        case RunState::Pausing:
            return "Pausing";
        case RunState::Paused:
            return "Paused";
        case RunState::StopPending:
            return "StopPending";
        case RunState::StopQuestion:
            return "StopQuestion";
        case RunState::Closing:
            return "Closing";
        case RunState::Closed:
            return "Closed";
    }
    return "?";
}

RunOptions RunOptions::FromEnvironment(bool onScreen) {
    RunOptions options;
    options.onScreen = onScreen;
    options.nonInteractive = Environment().nonInteractive;
    // Tests of many runs on one share shorten the wait; nothing else should.
    if (Environment().totalsLockWait) options.totalsLockWait = *Environment().totalsLockWait;
    options.pendingFolder = PendingCounts::DefaultFolder();
    return options;
}

bool RunController::MoveAllowed(RunState from, RunState to) {
    using S = RunState;
    switch (from) {
        case S::Created:
            return to == S::Prepared || to == S::Refused;
        case S::Prepared:
            return to == S::Running;
        case S::Running:
            return to == S::Pausing || to == S::StopPending || to == S::Closing;
        case S::Pausing:
            return to == S::Paused || to == S::Running || to == S::Closing;
        case S::Paused:
            return to == S::Running || to == S::Closing;
        case S::StopPending:
            return to == S::StopQuestion || to == S::Closing;
        case S::StopQuestion:
            return to == S::Running || to == S::Closing;
        case S::Closing:
            return to == S::Closed;
        case S::Refused:
        case S::Closed:
            return false;
    }
    return false;
}

RunController::RunController(BackupRunState& run, Platform& platform, RunView& view,
                             RunOptions options, CopyWork work)
    : run_(run),
      platform_(platform),
      view_(&view),
      options_(options),
      work_(work ? std::move(work) : CopyWork(RunCopyThread)),
      log_(run) {}

RunController::~RunController() { StopThread(); }

void RunController::Move(RunState to) {
    RunState from = state_;
    state_ = to;
    view_->RunStateChanged(from, to);
}

PrepareResult RunController::Prepare() {
    using Kind = PrepareResult::Kind;
    if (state_ != RunState::Created) return {Kind::Ready, {}};
    PrepareResult result;
    run_.CycleFolders = ReadCycleFolders();
    run_.Phase = 1;
    if (!LoadSettings()) {
        result = {Kind::NoCopyBuffer, "The copy buffer of " +
                                          std::to_string(run_.RunParams.BufferSize) +
                                          " bytes (/MEM:) cannot be allocated; no backup was run."};
    } else if (ScriptLoadResult loaded = LoadScripts(); loaded != ScriptLoadResult::Loaded) {
        // The script is read before the flags are looked at.
        switch (loaded) {
            case ScriptLoadResult::NoUsableJob:
                result = {Kind::NoUsableJob, MainText("WARNING_5")};
                break;
            case ScriptLoadResult::Damaged:
                result = {Kind::ScriptDamaged, MainText("WARNING_6")};
                break;
            default:
                result = {Kind::ScriptCannotOpen, MainText("WARNING_4")};
                break;
        }
    } else if (CheckFlagFiles() == FlagCheck::Refuse) {
        result = {Kind::FlagStop, MainText("WARNING_3")};
    }
    prepared_ = result;
    Move(result ? RunState::Prepared : RunState::Refused);
    return result;
}

bool RunController::LoadSettings() {
    run_.Settings = ReadSettings(run_.ExeDir);
    // Said at every run, so a site that forgot to set its totals file sees why
    // the counts do not grow.
    if (run_.Settings.CounterFile.empty()) {
        ErrorLine("counting is off (BACKUP_COUNTER=" + std::string(kCountingOffValue) +
                  "): this run is not added to a totals file");
    }
    run_.Buffer = CopyBuffer::Allocate(run_.RunParams.BufferSize);
    return static_cast<bool>(run_.Buffer);
}

ScriptLoadResult RunController::LoadScripts() {
    ScriptContext context;
    context.ComputerName = run_.ComputerName;
    context.Cycle = run_.RunParams.Cycle;
    context.CycleFolders = run_.CycleFolders;
    context.Weekday = run_.clock.Weekday();
    return LoadScriptFile(run_.RunParams.ScriptPath, context, run_.Jobs, run_.Settings);
}

FlagCheck RunController::CheckFlagFiles() {
    return CheckFlagFilesAtStart(run_.Settings.FlagFolder, run_.Settings.FlagStop,
                                 ShareFilesFor(run_.Settings.FlagFolder));
}

ShareFiles* RunController::ShareFilesFor(const std::string& path) {
    if (!LooksLikeSharePath(path)) return nullptr;
    if (!shareFiles_) {
        shareFiles_ = std::make_unique<ShareFiles>(DestinationFor(run_.Settings.ShareCredentials));
    }
    return shareFiles_.get();
}

std::chrono::milliseconds RunController::FinalPause() const {
    // Nobody watches an unattended run, and the pause is most of the time
    // of a run with nothing to copy.
    return options_.onScreen && !options_.nonInteractive ? kFinalPause
                                                         : std::chrono::milliseconds(0);
}

bool RunController::Start(CopyObserver& observer) {
    if (state_ != RunState::Prepared) return false;
    CopyWorkContext context{run_, log_, observer, gate_, FinalPause()};
    thread_ = std::thread([this, context] {
        work_(context);
        gate_.MarkFinished();
    });
    Move(RunState::Running);
    return true;
}

bool RunController::ThreadStands() const { return gate_.HaltReached(); }

bool RunController::WaitingForThread() const {
    return state_ == RunState::Pausing || state_ == RunState::StopPending ||
           state_ == RunState::Closing;
}

std::string RunController::CurrentJobCaption() const {
    return MainText("INFO_2") + " " + std::to_string(run_.CurrentJob) + " " + MainText("INFO_2_A") +
           " " + std::to_string(run_.JobCount());
}

bool RunController::Pause() {
    if (state_ != RunState::Running) return false;
    gate_.RequestHalt();
    Move(RunState::Pausing);
    Poll();
    return true;
}

bool RunController::Resume() {
    if (state_ != RunState::Paused && state_ != RunState::Pausing) return false;
    gate_.Resume();
    Move(RunState::Running);
    return true;
}

bool RunController::Stop() {
    if (state_ != RunState::Running) return false;
    gate_.RequestHalt();
    haltDeadline_ = std::chrono::steady_clock::now() + options_.haltBound;
    Move(RunState::StopPending);
    Poll();
    return true;
}

bool RunController::AnswerStop(bool stop) {
    if (state_ != RunState::StopQuestion) return false;
    if (!stop) {
        gate_.Resume();
        Move(RunState::Running);
        return true;
    }
    // The thread stands and is never resumed: the log is ours. Its job ends
    // with the end lines of a stopped run where its log was begun.
    run_.RunParams.UserStopped = true;
    log_.SaveLOGEND();
    EnterClosing();
    return true;
}

bool RunController::Interrupt(InterruptCause cause) {
    // A signal keeps the error list away, even during the close.
    if (cause == InterruptCause::Signal) signalled_ = true;
    switch (state_) {
        case RunState::Running:
        case RunState::Pausing:
        case RunState::Paused:
        case RunState::StopPending:
        case RunState::StopQuestion:
            break;
        default:
            return false;
    }
    EnterClosing();
    return true;
}

bool RunController::ThreadFinished() {
    if (state_ != RunState::Running && state_ != RunState::Pausing &&
        state_ != RunState::StopPending) {
        return false;
    }
    EnterClosing();
    return true;
}

void RunController::EnterClosing() {
    // A thread that is still at work goes on to its next safe point, or to
    // its end; the outcome is decided when it stands there.
    gate_.RequestHalt();
    haltDeadline_ = std::chrono::steady_clock::now() + options_.haltBound;
    Move(RunState::Closing);
    TryClose();
}

void RunController::TryClose() {
    if (state_ != RunState::Closing) return;
    if (ThreadStands()) {
        Close(false);
    } else if (std::chrono::steady_clock::now() >= haltDeadline_) {
        Close(true);
    }
}

void RunController::Poll() {
    switch (state_) {
        case RunState::Pausing:
            if (gate_.IsFinished()) {
                EnterClosing();
            } else if (ThreadStands()) {
                caption_ = CurrentJobCaption();
                Move(RunState::Paused);
            }
            break;
        case RunState::StopPending:
            if (gate_.IsFinished()) {
                // The run ended before the question could be asked.
                EnterClosing();
            } else if (ThreadStands()) {
                Move(RunState::StopQuestion);
            } else if (std::chrono::steady_clock::now() >= haltDeadline_) {
                // The question would be asked with the thread still at work:
                // the run ends instead.
                EnterClosing();
            }
            break;
        case RunState::Closing:
            TryClose();
            break;
        default:
            break;
    }
}

void RunController::Close(bool stuck) {
    TSettings& settings = run_.Settings;
    TRunParams& params = run_.RunParams;
    if (stuck) {
        // The thread may still change the log entries, the counters and the
        // error list at any moment, so none of them is read; what can be
        // written without them is.
        stuck_ = true;
        outcome_ = RunOutcome::Interrupted;
        params.Interrupted = true;
        ErrorLine("the copy did not halt within " +
                  std::to_string(options_.haltBound.count() / 1000) +
                  " s (a file system does not answer): the log and the totals of this run "
                  "were not written");
        gate_.Stop();
        WriteFlagFiles(settings.FlagFolder, outcome_, settings.FlagCreateAll, 0,
                       ShareFilesFor(settings.FlagFolder));
        Move(RunState::Closed);
        return;
    }

    if (gate_.IsFinished() && params.Finished) {
        outcome_ = RunOutcome::Completed;
    } else if (params.UserStopped) {
        outcome_ = RunOutcome::StoppedByUser;
    } else {
        outcome_ = RunOutcome::Interrupted;
        params.Interrupted = true;
    }

    // A thread that has finished its work may still be closing its client of
    // a share; Samba's client library must not make or use another one at
    // the same moment (the totals and flags have their own), so it is waited
    // for. A thread that stands is parked and touches nothing meanwhile.
    if (gate_.IsFinished()) StopThread();

    // The settings flag only reflects the script's last /L:, so the pending
    // entries of any logging job are flushed too.
    if (settings.AnyLog || !log_.LogEntries().empty()) log_.SaveLOGs();
    if (!settings.CounterFile.empty()) UpdateTotals();
    WriteFlagFiles(settings.FlagFolder, outcome_, settings.FlagCreateAll, run_.ErrorList.size(),
                   ShareFilesFor(settings.FlagFolder));

    // A standing thread is never resumed: it unwinds without touching another file.
    StopThread();

    // One line per error, so an unattended run leaves its errors in the journal.
    for (const TErrorEntry& entry : run_.ErrorList) {
        std::string line = entry.Message + " " + entry.Path;
        if (!entry.OtherPath.empty()) line += " -> " + entry.OtherPath;
        ErrorLine(line);
    }
    if (!run_.ErrorList.empty() && NobodyClosesErrorList()) {
        // Nobody would ever close it; the errors are in the lines above.
        ErrorLine(options_.nonInteractive
                      ? "error list not shown: unattended run (HALVORA_NONINTERACTIVE=1) and no "
                        "CLOSE_ERRORS_DIALOG countdown"
                      : "error list not shown: no screen to show it on and no "
                        "CLOSE_ERRORS_DIALOG countdown");
    }
    Move(RunState::Closed);
}

bool RunController::TerminationRequested() const {
    return options_.terminationRequested != nullptr && options_.terminationRequested->load();
}

namespace {

// The error list's key for each way the totals update can fail.
const char* CounterErrorKey(TotalsUpdateResult result) {
    switch (result) {
        case TotalsUpdateResult::NotRegularFile:
            return "ERROR_COUNTER_FILE";
        case TotalsUpdateResult::LockNotHad:
            return "ERROR_COUNTER_LOCK";
        case TotalsUpdateResult::LockRefused:
            return "ERROR_COUNTER_LOCK_REFUSED";
        case TotalsUpdateResult::CannotRead:
            return "ERROR_COUNTER_READ";
        case TotalsUpdateResult::CannotWrite:
            return "ERROR_COUNTER_WRITE";
        case TotalsUpdateResult::CannotReplace:
            return "ERROR_COUNTER_REPLACE";
        case TotalsUpdateResult::LockLost:
            return "ERROR_COUNTER_LOCK_LOST";
        case TotalsUpdateResult::Interrupted:
        case TotalsUpdateResult::Updated:
            break;
    }
    return nullptr;
}

}  // namespace

void RunController::UpdateTotals() {
    const std::string& path = run_.Settings.CounterFile;
    // No totals file: counting is off.
    if (path.empty()) return;
    TotalsUpdateOptions totals;
    totals.Lock.ComputerName = run_.ComputerName;
    totals.Lock.Wait = options_.totalsLockWait;
    totals.Lock.Report = [](const std::string& line) { ErrorLine(line); };
    totals.PendingFolder = options_.pendingFolder;
    totals.Lock.Files = ShareFilesFor(path);
    if (TerminationRequested()) {
        // The run already ends by a signal: a lock that another run holds for
        // a moment is still waited for, briefly, so this run keeps its counts.
        totals.Lock.Wait = std::min(totals.Lock.Wait, kTotalsLockWaitAfterSignal);
    } else {
        totals.Lock.Stop = options_.terminationRequested;
    }
    TotalsUpdate update = UpdateTotalsFile(path, run_.CopiedBytes, run_.CopiedFiles, totals);
    if (update) {
        if (update.EarlierAdded > 0) {
            ErrorLine("added the figures of " + std::to_string(update.EarlierAdded) +
                      " earlier run(s) kept on this computer to " + path);
        }
        // Counted; only the clearing of this computer's copy failed.
        if (!update.Problem.empty()) ErrorLine(update.Problem);
        return;
    }

    std::string figures = "this run (" + std::to_string(run_.CopiedBytes) + " bytes, " +
                          std::to_string(run_.CopiedFiles) + " files)";
    ErrorLine(update.Problem + "; " + figures +
              (update.KeptPending
                   ? " is kept in " + options_.pendingFolder + " and added by the next run that can"
                   : " is not counted"));
    if (update.Result == TotalsUpdateResult::Interrupted) {
        // A signal during the wait ends the run at once, as one during the copy.
        signalled_ = true;
        if (outcome_ == RunOutcome::Completed) {
            outcome_ = RunOutcome::Interrupted;
            run_.RunParams.Interrupted = true;
        }
        return;
    }
    // A run whose figures are not in the totals file is never a clean run.
    if (const char* key = CounterErrorKey(update.Result)) {
        run_.ErrorList.push_back(TErrorEntry{path, "", LangText("LOGING", key)});
    }
}

void RunController::StopThread() {
    gate_.Stop();
    if (thread_.joinable()) thread_.join();
}

ExitStatus RunController::Result() const {
    if (state_ == RunState::Refused) return ExitStatus::Refused;
    if (state_ != RunState::Closed || outcome_ != RunOutcome::Completed) return ExitStatus::Stopped;
    return run_.ErrorList.empty() ? ExitStatus::Success : ExitStatus::RunWithErrors;
}

bool RunController::PowerOffAllowed() const {
    // Only a run that ended by itself may power the computer off.
    return run_.RunParams.ShutdownAfter && state_ == RunState::Closed && !stuck_ &&
           outcome_ == RunOutcome::Completed;
}

bool RunController::ErrorListWanted() const {
    if (state_ != RunState::Closed || stuck_ || run_.ErrorList.empty()) return false;
    // Nobody waits for a dialog after a signal, or for a list that would
    // never close by itself in an unattended run or without a screen.
    if (signalled_) return false;
    return !NobodyClosesErrorList();
}

bool RunController::NobodyClosesErrorList() const {
    // A run started without a display (from cron, say) draws offscreen: a
    // list there would hold the run open for ever.
    return (options_.nonInteractive || !options_.onScreen) && ErrorListCountdown() <= 0;
}

void RunController::OpenAboutPage() { platform_.OpenDocument(run_.ExeDir + "HELP/About.htm"); }

}  // namespace halvora
