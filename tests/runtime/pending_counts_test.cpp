// Figures that could not be added wait on this computer and are added by a
// later run exactly once: on real files, with real kills at every step.

#include "runtime/core/pending_counts.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "common/core/applied_record.h"
#include "common/core/share_lock.h"
#include "common/core/text_file.h"
#include "runtime/core/totals_and_flags.h"
#include "tests/runtime/engine_test_support.h"
#include "tests/support/temp_dir.h"

namespace halvora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::Exists;
using test::ReadFile;
using test::WriteFile;

// Sets an environment variable for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        const char* old = std::getenv(name);
        had_ = old != nullptr;
        if (had_) old_ = old;
        if (value != nullptr) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~ScopedEnv() {
        if (had_) {
            ::setenv(name_, old_.c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }

private:
    const char* name_;
    std::string old_;
    bool had_ = false;
};

TEST(PendingCountsStore, TheFolderIsTheUsersStateFolder) {
    {
        ScopedEnv state("XDG_STATE_HOME", "/var/tmp/ann-state");
        ScopedEnv home("HOME", "/home/ann");
        EXPECT_EQ(PendingCounts::DefaultFolder(), "/var/tmp/ann-state/halvora");
    }
    {
        // A relative XDG_STATE_HOME is ignored, as the XDG rules say.
        ScopedEnv state("XDG_STATE_HOME", "relative/state");
        ScopedEnv home("HOME", "/home/ann");
        EXPECT_EQ(PendingCounts::DefaultFolder(), "/home/ann/.local/state/halvora");
    }
}

TEST(PendingCountsStore, KeepsOneLinePerRunByTotalsFileAndForgetsByIds) {
    test::TempDir dir;
    PendingCounts store(dir / "state/halvora");
    std::string a = store.NewId();
    std::string b = store.NewId();
    std::string c = store.NewId();
    EXPECT_NE(a, b);
    EXPECT_EQ(a.rfind(store.Owner() + "-", 0), 0u) << a;
    // The owner lasts: another store of the same folder has the same one.
    EXPECT_EQ(PendingCounts(dir / "state/halvora").Owner(), store.Owner());

    ASSERT_TRUE(store.Add({a, 1500000, 3, "/share/total.txt"})) << store.Problem();
    ASSERT_TRUE(store.Add({b, 7, 1, "/other share/with\ttab.txt"})) << store.Problem();
    ASSERT_TRUE(store.Add({c, 0, 2, "/share/total.txt"})) << store.Problem();
    // A path with a line end would forge a line: refused, nothing written.
    EXPECT_FALSE(store.Add({store.NewId(), 1, 1, "/share/x\r\n" + a + "\t9\t9\t/share/total.txt"}));
    // A hand-damaged line is skipped, never guessed at.
    std::string file = ReadFile(store.File());
    WriteFile(store.File(), file + "garbage line\r\nid\tx\t1\t/share/total.txt\r\n");

    std::vector<PendingCount> counts;
    ASSERT_TRUE(store.For("/share/total.txt", counts));
    ASSERT_EQ(counts.size(), 2u);
    EXPECT_EQ(counts[0].Id, a);
    EXPECT_EQ(counts[0].Bytes, 1500000u);
    EXPECT_EQ(counts[0].Files, 3u);
    EXPECT_EQ(counts[1].Id, c);
    ASSERT_TRUE(store.For("/other share/with\ttab.txt", counts));
    ASSERT_EQ(counts.size(), 1u);
    EXPECT_EQ(counts[0].Bytes, 7u);

    ASSERT_TRUE(store.Remove({a, c}));
    ASSERT_TRUE(store.For("/share/total.txt", counts));
    EXPECT_TRUE(counts.empty());
    ASSERT_TRUE(store.For("/other share/with\ttab.txt", counts));
    EXPECT_EQ(counts.size(), 1u);
    // Kept private: the figures are nobody else's business on a shared computer.
    struct stat st {};
    ASSERT_EQ(::stat(store.File().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0077, 0u);
}

TEST(PendingCountsStore, RunsOfThisComputerAtOnceLoseNoLine) {
    test::TempDir dir;
    const std::string folder = dir / "state";
    constexpr int kProcesses = 8;
    constexpr int kEach = 25;
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            PendingCounts store(folder);
            bool ok = true;
            for (int i = 0; i < kEach; ++i) ok = store.Add({store.NewId(), 1, 1, "/t"}) && ok;
            _exit(ok ? 0 : 1);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = test::WaitChild(pid, std::chrono::steady_clock::now() + 60s);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    PendingCounts store(folder);
    std::vector<PendingCount> counts;
    ASSERT_TRUE(store.For("/t", counts));
    EXPECT_EQ(counts.size(), static_cast<size_t>(kProcesses * kEach));
}

class PendingTotalsTest : public ::testing::Test {
protected:
    // The options of one workstation: its own state folder.
    TotalsUpdateOptions Station(const std::string& name) {
        TotalsUpdateOptions options;
        options.Lock.ComputerName = name;
        options.Lock.Wait = 300ms;
        options.Lock.Report = [](const std::string&) {};
        options.PendingFolder = dir_ / ("state-" + name);
        return options;
    }
    std::vector<PendingCount> Pending(const std::string& name) {
        std::vector<PendingCount> counts;
        PendingCounts(dir_ / ("state-" + name)).For(totals_, counts);
        return counts;
    }
    // Another workstation holds the lock (taken by a share's clock just now).
    void HoldLock(ShareLock& lock) {
        ShareLockOptions options;
        options.ComputerName = "PC99";
        ASSERT_EQ(lock.Acquire(ShareLock::LockPathFor(totals_), options),
                  ShareLockResult::Acquired);
    }

    test::TempDir dir_;
    std::string totals_ = dir_ / "share/total.txt";
};

// The daily run with nothing new does not queue behind another run's lock
// where there is nothing to do; where there is (figures kept from a run that
// failed to add them, a file to be made or written clean), it takes the lock.
TEST_F(PendingTotalsTest, ARunThatCopiedNothingWaitsForNoLockUnlessItHasSomethingToDo) {
    std::filesystem::create_directories(dir_ / "share");
    ShareLock other;
    HoldLock(other);
    struct Case {
        const char* content;  // nullptr: no file
        bool keptEarlier;     // PC01 keeps figures of an earlier run
        TotalsUpdateResult result;
    } cases[] = {
        {"10\r\n4\r\n", false, TotalsUpdateResult::Updated},
        {"10\r\n4\r\n", true, TotalsUpdateResult::LockNotHad},
        {"10\n4\n", false, TotalsUpdateResult::LockNotHad},
        {"10\r\n4\r\nnote\r\n", false, TotalsUpdateResult::LockNotHad},
        {"-5\r\n4\r\n", false, TotalsUpdateResult::LockNotHad},
        {nullptr, false, TotalsUpdateResult::LockNotHad},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.content != nullptr ? c.content : "no file") +
                     (c.keptEarlier ? ", figures kept" : ""));
        std::filesystem::remove(totals_);
        std::filesystem::remove_all(dir_ / "state-PC01");
        if (c.content != nullptr) WriteFile(totals_, c.content);
        if (c.keptEarlier) {
            ASSERT_EQ(UpdateTotalsFile(totals_, 1000000, 1, Station("PC01")).Result,
                      TotalsUpdateResult::LockNotHad);
        }
        TotalsUpdate update = UpdateTotalsFile(totals_, 0, 0, Station("PC01"));
        EXPECT_EQ(update.Result, c.result) << update.Problem;
        if (c.content != nullptr) {
            EXPECT_EQ(ReadFile(totals_), c.content);
        }
        EXPECT_EQ(Pending("PC01").size(), c.keptEarlier ? 1u : 0u);
    }
}

TEST_F(PendingTotalsTest, AFailedUpdateKeepsTheFiguresAndTheNextRunAddsThemOnce) {
    WriteFile(totals_, "10\r\n4\r\n");
    {
        ShareLock other;
        HoldLock(other);
        TotalsUpdate first = UpdateTotalsFile(totals_, 3000000, 2, Station("PC01"));
        EXPECT_EQ(first.Result, TotalsUpdateResult::LockNotHad);
        EXPECT_TRUE(first.KeptPending);
        TotalsUpdate second = UpdateTotalsFile(totals_, 1000000, 1, Station("PC01"));
        EXPECT_EQ(second.Result, TotalsUpdateResult::LockNotHad);
        EXPECT_EQ(ReadFile(totals_), "10\r\n4\r\n");
        EXPECT_EQ(Pending("PC01").size(), 2u);
    }
    // Another workstation's run adds only its own: the figures wait where
    // they were kept.
    ASSERT_TRUE(UpdateTotalsFile(totals_, 0, 5, Station("PC02")));
    EXPECT_EQ(ReadFile(totals_), "10\r\n9\r\n");

    TotalsUpdate third = UpdateTotalsFile(totals_, 2000000, 1, Station("PC01"));
    ASSERT_TRUE(third) << third.Problem;
    EXPECT_EQ(third.EarlierAdded, 2u);
    EXPECT_EQ(ReadFile(totals_), "16\r\n13\r\n");
    EXPECT_TRUE(Pending("PC01").empty());
    // Nothing more to add: the next run adds only itself.
    ASSERT_TRUE(UpdateTotalsFile(totals_, 0, 1, Station("PC01")));
    EXPECT_EQ(ReadFile(totals_), "16\r\n14\r\n");
}

// A run that holds the lock past the stale bound (a suspended laptop) has it
// broken and taken by another: it must not replace the file that the other
// is about to write.
TEST_F(PendingTotalsTest, ALockBrokenBeforeTheReplaceLeavesTheFileAlone) {
    WriteFile(totals_, "10\r\n4\r\n");
    TotalsUpdateOptions options = Station("PC01");
    std::string taker = "PC99\r\n1\r\n0\r\ntaker\r\n";
    options.AfterStep = [&](TotalsStep step) {
        if (step != TotalsStep::LockTaken) return;
        const std::string lock = ShareLock::LockPathFor(totals_);
        fs::remove_all(lock);
        WriteFile(ShareLock::HolderFileOf(lock), taker);
    };
    TotalsUpdate update = UpdateTotalsFile(totals_, 3000000, 2, options);
    EXPECT_EQ(update.Result, TotalsUpdateResult::LockLost);
    EXPECT_TRUE(update.KeptPending);
    EXPECT_EQ(ReadFile(totals_), "10\r\n4\r\n");
    EXPECT_FALSE(Exists(AppliedRecordPathFor(totals_)));
    EXPECT_EQ(ReadFile(ShareLock::HolderFileOf(ShareLock::LockPathFor(totals_))), taker)
        << "the other holder's lock stays";

    fs::remove_all(ShareLock::LockPathFor(totals_));
    ASSERT_TRUE(UpdateTotalsFile(totals_, 0, 1, Station("PC01")));
    EXPECT_EQ(ReadFile(totals_), "13\r\n7\r\n");
}

// Killed (SIGKILL, in a child of its own) right after each step of adding
// its figures and an earlier run's; then another workstation counts, then
// this one runs again. Every figure is in the totals exactly once.
TEST_F(PendingTotalsTest, AKillAtAnyStepNeitherLosesNorDoublesAFigure) {
    const TotalsStep steps[] = {TotalsStep::PendingKept, TotalsStep::LockTaken,
                                TotalsStep::RecordWritten, TotalsStep::TotalsReplaced,
                                TotalsStep::PendingCleared};
    for (TotalsStep step : steps) {
        for (bool otherRunBetween : {false, true}) {
            SCOPED_TRACE(
                "killed after step " + std::to_string(static_cast<int>(step)) +
                (otherRunBetween ? ", another workstation counts before the next run" : ""));
            fs::remove_all(dir_ / "share");
            fs::remove_all(dir_ / "state-PC01");
            WriteFile(totals_, "10\r\n4\r\n");
            // An earlier run of PC01 that could not count: 1 MB, 1 file.
            {
                ShareLock other;
                HoldLock(other);
                ASSERT_TRUE(UpdateTotalsFile(totals_, 1000000, 1, Station("PC01")).KeptPending);
            }
            // This run: 2 MB, 2 files, killed after the step.
            pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                TotalsUpdateOptions options = Station("PC01");
                options.AfterStep = [step](TotalsStep reached) {
                    if (reached == step) ::raise(SIGKILL);
                };
                UpdateTotalsFile(totals_, 2000000, 2, options);
                _exit(0);
            }
            int status = test::WaitChild(child, std::chrono::steady_clock::now() + 60s);
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
            // A lock left by a killed process of this computer is broken at once
            // there; another workstation waits until it is stale by the share's
            // clock, which is what the lock's date says here.
            if (otherRunBetween) {
                const std::string lock = ShareLock::LockPathFor(totals_);
                timespec old[2] = {{std::time(nullptr) - 600, 0}, {std::time(nullptr) - 600, 0}};
                if (Exists(lock)) {
                    ::utimensat(AT_FDCWD, ShareLock::HolderFileOf(lock).c_str(), old, 0);
                    ASSERT_EQ(::utimensat(AT_FDCWD, lock.c_str(), old, 0), 0);
                }
                TotalsUpdate between = UpdateTotalsFile(totals_, 0, 100, Station("PC02"));
                ASSERT_TRUE(between) << between.Problem;
            }
            TotalsUpdate next = UpdateTotalsFile(totals_, 4000000, 4, Station("PC01"));
            ASSERT_TRUE(next) << next.Problem;
            const int other = otherRunBetween ? 100 : 0;
            EXPECT_EQ(ReadFile(totals_), "17\r\n" + std::to_string(11 + other) + "\r\n");
            EXPECT_TRUE(Pending("PC01").empty());
            // And a run after that adds only itself.
            ASSERT_TRUE(UpdateTotalsFile(totals_, 0, 1, Station("PC01")));
            EXPECT_EQ(ReadFile(totals_), "17\r\n" + std::to_string(12 + other) + "\r\n");
        }
    }
}

// The record remembers ids only as long as somebody may still bring them.
TEST(AppliedRecordTest, KeepsWhatMayComeAgainAndForgetsWhatCannot) {
    AppliedRecord old;
    old.After = {12, 7};
    old.Last = {"ann-3", "bob-1"};
    old.Base = {"ann-1", "ann-2", "cid-1"};
    // The file holds what the last update made: its last ids count.
    EXPECT_EQ(old.AddedTo({12, 7}),
              (std::set<std::string>{"ann-1", "ann-2", "ann-3", "bob-1", "cid-1"}));
    // The file does not (killed before the replace): they do not.
    EXPECT_EQ(old.AddedTo({10, 4}), (std::set<std::string>{"ann-1", "ann-2", "cid-1"}));

    // Ann's store still keeps ann-2 only: ann-1 and ann-3 can never come again.
    AppliedRecord next =
        NextAppliedRecord(old, {12, 7}, "ann", {"ann-2", "ann-4"}, {"ann-4"}, {13, 8}, 100);
    EXPECT_EQ(next.Base, (std::vector<std::string>{"ann-2", "cid-1", "bob-1"}));
    EXPECT_EQ(next.Last, (std::vector<std::string>{"ann-4"}));
    EXPECT_EQ(next.After, (Totals{13, 8}));
    // The newest within the limit.
    next = NextAppliedRecord(old, {12, 7}, "dan", {}, {"dan-1"}, {13, 8}, 2);
    EXPECT_EQ(next.Base, (std::vector<std::string>{"ann-3", "bob-1"}));

    test::TempDir dir;
    WriteFile(dir / "r", FormatAppliedRecord(next));
    std::optional<AppliedRecord> read = ReadAppliedRecord(dir / "r");
    ASSERT_TRUE(read);
    EXPECT_EQ(read->After, next.After);
    EXPECT_EQ(read->Last, next.Last);
    EXPECT_EQ(read->Base, next.Base);
    EXPECT_TRUE(ReadAppliedRecord(dir / "missing").has_value());
}

// A share that will not let a lock folder be made (here: a read-only mount
// of the totals folder): an error of its own, and the figures are added by
// the first run that can.
TEST_F(PendingTotalsTest, ARefusedLockFolderKeepsTheFiguresForTheFirstRunThatCan) {
    WriteFile(totals_, "10\r\n4\r\n");
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const std::string share = dir_ / "share";
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount(share.c_str(), share.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
            ::mount(nullptr, share.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) !=
                0) {
            _exit(77);
        }
        TotalsUpdate update = UpdateTotalsFile(totals_, 3000000, 2, Station("PC01"));
        _exit(update.Result == TotalsUpdateResult::LockRefused && update.KeptPending ? 0 : 1);
    }
    int status = test::WaitChild(child, std::chrono::steady_clock::now() + 60s);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no private mount namespace here";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(ReadFile(totals_), "10\r\n4\r\n");
    EXPECT_EQ(Pending("PC01").size(), 1u);

    ASSERT_TRUE(UpdateTotalsFile(totals_, 0, 1, Station("PC01")));
    EXPECT_EQ(ReadFile(totals_), "13\r\n7\r\n");
    EXPECT_TRUE(Pending("PC01").empty());
}

}  // namespace
}  // namespace halvora
