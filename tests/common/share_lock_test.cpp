// The lock file that guards the totals file on a share, on real files.

#include "common/core/share_lock.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <atomic>
#include <ctime>
#include <filesystem>
#include <functional>
#include <thread>

#include "tests/support/temp_dir.h"

namespace halvora {
namespace {

using namespace std::chrono_literals;

std::string LockContent(const std::string& computer, long long pid, long long time) {
    return computer + "\r\n" + std::to_string(pid) + "\r\n" + std::to_string(time) +
           "\r\ntoken\r\n";
}

// A process id that has just ended.
pid_t EndedProcess() {
    pid_t pid = ::fork();
    if (pid == 0) _exit(0);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return pid;
}

class ShareLockTest : public ::testing::Test {
protected:
    ShareLockOptions Options(std::chrono::milliseconds wait = 300ms) {
        ShareLockOptions options;
        options.ComputerName = "PC07";
        options.Wait = wait;
        options.RetryEvery = 20ms;
        options.Report = [this](const std::string& line) { reports_.push_back(line); };
        return options;
    }
    bool Reported(const std::string& part) const {
        for (const std::string& line : reports_) {
            if (line.find(part) != std::string::npos) return true;
        }
        return false;
    }

    test::TempDir dir_;
    std::string lock_ = dir_ / "total.txt.lock";
    std::vector<std::string> reports_;
};

TEST_F(ShareLockTest, ALockThatIsNotThereHasNoAgeToBeStaleBy) {
    // A waiter that looks at a lock just as its holder gives it up must not
    // take the missing lock's time for the epoch: judged stale for it, it
    // broke the fresh lock of the next holder.
    EXPECT_FALSE(ShareLock::LockTime(lock_).has_value());
    ASSERT_EQ(::mkdir(lock_.c_str(), 0700), 0);
    test::WriteFile(ShareLock::HolderFileOf(lock_), LockContent("PC08", 1, 0));
    struct utimbuf old {};
    old.actime = old.modtime = 1000000000;
    ASSERT_EQ(::utime(ShareLock::HolderFileOf(lock_).c_str(), &old), 0);
    ASSERT_EQ(::utime(lock_.c_str(), &old), 0);
    std::optional<std::time_t> taken = ShareLock::LockTime(lock_);
    ASSERT_TRUE(taken.has_value());
    EXPECT_EQ(*taken, 1000000000);
}

TEST_F(ShareLockTest, HolderIsWrittenAndTheLockIsRemovedOnRelease) {
    EXPECT_EQ(ShareLock::LockPathFor(dir_ / "total.txt"), lock_);
    {
        ShareLock lock;
        ASSERT_EQ(lock.Acquire(lock_, Options()), ShareLockResult::Acquired);
        EXPECT_TRUE(lock.Held());
        EXPECT_TRUE(std::filesystem::is_directory(lock_));
        std::string content = test::ReadFile(ShareLock::HolderFileOf(lock_));
        EXPECT_EQ(content.rfind("PC07\r\n" + std::to_string(::getpid()) + "\r\n", 0), 0u)
            << content;

        // A second holder waits its bound and says who holds the lock.
        ShareLock second;
        EXPECT_EQ(second.Acquire(lock_, Options()), ShareLockResult::TimedOut);
        EXPECT_FALSE(second.Held());
        EXPECT_NE(second.Problem().find("PC07, process " + std::to_string(::getpid())),
                  std::string::npos)
            << second.Problem();
        EXPECT_TRUE(Reported("waiting for the lock " + lock_));
        EXPECT_EQ(test::ReadFile(ShareLock::HolderFileOf(lock_)), content)
            << "a waiter never touches a live lock";
    }
    // Given up and removed, with nothing left beside it.
    EXPECT_TRUE(std::filesystem::is_empty(dir_.path()));
}

// Sets the modification time of a lock (and of its holder file) as the share
// would report it: `age` seconds before now.
void AgeLock(const std::string& lock, long long age) {
    struct utimbuf old = {static_cast<time_t>(std::time(nullptr) - age),
                          static_cast<time_t>(std::time(nullptr) - age)};
    std::string holder = ShareLock::HolderFileOf(lock);
    if (std::filesystem::is_directory(lock) && test::Exists(holder)) {
        ASSERT_EQ(::utime(holder.c_str(), &old), 0);
    }
    ASSERT_EQ(::utime(lock.c_str(), &old), 0);
}

TEST_F(ShareLockTest, StaleLocksAreBrokenLiveOnesAreNot) {
    const long long now = std::time(nullptr);
    struct Case {
        const char* name;
        std::string content;
        long long age;  // by the share's clock
        bool broken;
    } cases[] = {
        {"another computer, fresh", LockContent("PC11", 1, now - 5), 5, false},
        {"another computer, 3 minutes old", LockContent("PC11", 1, now - 180), 180, true},
        // The holder's own clock says nothing: a workstation 150 s behind
        // keeps its live lock, one hours ahead loses its dead one.
        {"holder's clock behind, lock fresh", LockContent("PC11", 1, now - 150), 2, false},
        {"holder's clock far behind, lock fresh", LockContent("PC11", 1, now - 86400), 2, false},
        {"holder's clock ahead, lock 3 minutes old", LockContent("PC11", 1, now + 36000), 180,
         true},
        {"this computer, process alive", LockContent("PC07", ::getppid(), now - 5), 5, false},
        {"this computer, process ended", LockContent("PC07", EndedProcess(), now - 5), 5, true},
        // The same process id on another computer says nothing about its holder.
        {"another computer, our ended pid", LockContent("PC11", EndedProcess(), now - 5), 5, false},
        {"being written", "", 5, false},
    };
    // The lock folder of this version, and the lock file an older one left.
    for (bool folder : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (folder ? ", folder" : ", file"));
            reports_.clear();
            std::string holderFile = folder ? ShareLock::HolderFileOf(lock_) : lock_;
            if (folder && c.content.empty()) {
                std::filesystem::create_directory(lock_);
            } else {
                test::WriteFile(holderFile, c.content);
            }
            AgeLock(lock_, c.age);
            ShareLock lock;
            ShareLockResult result = lock.Acquire(lock_, Options());
            if (c.broken) {
                EXPECT_EQ(result, ShareLockResult::Acquired);
                EXPECT_TRUE(Reported("broke the stale lock " + lock_));
            } else {
                EXPECT_EQ(result, ShareLockResult::TimedOut);
                EXPECT_FALSE(Reported("broke"));
                EXPECT_EQ(ShareLock::ReadLock(lock_).value_or("<none>"), c.content);
            }
            lock.Release();
            std::filesystem::remove_all(lock_);
            // Nothing of a broken lock is left beside it, nor of the clock's probe.
            EXPECT_TRUE(std::filesystem::is_empty(dir_.path()));
        }
    }
}

// The peak of this process's resident memory, in KiB.
long PeakResidentKiB() {
    std::string status = test::ReadFile("/proc/self/status");
    size_t at = status.find("VmHWM:");
    return at == std::string::npos ? -1 : std::atol(status.c_str() + at + 6);
}

// A holder file that is huge, or no file at all, is a damaged lock: never
// read whole, never blocked on, broken by its age alone.
TEST_F(ShareLockTest, ADamagedHolderIsJudgedByItsAgeAndNeverReadWhole) {
    struct Case {
        const char* name;
        std::function<void(const std::string&)> make;
    } cases[] = {
        {"1 GiB holder",
         [](const std::string& holder) {
             test::WriteFile(holder, "PC11\r\n1\r\n");
             ASSERT_EQ(::truncate(holder.c_str(), 1LL << 30), 0);
         }},
        {"a FIFO", [](const std::string& holder) { ASSERT_EQ(::mkfifo(holder.c_str(), 0644), 0); }},
        {"a folder", [](const std::string& holder) { std::filesystem::create_directory(holder); }},
        {"a link",
         [this](const std::string& holder) {
             test::WriteFile(dir_ / "elsewhere", LockContent("PC11", 1, std::time(nullptr)));
             std::filesystem::create_symlink(dir_ / "elsewhere", holder);
         }},
    };
    for (const Case& c : cases) {
        for (long long age : {5LL, 600LL}) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(age) + " s old");
            reports_.clear();
            std::filesystem::create_directory(lock_);
            c.make(ShareLock::HolderFileOf(lock_));
            AgeLock(lock_, age);
            EXPECT_EQ(ShareLock::ReadLock(lock_), std::nullopt);
            // Measured in a child of its own, whose peak starts where it is now.
            pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                test::WriteFile("/proc/self/clear_refs", "5");
                long before = PeakResidentKiB();
                ShareLock lock;
                ShareLockResult result = lock.Acquire(lock_, Options());
                long grown = PeakResidentKiB() - before;
                lock.Release();
                bool expected =
                    result == (age > 120 ? ShareLockResult::Acquired : ShareLockResult::TimedOut);
                _exit(!expected ? 1 : grown > 10 * 1024 ? 2 : 0);
            }
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFEXITED(status));
            EXPECT_NE(WEXITSTATUS(status), 1) << "wrong result";
            EXPECT_NE(WEXITSTATUS(status), 2) << "the holder cost more than 10 MB";
            EXPECT_EQ(test::Exists(lock_), age <= 120);
            std::filesystem::remove_all(lock_);
            std::filesystem::remove(dir_ / "elsewhere");
        }
    }
}

// A crash between the lock folder and its holder file leaves an empty
// folder; an older version left an empty lock file. Both go by their age.
TEST_F(ShareLockTest, AnEmptyLockLeftByACrashIsBrokenByItsAge) {
    for (bool folder : {true, false}) {
        SCOPED_TRACE(folder ? "empty folder" : "empty file of an older version");
        for (long long age : {5LL, 600LL}) {
            reports_.clear();
            if (folder) {
                std::filesystem::create_directory(lock_);
            } else {
                test::WriteFile(lock_, "");
            }
            struct utimbuf old = {std::time(nullptr) - age, std::time(nullptr) - age};
            ASSERT_EQ(::utime(lock_.c_str(), &old), 0);
            ShareLock lock;
            EXPECT_EQ(lock.Acquire(lock_, Options()),
                      age > 120 ? ShareLockResult::Acquired : ShareLockResult::TimedOut);
            EXPECT_EQ(Reported("broke the stale lock"), age > 120);
            lock.Release();
            std::filesystem::remove_all(lock_);
        }
    }
}

// Given-up or broken locks that a share kept are cleared by a later holder
// once old; young ones may still be at work, and other files stay.
TEST_F(ShareLockTest, LeftoversOfOldLocksAreClearedByTheNextHolder) {
    const long long now = std::time(nullptr);
    struct Leftover {
        std::string name;
        long long age;
        bool cleared;
    } leftovers[] = {
        {"total.txt.lock.released.12.345", 600, true},  {"total.txt.lock.broken.12.345", 600, true},
        {"total.txt.lock.released.13.999", 5, false},   {"total.txt.sent-2026-12-16", 600, false},
        {"other.txt.lock.released.12.345", 600, false},
    };
    for (const Leftover& l : leftovers) {
        test::WriteFile(ShareLock::HolderFileOf(dir_ / l.name), LockContent("PC11", 1, now));
        struct utimbuf old = {static_cast<time_t>(now - l.age), static_cast<time_t>(now - l.age)};
        ASSERT_EQ(::utime((dir_ / l.name).c_str(), &old), 0);
    }
    ShareLock lock;
    ASSERT_EQ(lock.Acquire(lock_, Options()), ShareLockResult::Acquired);
    for (const Leftover& l : leftovers) EXPECT_NE(test::Exists(dir_ / l.name), l.cleared) << l.name;
}

TEST_F(ShareLockTest, TheStopFlagEndsTheWait) {
    test::WriteFile(lock_, LockContent("PC11", 1, std::time(nullptr)));
    std::atomic<bool> stop{false};
    ShareLockOptions options = Options(10min);
    options.Stop = &stop;
    std::thread signal([&] {
        std::this_thread::sleep_for(100ms);
        stop = true;
    });
    ShareLock lock;
    EXPECT_EQ(lock.Acquire(lock_, options), ShareLockResult::Stopped);
    signal.join();
    EXPECT_NE(lock.Problem().find("interrupted"), std::string::npos) << lock.Problem();
    EXPECT_TRUE(test::Exists(lock_));

    // Already stopped: a free lock is still taken, a held one not waited for.
    std::filesystem::remove(lock_);
    EXPECT_EQ(lock.Acquire(lock_, options), ShareLockResult::Acquired);
    ShareLock other;
    EXPECT_EQ(other.Acquire(lock_, options), ShareLockResult::Stopped);
}

TEST_F(ShareLockTest, ALockThatCannotBeCreatedFailsAtOnce) {
    ShareLock lock;
    // Neither a folder nor a file: never taken, never broken.
    ASSERT_EQ(::mkfifo(lock_.c_str(), 0644), 0);
    EXPECT_EQ(lock.Acquire(lock_, Options(10min)), ShareLockResult::Failed);
    std::filesystem::remove(lock_);
    std::filesystem::create_symlink(dir_ / "elsewhere", lock_);
    EXPECT_EQ(lock.Acquire(lock_, Options(10min)), ShareLockResult::Failed);
    EXPECT_FALSE(test::Exists(dir_ / "elsewhere"));
    EXPECT_TRUE(std::filesystem::is_symlink(lock_));
    EXPECT_EQ(lock.Acquire(dir_ / "missing/total.txt.lock", Options(10min)),
              ShareLockResult::Failed);
    EXPECT_NE(lock.Problem().find("cannot be created"), std::string::npos) << lock.Problem();
}

TEST_F(ShareLockTest, ReleaseLeavesALockThatAnotherHolderTookOver) {
    ShareLock lock;
    ASSERT_EQ(lock.Acquire(lock_, Options()), ShareLockResult::Acquired);
    // Held past the stale bound, broken and taken by another workstation.
    std::filesystem::remove_all(lock_);
    std::string other = LockContent("PC11", 42, std::time(nullptr));
    test::WriteFile(ShareLock::HolderFileOf(lock_), other);
    EXPECT_FALSE(lock.StillHeld());
    lock.Release();
    EXPECT_EQ(test::ReadFile(ShareLock::HolderFileOf(lock_)), other);
}

TEST_F(ShareLockTest, StillHeldWhileNobodyTookTheLock) {
    ShareLock lock;
    EXPECT_FALSE(lock.StillHeld());
    ASSERT_EQ(lock.Acquire(lock_, Options()), ShareLockResult::Acquired);
    EXPECT_TRUE(lock.StillHeld());
    // Broken and gone, with nobody else in it yet.
    std::filesystem::remove_all(lock_);
    EXPECT_FALSE(lock.StillHeld());
}

}  // namespace
}  // namespace halvora
