// Entry of halvora-starter, the script picker for workstation users.

#include <QApplication>
#include <cstdio>

#include "common/core/environment_options.h"
#include "common/gui/desktop_platform.h"
#include "common/gui/message_box.h"
#include "starter/core/unattended_start.h"
#include "starter/gui/starter_form.h"

int main(int argc, char** argv) {
    const halvora::EnvironmentOptions& environment = halvora::Environment();
    if (halvora::NobodyCanChoose(environment)) {
        std::fprintf(stderr, "halvora-starter: %s\n", halvora::kNobodyCanChooseLine.data());
        return halvora::ExitCodeOf(halvora::StarterOutcome::NobodyToChoose);
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("halvora-starter"));
    halvora::MessageBoxes::SetProgramTitle(QStringLiteral("Halvora Starter"));

    std::unique_ptr<halvora::Platform> platform = halvora::MakeDesktopPlatform();
    halvora::TForm1 form(*platform);
    // Starts the named script as if the user had chosen it and pressed start.
    if (!environment.starterAutoStart.empty()) form.SetAutoStart(environment.starterAutoStart);
    form.show();
    app.exec();
    return halvora::ExitCodeOf(form.Outcome());
}
