/*
 * Raises real signals in the test process and checks that TerminationSignals passes them on as a
 * Qt signal and that the earlier handlers return. A handler only writes to a pipe, and the report
 * follows once the event loop runs, so the tests wait for it after raising. Handlers belong to the
 * whole process, so each test has to leave them as it found them.
 */
#include "runtime/gui/termination_signals.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <vector>

#include "tests/runtime/window_test_support.h"

namespace halvora {
namespace {

TEST(TerminationSignalsTest, EachEndingSignalArrivesOnTheWindowsThread) {
    TerminationSignals termination;
    std::vector<int> received;
    QObject::connect(&termination, &TerminationSignals::TerminationRequested,
                     [&](int number) { received.push_back(number); });
    for (int number : {SIGTERM, SIGINT, SIGHUP}) {
        // The handler has run by the time raise returns. Without one installed, the default action
        // of these signals would end the test process.
        ASSERT_EQ(::raise(number), 0);
        // The handler only writes to the pipe; the report waits for the loop.
        EXPECT_TRUE(received.empty() || received.back() != number);
        ASSERT_TRUE(test::WaitFor([&] { return !received.empty() && received.back() == number; }))
            << number;
    }
    EXPECT_EQ(received, (std::vector<int>{SIGTERM, SIGINT, SIGHUP}));
}

TEST(TerminationSignalsTest, TheEndOfTheSessionCountsAsTermination) {
    TerminationSignals termination;
    std::vector<int> received;
    QObject::connect(&termination, &TerminationSignals::TerminationRequested,
                     [&](int number) { received.push_back(number); });
    // Code outside QCoreApplication cannot emit aboutToQuit directly, so it is invoked by name.
    // The direct connection runs it at once, and no waiting is needed.
    ASSERT_TRUE(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit",
                                          Qt::DirectConnection));
    // No signal has the number 0, which tells the end of the session apart from a real one.
    EXPECT_EQ(received, std::vector<int>{0});
}

TEST(TerminationSignalsTest, PreviousHandlersComeBackAfterwards) {
    struct sigaction before = {};
    ::sigaction(SIGTERM, nullptr, &before);
    {
        // The inner block ends the object's life before the last look at the handler, because its
        // destructor is what restores it.
        TerminationSignals termination;
        struct sigaction during = {};
        ::sigaction(SIGTERM, nullptr, &during);
        EXPECT_NE(during.sa_handler, before.sa_handler);
    }
    struct sigaction after = {};
    ::sigaction(SIGTERM, nullptr, &after);
    EXPECT_EQ(after.sa_handler, before.sa_handler);
}

TEST(TerminationSignalsTest, ASignalBeforeTheWindowIsReportedOnceItWatches) {
    struct sigaction before = {};
    ::sigaction(SIGTERM, nullptr, &before);
    // The program installs the handlers first thing, long before Qt exists.
    ASSERT_TRUE(TerminationPipe::Install());
    // No TerminationSignals exists yet to report this, so the signal has to be kept until the one
    // created below watches.
    ASSERT_EQ(::raise(SIGTERM), 0);
    EXPECT_TRUE(TerminationPipe::Requested());
    {
        TerminationSignals termination;
        // Still set: a wait that looks at the flag must see the signal.
        EXPECT_TRUE(TerminationSignals::Requested());
        std::vector<int> received;
        // Connecting after construction loses nothing, since the waiting signal is reported only
        // when the event loop runs.
        QObject::connect(&termination, &TerminationSignals::TerminationRequested,
                         [&](int number) { received.push_back(number); });
        ASSERT_TRUE(test::WaitFor([&] { return !received.empty(); }));
        EXPECT_EQ(received, std::vector<int>{SIGTERM});
    }
    // The handlers are the program's: the window leaves them in place.
    EXPECT_TRUE(TerminationPipe::Installed());
    struct sigaction during = {};
    ::sigaction(SIGTERM, nullptr, &during);
    EXPECT_NE(during.sa_handler, before.sa_handler);
    // Whoever installed the handlers removes them: in the test before, the object did both; here
    // the explicit Install needs this call.
    TerminationPipe::Uninstall();
    struct sigaction after = {};
    ::sigaction(SIGTERM, nullptr, &after);
    EXPECT_EQ(after.sa_handler, before.sa_handler);
}

}  // namespace
}  // namespace halvora
