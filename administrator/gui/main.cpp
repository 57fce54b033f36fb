// Entry of halvora-admin, the configuration program of the person who sets
// Halvora up: backup scripts, logon launchers, security settings, counters.

#include <QApplication>

#include "administrator/gui/main_form.h"
#include "common/gui/desktop_platform.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("halvora-admin"));

    std::unique_ptr<halvora::Platform> platform = halvora::MakeDesktopPlatform();
    if (!halvora::admin::LoadAdministratorLanguage(*platform)) return 1;
    halvora::admin::TForm1 form(*platform);
    form.show();
    return app.exec();
}
