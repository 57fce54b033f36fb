// Moving the mailed counter file aside: never a lost count, never a replaced
// copy, and nothing touched when the lock or the file is not there.

#include "administrator/core/counter_file_aside.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "administrator/core/counter_mail.h"
#include "administrator/core/send_mail_texts.h"
#include "common/core/text_file.h"
#include "runtime/core/totals_and_flags.h"
#include "tests/administrator/admin_test_support.h"
#include "tests/administrator/window_text_keys.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_for.h"

namespace halvora::admin {
namespace {

using halvora::test::Exists;
using halvora::test::ReadFile;
using halvora::test::WriteFile;
using ::testing::IsEmpty;

std::time_t NoonOf16December2026() {
    std::tm day{};
    day.tm_year = 2026 - 1900;
    day.tm_mon = 11;
    day.tm_mday = 16;
    day.tm_hour = 12;
    day.tm_isdst = -1;
    return std::mktime(&day);
}

// A lock that is never had, and one that notes when it was held.
class RefusingLock : public TotalsLock {
public:
    bool Acquire(const std::string&) override { return false; }
    void Release() override {}
    std::string Problem() const override { return "held by PC03"; }
};

class NotingLock : public TotalsLock {
public:
    bool Acquire(const std::string& file) override {
        lockedFile = file;
        held = true;
        return true;
    }
    void Release() override { held = false; }
    std::string Problem() const override { return {}; }
    std::string lockedFile;
    bool held = false;
};

TEST(CounterFileAside, MovesTheFileToItsDatedNameUnderTheLock) {
    halvora::test::TempDir dir;
    const std::string counter = dir / "total.txt";
    WriteFile(counter, "12\r\n34\r\n");
    NotingLock lock;
    AsideResult r = MoveCounterFileAside(counter, NoonOf16December2026(), lock);
    EXPECT_EQ(r.Outcome, AsideOutcome::Moved);
    EXPECT_EQ(r.DatedCopy, counter + ".sent-2026-12-16");
    EXPECT_EQ(lock.lockedFile, counter);
    EXPECT_FALSE(lock.held);
    EXPECT_FALSE(Exists(counter));
    EXPECT_EQ(ReadFile(r.DatedCopy), "12\r\n34\r\n");

    // The same day again: the first copy keeps its counts.
    WriteFile(counter, "1\r\n2\r\n");
    r = MoveCounterFileAside(counter, NoonOf16December2026(), lock);
    EXPECT_EQ(r.DatedCopy, counter + ".sent-2026-12-16-2");
    EXPECT_EQ(ReadFile(counter + ".sent-2026-12-16"), "12\r\n34\r\n");
    EXPECT_EQ(ReadFile(r.DatedCopy), "1\r\n2\r\n");
}

TEST(CounterFileAside, LeavesEverythingInPlaceWhenItCannotMove) {
    halvora::test::TempDir dir;
    WriteFile(dir / "total.txt", "12\r\n34\r\n");
    std::filesystem::create_directory(dir / "a folder");
    struct Case {
        std::string path;
        bool refuseLock;
        AsideOutcome outcome;
    };
    const Case cases[] = {
        {dir / "total.txt", true, AsideOutcome::LockNotHad},
        {dir / "missing.txt", false, AsideOutcome::NoFile},
        {dir / "a folder", false, AsideOutcome::NoFile},
        {"", false, AsideOutcome::NoFile},
    };
    for (const Case& c : cases) {
        RefusingLock refusing;
        NotingLock noting;
        TotalsLock& lock = c.refuseLock ? static_cast<TotalsLock&>(refusing) : noting;
        AsideResult r = MoveCounterFileAside(c.path, NoonOf16December2026(), lock);
        EXPECT_EQ(r.Outcome, c.outcome) << c.path;
        EXPECT_TRUE(r.DatedCopy.empty()) << c.path;
        EXPECT_FALSE(noting.held) << c.path;
    }
    EXPECT_EQ(ReadFile(dir / "total.txt"), "12\r\n34\r\n");
    EXPECT_THAT(RefusingLock().Problem(), "held by PC03");
    size_t entries = 0;
    for (auto& e : std::filesystem::directory_iterator(dir.path())) {
        (void)e;
        ++entries;
    }
    EXPECT_EQ(entries, 2u);  // total.txt and the folder: no copy, no leftover
}

// A mail that did not go out: its copy's counts go back into the counter
// file, added to a new one that a backup started meanwhile, and the copy goes.
TEST(CounterFileAside, CountsOfAnUnsentCopyArePutBackOnce) {
    struct Case {
        const char* name;
        const char* current;  // nullptr: no counter file (no backup since)
        const char* aside;
        const char* expected;
    } cases[] = {
        {"no backup since", nullptr, "12\r\n34\r\n", "12\r\n34\r\n"},
        {"a backup started a new file", "3\r\n2\r\n", "12\r\n34\r\n", "15\r\n36\r\n"},
        {"hand-edited lines count as 0", "x\r\n2\r\n", "12\r\n-4\r\n", "12\r\n2\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        halvora::test::TempDir dir;
        const std::string counter = dir / "total.txt";
        const std::string aside = counter + ".sent-2026-12-16";
        if (c.current != nullptr) WriteFile(counter, c.current);
        WriteFile(aside, c.aside);
        auto lock = MakeRuntimeTotalsLock("PC07");
        PutBackResult r = PutCountsBack(counter, aside, *lock);
        EXPECT_EQ(r.Outcome, PutBackOutcome::PutBack) << r.Problem;
        EXPECT_EQ(ReadFile(counter), c.expected);
        EXPECT_FALSE(Exists(aside));
        EXPECT_FALSE(Exists(counter + ".lock"));
    }
    // The lock kept elsewhere: nothing changes, the counts stay in the copy.
    halvora::test::TempDir dir;
    WriteFile(dir / "total.txt", "3\r\n2\r\n");
    WriteFile(dir / "total.txt.sent-2026-12-16", "12\r\n34\r\n");
    RefusingLock refusing;
    EXPECT_EQ(PutCountsBack(dir / "total.txt", dir / "total.txt.sent-2026-12-16", refusing).Outcome,
              PutBackOutcome::LockNotHad);
    EXPECT_EQ(ReadFile(dir / "total.txt"), "3\r\n2\r\n");
    EXPECT_EQ(ReadFile(dir / "total.txt.sent-2026-12-16"), "12\r\n34\r\n");
}

// A run killed after its figures went into the totals file, but before it
// cleared them on its computer, is cut off; then the file is mailed (and
// maybe put back). Its next run must not add them a second time.
TEST(CounterFileAside, FiguresOfARunCutOffStayAddedOnceAcrossTheMail) {
    for (bool putBack : {false, true}) {
        SCOPED_TRACE(putBack ? "the mail did not go out" : "mailed");
        halvora::test::TempDir dir;
        const std::string counter = dir / "total.txt";
        WriteFile(counter, "10\r\n4\r\n");
        TotalsUpdateOptions options;
        options.Lock.ComputerName = "PC01";
        options.PendingFolder = dir / "state";
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            TotalsUpdateOptions killed = options;
            killed.AfterStep = [](TotalsStep step) {
                if (step == TotalsStep::TotalsReplaced) ::raise(SIGKILL);
            };
            UpdateTotalsFile(counter, 3000000, 2, killed);
            _exit(0);
        }
        int status = halvora::test::WaitChild(
            child, std::chrono::steady_clock::now() + std::chrono::seconds(60));
        ASSERT_TRUE(WIFSIGNALED(status));
        ASSERT_EQ(ReadFile(counter), "13\r\n6\r\n");

        // The same computer: the killed run's lock goes at once.
        auto lock = MakeRuntimeTotalsLock("PC01");
        AsideResult aside = MoveCounterFileAside(counter, NoonOf16December2026(), *lock);
        ASSERT_EQ(aside.Outcome, AsideOutcome::Moved) << aside.Problem;
        if (putBack) {
            ASSERT_EQ(PutCountsBack(counter, aside.DatedCopy, *lock).Outcome,
                      PutBackOutcome::PutBack);
        }
        ASSERT_TRUE(UpdateTotalsFile(counter, 1000000, 1, options));
        EXPECT_EQ(ReadFile(counter), putBack ? "14\r\n7\r\n" : "1\r\n1\r\n");
        if (!putBack) {
            EXPECT_EQ(ReadFile(aside.DatedCopy), "13\r\n6\r\n");
        }
    }
}

// Sums both lines over the counter file and all its dated copies.
Totals SumOfAllCopies(const halvora::test::TempDir& dir, int* copies) {
    Totals sum;
    *copies = 0;
    for (auto& e : std::filesystem::directory_iterator(dir.path())) {
        const std::string name = e.path().filename().string();
        if (name != "total.txt" && !name.starts_with("total.txt.sent-")) continue;
        if (name != "total.txt") ++*copies;
        std::vector<std::string> lines = SplitLines(ReadFile(e.path().string()));
        if (lines.size() > 0) sum.Megabytes += TotalsLineValue(lines[0]);
        if (lines.size() > 1) sum.Files += TotalsLineValue(lines[1]);
    }
    return sum;
}

TEST(CounterFileAside, NoCountIsLostWhileAnotherProcessUpdatesTheTotals) {
    halvora::test::TempDir dir;
    const std::string counter = dir / "total.txt";
    int stop[2];
    int counted[2];
    ASSERT_EQ(::pipe(stop), 0);
    ASSERT_EQ(::pipe(counted), 0);
    pid_t runtime = ::fork();
    ASSERT_GE(runtime, 0);
    if (runtime == 0) {
        // A stream of backups, each adding 1 MB and 1 file, until told to stop.
        ::close(stop[1]);
        ::close(counted[0]);
        ::fcntl(stop[0], F_SETFL, O_NONBLOCK);
        long updates = 0;
        char byte = 0;
        while (::read(stop[0], &byte, 1) < 0) {
            if (UpdateTotalsFile(counter, 1'000'000, 1)) ++updates;
            // Backups end one after another, not in one unbroken stream.
            ::usleep(1000);
        }
        ssize_t ignored = ::write(counted[1], &updates, sizeof updates);
        (void)ignored;
        _exit(0);
    }
    ::close(stop[0]);
    ::close(counted[1]);

    auto lock = MakeRuntimeTotalsLock("PC07");
    int moved = 0;
    for (int round = 0; round < 60 && moved < 30; ++round) {
        // Let the runtime make a file to move.
        ASSERT_TRUE(halvora::test::WaitUntil([&] { return std::filesystem::exists(counter); }));
        AsideResult r = MoveCounterFileAside(counter, NoonOf16December2026(), *lock);
        if (r.Outcome == AsideOutcome::Moved) ++moved;
    }
    char go = 1;
    ASSERT_EQ(::write(stop[1], &go, 1), 1);
    long updates = 0;
    ASSERT_EQ(::read(counted[0], &updates, sizeof updates), static_cast<ssize_t>(sizeof updates));
    int status = halvora::test::WaitChild(
        runtime, std::chrono::steady_clock::now() + std::chrono::seconds(60));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    int copies = 0;
    Totals sum = SumOfAllCopies(dir, &copies);
    EXPECT_EQ(moved, 30);
    EXPECT_EQ(copies, moved);
    EXPECT_GT(updates, moved);
    EXPECT_EQ(sum.Files, updates);
    EXPECT_EQ(sum.Megabytes, updates);
}

TEST(SendMailTexts, EveryKeyIsInTheDeliveredLanguageFile) {
    EXPECT_THAT(test::KeysMissingFromDelivered(test::SendMailKeys()), IsEmpty());
}

}  // namespace
}  // namespace halvora::admin
