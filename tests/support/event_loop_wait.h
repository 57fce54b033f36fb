#pragma once
// Waiting in window tests: the event loop runs between two looks, and a
// deadline ends the wait, so a fault shows as a failure, never as a hung test.

#include <QCoreApplication>
#include <chrono>
#include <functional>

#include "tests/support/wait_for.h"

namespace halvora::test {

// Runs the event loop until the condition holds or the time is up.
inline bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 20000) {
    return WaitUntil(condition, std::chrono::milliseconds(timeoutMs),
                     [] { QCoreApplication::processEvents(QEventLoop::AllEvents, 10); });
}

}  // namespace halvora::test
