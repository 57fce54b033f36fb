// Entry of halvora, the backup runtime.

#include <QApplication>
#include <cstdlib>

#include "common/core/clock.h"
#include "common/gui/desktop_platform.h"
#include "runtime/gui/process_end.h"
#include "runtime/gui/runtime_app.h"

int main(int argc, char** argv) {
    // A run started where no desktop exists (a service, a terminal session)
    // still works: the window is then drawn offscreen.
    if (std::getenv("QT_QPA_PLATFORM") == nullptr && std::getenv("DISPLAY") == nullptr &&
        std::getenv("WAYLAND_DISPLAY") == nullptr) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // Taken before Qt removes the options it knows from argv.
    std::vector<std::string> args(argv + 1, argv + argc);
    QApplication app(argc, argv);

    std::unique_ptr<halvora::Platform> platform = halvora::MakeDesktopPlatform();
    halvora::SystemClock clock;
    halvora::ExitStatus status = halvora::RunRuntime(args, {*platform, clock});
    // Everything the run does is done here: its files are written and closed,
    // the copy thread is joined, a power-off was asked for. What is left is
    // unwinding Qt and the libraries, a few milliseconds that nobody waits
    // for where no screen shows the windows.
    if (halvora::MayEndWithoutTeardown()) halvora::EndWithoutTeardown(static_cast<int>(status));
    return static_cast<int>(status);
}
