#pragma once
// Helpers of the Administrator's window tests.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <functional>

#include "admin_test_support.h"

namespace halvora::admin::test {

// Runs the event loop until the condition holds or the time is up.
inline bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 20000) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

}  // namespace halvora::admin::test
