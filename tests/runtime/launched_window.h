#pragma once
// The backup window as the program builds it, for the window tests: the run
// is launched first (a test's engine does the copy), then the window is made
// the view of what the launch left behind.

#include <memory>
#include <string>
#include <vector>

#include "common/core/clock.h"
#include "runtime/core/run_launch.h"
#include "runtime/gui/backup_form.h"
#include "tests/runtime/run_test_fakes.h"

namespace halvora::test {

// Launches the script with the program's own steps. Nobody watches a screen
// and nobody answers a dialog, as in every window test; figures that cannot
// be added wait in pendingFolder.
inline std::unique_ptr<RunLaunch> LaunchForWindow(const std::string& script,
                                                  std::vector<std::string> moreArgs,
                                                  FakePlatform& platform, const Clock& clock,
                                                  FakeEngine& engine,
                                                  const std::string& pendingFolder) {
    RunOptions options;
    options.onScreen = false;
    options.nonInteractive = true;
    options.pendingFolder = pendingFolder;
    std::vector<std::string> args = {script, "/DAY:ALL"};
    args.insert(args.end(), moreArgs.begin(), moreArgs.end());
    return LaunchRun(args, platform, clock, options, engine.Work());
}

// The program's window of a launched run.
inline std::unique_ptr<TBackupForm> WindowOf(RunLaunch& launch, Platform& platform) {
    return std::make_unique<TBackupForm>(launch, platform);
}

}  // namespace halvora::test
