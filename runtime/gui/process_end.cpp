#include "runtime/gui/process_end.h"

#include <unistd.h>

#include <QGuiApplication>
#include <QString>
#include <cstdio>

namespace halvora {

bool OnScreen() {
    QString name = QGuiApplication::platformName();
    return name != QLatin1String("offscreen") && name != QLatin1String("minimal");
}

bool MayEndWithoutTeardown() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // The leak check runs at the normal end.
    return false;
#else
    return !OnScreen();
#endif
}

void EndWithoutTeardown(int status) {
    std::fflush(nullptr);
    ::_exit(status);
}

}  // namespace halvora
