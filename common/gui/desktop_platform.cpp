/*
 * Hands beeps and document opening to Qt's desktop services.
 */
#include "common/gui/desktop_platform.h"

#include <QApplication>
#include <QDesktopServices>
#include <QUrl>

namespace halvora {

void DesktopPlatform::Beep() { QApplication::beep(); }

bool DesktopPlatform::OpenDocument(const std::string& path) {
    // fromLocalFile treats the path as a plain name, so a '#' or '%' in it stays literal.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromLocal8Bit(path.c_str())));
}

std::unique_ptr<Platform> MakeDesktopPlatform() {
    return WithEffectsFromEnvironment(std::make_unique<DesktopPlatform>());
}

}  // namespace halvora
