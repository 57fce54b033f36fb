/*
 * Carries a launch from its arguments to a prepared and started run, and can see that run through
 * without a window. LaunchRun takes the language, the command line and the delay in turn, and the
 * first that ends the launch sets kind and returns. For a backup it builds the run state, then the
 * controller that works on it. FinishLaunchWithoutWindow acts on kind, then stands in for the
 * window: it polls launch.progress for the end of the copy and drives the controller to Closed.
 */
#include "runtime/core/run_launch.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "common/core/language.h"
#include "runtime/core/error_line.h"
#include "runtime/core/startup.h"

namespace halvora {

namespace {
constexpr auto kWaitSlice = std::chrono::milliseconds(50);
constexpr auto kPollSlice = std::chrono::milliseconds(10);

// The /WAIT: delay, cut short by a termination signal. False when cut short.
bool WaitUnlessTerminated(std::chrono::milliseconds wait, const std::atomic<bool>* terminated) {
    auto until = std::chrono::steady_clock::now() + wait;
    // The time left is worked out anew in each round from a steady clock, so late wake-ups do not
    // add up. A 120 ms wait sleeps about 50, 50 and 20 ms, and a signal is noticed within about
    // one slice. With a null flag the delay runs its full length.
    while (terminated == nullptr || !terminated->load()) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            until - std::chrono::steady_clock::now());
        if (left.count() <= 0) return true;
        std::this_thread::sleep_for(std::min(left, kWaitSlice));
    }
    return false;
}

bool NamesNoScreen(std::string_view platform) {
    // "offscreen:fontengine=freetype" and the like carry options after a colon.
    std::string_view name = platform.substr(0, platform.find(':'));
    return name == "offscreen" || name == "minimal";
}
}  // namespace

std::unique_ptr<RunLaunch> LaunchRun(const std::vector<std::string>& args, Platform& platform,
                                     const Clock& clock, RunOptions options, CopyWork work) {
    using Kind = RunLaunch::Kind;
    auto launch = std::make_unique<RunLaunch>();
    launch->computerName = platform.ComputerName();
    launch->exeDir = platform.ProgramFolder();
    launch->onScreen = options.onScreen;

    if (!LoadLanguage(launch->exeDir)) {
        ErrorLine("cannot read " + UnreadableLanguageFile());
        launch->kind = Kind::LanguageMissing;
        return launch;
    }
    StartupDecision decision = DecideStartup(args, launch->computerName, clock, launch->params);
    switch (decision.action) {
        case StartupDecision::Action::ShowHelp:
            launch->kind = Kind::ShowHelp;
            launch->helpPage = HelpPagePath(launch->exeDir);
            return launch;
        case StartupDecision::Action::Refuse:
            launch->kind = Kind::StartRefused;
            launch->message = decision.message;
            return launch;
        case StartupDecision::Action::NotBackupDay:
            launch->kind = Kind::NotBackupDay;
            return launch;
        case StartupDecision::Action::Run:
            break;
    }

    if (launch->params.WaitMs > 0) {
        // Whole seconds only: a WaitMs of 1500 is reported as 1 s.
        ErrorLine("waiting " + std::to_string(launch->params.WaitMs / 1000) +
                  " s before the backup (/WAIT:)");
        if (!WaitUnlessTerminated(std::chrono::milliseconds(launch->params.WaitMs),
                                  options.terminationRequested)) {
            // The run never started: no totals, no flags, no power-off.
            ErrorLine("ended by a signal during /WAIT:; no backup was run");
            launch->kind = Kind::WaitEnded;
            return launch;
        }
    }

    launch->kind = Kind::Backup;
    // Made only once nothing can end the launch early, so run and controller stay null for every
    // other kind.
    launch->run = std::make_unique<BackupRunState>(launch->params, clock);
    launch->run->ComputerName = launch->computerName;
    launch->run->ExeDir = launch->exeDir;
    launch->controller = std::make_unique<RunController>(*launch->run, platform, launch->unwatched,
                                                         options, std::move(work));
    // A refused preparation leaves kind at Backup; callers learn of it from the controller's
    // state.
    if (launch->controller->Prepare()) launch->controller->Start(launch->progress);
    return launch;
}

ExitStatus ExitStatusWithoutRun(RunLaunch::Kind kind) {
    using Kind = RunLaunch::Kind;
    switch (kind) {
        case Kind::LanguageMissing:
        case Kind::StartRefused:
            return ExitStatus::Refused;
        case Kind::WaitEnded:
            return ExitStatus::Stopped;
        case Kind::ShowHelp:
        case Kind::NotBackupDay:
        case Kind::Backup:
            break;
    }
    return ExitStatus::Success;
}

void EndIfCopyThreadStuck(const RunController& controller) {
    if (!controller.CopyThreadStuck()) return;
    // _exit runs no destructors and flushes no streams, so buffered output would be lost without
    // this.
    std::fflush(nullptr);
    ::_exit(static_cast<int>(ExitStatus::Stopped));
}

ExitStatus FinishLaunchWithoutWindow(RunLaunch& launch, Platform& platform,
                                     const std::atomic<bool>* terminated, bool& powerOffAllowed) {
    using Kind = RunLaunch::Kind;
    // Set first, so every early return leaves the power-off forbidden.
    powerOffAllowed = false;
    switch (launch.kind) {
        case Kind::LanguageMissing:
            ErrorLine(std::string(kLanguageErrorText));
            break;
        case Kind::ShowHelp:
            platform.OpenDocument(launch.helpPage);
            break;
        case Kind::StartRefused:
            ErrorLine(launch.message);
            break;
        case Kind::NotBackupDay:
        case Kind::WaitEnded:
        case Kind::Backup:
            break;
    }
    // Only a Backup launch has a controller, so the other kinds must leave before it is
    // dereferenced.
    if (launch.kind != Kind::Backup) return ExitStatusWithoutRun(launch.kind);
    RunController& controller = *launch.controller;
    if (controller.State() == RunState::Refused) {
        ErrorLine(controller.Preparation().message);
        return ExitStatus::Refused;
    }
    ErrorLine("the backup goes on without its window");
    auto ended = [&] { return terminated != nullptr && terminated->load(); };
    // Of the copy's reports only its end matters here.
    bool closeRequested = launch.progress.TakeChanges().closeRequested;
    // TakeChanges empties the record, so a close request is seen once and has to be kept in the
    // local variable.
    while (!closeRequested && !ended()) {
        std::this_thread::sleep_for(kPollSlice);
        closeRequested = launch.progress.TakeChanges().closeRequested;
    }
    // A close request already taken wins over a signal, so a copy that reached its end is not
    // closed as interrupted.
    if (closeRequested) {
        controller.ThreadFinished();
    } else {
        controller.Interrupt(InterruptCause::Signal);
    }
    // Poll() is repeated until the state is Closed. The result is final only there, so it and the
    // power-off decision are read after the loop.
    while (controller.State() != RunState::Closed) {
        std::this_thread::sleep_for(kPollSlice);
        controller.Poll();
    }
    powerOffAllowed = controller.PowerOffAllowed();
    return controller.Result();
}

bool WindowWillBeOnScreen(const std::vector<std::string>& args) {
    // Qt takes the argument over the environment.
    for (size_t i = 0; i + 1 < args.size(); ++i) {
        // The first such argument decides. As the last argument it has no value: the loop stops
        // before it and the environment is asked instead.
        if (args[i] == "-platform" || args[i] == "--platform") return !NamesNoScreen(args[i + 1]);
    }
    const char* variable = std::getenv("QT_QPA_PLATFORM");
    return variable == nullptr || !NamesNoScreen(variable);
}

}  // namespace halvora
