#pragma once
// Helpers of the runtime's window tests: the delivered texts and waiting for
// a condition while the event loop runs.

#include <QCoreApplication>
#include <functional>
#include <string>

#include "language.h"
#include "process.h"
#include "wait_for.h"

namespace halvora::test {

// Loads build/bin/Language.ini, the texts the programs are delivered with.
inline bool LoadDeliveredLanguage() { return LoadLanguage(BinDir()); }

// Runs the event loop until the condition holds or the time is up.
inline bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 20000) {
    return WaitUntil(condition, std::chrono::milliseconds(timeoutMs),
                     [] { QCoreApplication::processEvents(QEventLoop::AllEvents, 10); });
}

}  // namespace halvora::test
