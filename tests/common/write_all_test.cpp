#include "common/core/write_all.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>

namespace halvora {
namespace {

extern "C" void IgnoreAlarm(int) {}

// A pipe drained slowly while a timer interrupts the writer every
// millisecond: write() comes back short or with EINTR many times.
TEST(WriteAll, GoesOnAfterShortWritesAndSignals) {
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    std::string data(1 << 20, '\0');
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7 + i / 4096);

    sigset_t alarm;
    sigemptyset(&alarm);
    sigaddset(&alarm, SIGALRM);
    ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &alarm, nullptr), 0);  // the reader never gets it
    std::string received;
    std::thread reader([&] {
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(fds[0], buffer, sizeof buffer)) != 0) {
            if (n < 0) continue;
            received.append(buffer, static_cast<size_t>(n));
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    struct sigaction action {
    }, old{};
    action.sa_handler = IgnoreAlarm;  // no SA_RESTART: write() is cut short
    ASSERT_EQ(::sigaction(SIGALRM, &action, &old), 0);
    itimerval every{{0, 1000}, {0, 1000}}, off{};
    ::setitimer(ITIMER_REAL, &every, nullptr);
    ASSERT_EQ(::pthread_sigmask(SIG_UNBLOCK, &alarm, nullptr), 0);

    bool ok = WriteAll(fds[1], data);

    ::setitimer(ITIMER_REAL, &off, nullptr);
    ::sigaction(SIGALRM, &old, nullptr);
    ::close(fds[1]);
    reader.join();
    ::close(fds[0]);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(received == data) << "received " << received.size() << " of " << data.size();
}

TEST(WriteAll, AFullDiskIsAFailureWithItsReason) {
    int fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    if (fd < 0) GTEST_SKIP() << "no /dev/full";
    errno = 0;
    EXPECT_EQ(WriteFully(fd, "abc", 3), 0u);
    EXPECT_EQ(errno, ENOSPC);
    EXPECT_FALSE(WriteAll(fd, "abc"));
    EXPECT_TRUE(WriteAll(fd, ""));  // nothing to write is no failure
    ::close(fd);
}

}  // namespace
}  // namespace halvora
