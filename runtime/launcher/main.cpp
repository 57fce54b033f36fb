// Entry of halvora, the backup runtime. This program loads no Qt: it launches
// the run, so the copy works from the first milliseconds on, and loads the
// window library only then, beside the running copy.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "common/core/clock.h"
#include "common/core/platform.h"
#include "runtime/core/error_line.h"
#include "runtime/core/run_launch.h"
#include "runtime/core/termination_pipe.h"
#include "runtime/launcher/window_library.h"

int main(int argc, char** argv) {
    using namespace halvora;
    // First of all, so that no moment of the run is left to the signals'
    // default action: a signal always ends the program through its own
    // close, with its own exit status.
    TerminationPipe::Install();
    // A run started where no desktop exists (a service, a terminal session)
    // still works: the window is then drawn offscreen.
    if (std::getenv("QT_QPA_PLATFORM") == nullptr && std::getenv("DISPLAY") == nullptr &&
        std::getenv("WAYLAND_DISPLAY") == nullptr) {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    std::vector<std::string> args(argv + 1, argv + argc);
    std::unique_ptr<Platform> platform =
        WithEffectsFromEnvironment(std::make_unique<PosixPlatform>());
    SystemClock clock;

    const std::string folder = platform->ProgramFolder();
    if (folder.empty()) {
        ErrorLine(kNoProgramFolderLine);
        return static_cast<int>(ExitStatus::Refused);
    }
    if (!WindowLibraryPresent(folder)) {
        ErrorLine(folder + kWindowLibraryFile + " is missing; no backup was run");
        return static_cast<int>(ExitStatus::Refused);
    }

    RunOptions options = RunOptions::FromEnvironment(WindowWillBeOnScreen(args));
    options.terminationRequested = &TerminationPipe::RequestedFlag();
    std::unique_ptr<RunLaunch> launch = LaunchRun(args, *platform, clock, options);
    // The run never started: nothing to show.
    if (launch->kind == RunLaunch::Kind::WaitEnded) {
        return static_cast<int>(ExitStatusWithoutRun(launch->kind));
    }

    WindowLibrary window = LoadWindowLibrary(folder);
    if (window.entry != nullptr) return window.entry(argc, argv, *launch);

    ErrorLine("the window cannot be shown: " + window.error);
    bool powerOffAllowed = false;
    ExitStatus status = FinishLaunchWithoutWindow(
        *launch, *platform, &TerminationPipe::RequestedFlag(), powerOffAllowed);
    if (launch->controller) EndIfCopyThreadStuck(*launch->controller);
    if (powerOffAllowed) platform->RequestPowerOff();
    return static_cast<int>(status);
}
