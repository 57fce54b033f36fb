// The share-wide lock itself, taken at once by processes of two SMB clients
// of one share: no two holders ever overlap, and no lock is left behind.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/core/share_lock.h"
#include "tests/support/samba_share.h"
#include "tests/support/temp_dir.h"

namespace halvora {
namespace {

long long NowMicroseconds() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000000LL + now.tv_nsec / 1000;
}

struct Hold {
    long long from = 0;
    long long to = 0;
    int holder = 0;
};

TEST(RuntimeOnShareLock, HoldersOnTwoClientsNeverOverlap) {
    std::string why = test::SambaShare::Unavailable();
    if (!why.empty()) GTEST_SKIP() << why;
    test::TempDir dir;
    test::SambaShare share(dir / "smb");
    const std::vector<std::string> mounts = {share.Mount("PC01"), share.Mount("PC02")};
    const int kProcesses = 16;
    const int kRounds = 3;

    // Each process writes its holds (monotonic times, one clock for all) to
    // a local file; they all start in the same moment.
    const long long start = NowMicroseconds() + 300000;
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid != 0) {
            children.push_back(pid);
            continue;
        }
        while (NowMicroseconds() < start) ::usleep(100);
        std::ofstream out(dir / ("holds-" + std::to_string(p)));
        int failures = 0;
        for (int round = 0; round < kRounds; ++round) {
            ShareLockOptions options;
            options.ComputerName = p % 2 == 0 ? "PC01" : "PC02";
            // What is tested is that holds never overlap, not how long a
            // wait may last: on a loaded machine 48 holds through the FUSE
            // client can take longer than the program's own bound.
            options.Wait = std::chrono::minutes(5);
            ShareLock lock;
            if (lock.Acquire(mounts[p % 2] + "/total.txt.lock", options) !=
                ShareLockResult::Acquired) {
                ++failures;
                continue;
            }
            long long from = NowMicroseconds();
            ::usleep(20000);
            long long to = NowMicroseconds();
            if (!lock.Release()) ++failures;
            out << from << " " << to << "\n";
        }
        out.close();
        ::_exit(failures == 0 ? 0 : 1);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a lock was not had";
    }

    std::vector<Hold> holds;
    for (int p = 0; p < kProcesses; ++p) {
        std::ifstream in(dir / ("holds-" + std::to_string(p)));
        Hold hold;
        hold.holder = p;
        while (in >> hold.from >> hold.to) holds.push_back(hold);
    }
    EXPECT_EQ(holds.size(), static_cast<size_t>(kProcesses * kRounds));
    std::sort(holds.begin(), holds.end(),
              [](const Hold& a, const Hold& b) { return a.from < b.from; });
    for (size_t i = 1; i < holds.size(); ++i) {
        EXPECT_GE(holds[i].from, holds[i - 1].to)
            << "process " << holds[i].holder << " took the lock while process "
            << holds[i - 1].holder << " held it";
    }
    EXPECT_FALSE(test::Exists(share.servedFolder() + "/total.txt.lock"));
}

}  // namespace
}  // namespace halvora
