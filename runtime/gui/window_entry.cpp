// The window library's entry: the Qt half of the runtime program.

#include "runtime/core/window_entry.h"

#include <QApplication>

#include "common/gui/desktop_platform.h"
#include "runtime/gui/process_end.h"
#include "runtime/gui/runtime_app.h"
#include "runtime/gui/termination_signals.h"

extern "C" HALVORA_EXPORT int HalvoraShowRun(int argc, char** argv, halvora::RunLaunch& launch) {
    using namespace halvora;
    static_assert(std::is_same_v<decltype(&HalvoraShowRun), WindowEntry>);
    int status = 0;
    {
        QApplication app(argc, argv);
        std::unique_ptr<Platform> platform = MakeDesktopPlatform();
        // Watches the handlers the program installed at its start; a signal
        // that came meanwhile is reported as soon as the window's loop runs.
        TerminationSignals termination;
        status = static_cast<int>(FinishRuntime(launch, *platform, termination));
        // Everything the run does is done here: its files are written and
        // closed, the copy thread is joined, a power-off was asked for. What
        // is left is unwinding Qt and the libraries, a few milliseconds that
        // nobody waits for where no screen shows the windows.
        if (MayEndWithoutTeardown(launch.onScreen)) EndWithoutTeardown(status);
    }
    return status;
}
