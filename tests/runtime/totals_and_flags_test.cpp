/*
 * Checks the running totals (a file of two lines, megabytes and file count) and the flag files a
 * run leaves behind, mostly against real files in a temporary folder. The totals tests go from the
 * pure arithmetic and line parsing up to UpdateTotalsFile, which works under a lock file named
 * after the totals file plus ".lock". Several tests fork, so that separate processes compete for
 * that lock. The flag tests share a fixture whose folder does not exist at first. The last part
 * puts a kernel-backed helper between the update and its file, to make real opens fail for a
 * while.
 */
#include "runtime/core/totals_and_flags.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/fanotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <iterator>
#include <thread>

#include "tests/runtime/engine_test_support.h"
#include "tests/support/temp_dir.h"

namespace halvora {
namespace {

using test::Exists;
using test::ReadFile;
using test::WriteFile;

// The old megabytes and the new bytes are added first and rounded once. Rounding the bytes alone
// would differ: 500000 bytes are 0.5 MB, which goes to the even 0 and would leave 11 at 11, while
// the whole sum 11.5 goes to 12.
TEST(TotalsTest, RoundsTheWholeSumHalfToEven) {
    struct Case {
        std::int64_t oldMb, oldFiles;
        std::uint64_t bytes, files;
        std::int64_t mb, totalFiles;
    } cases[] = {
        {10, 4, 1500000, 3, 12, 7},  // 11.5 -> 12
        {10, 4, 2500000, 3, 12, 7},  // 12.5 -> 12 (even)
        {11, 0, 500000, 0, 12, 0},   // 11.5 -> 12
        {10, 0, 500000, 0, 10, 0},   // 10.5 -> 10
        {0, 0, 400000, 2, 0, 2},     // less than half adds nothing
        {0, 0, 499999, 0, 0, 0},
        {0, 0, 500001, 0, 1, 0},
        {7, 9, 0, 0, 7, 9},
        {-5, -3, 2000000, 1, 2, 1},  // negative old values count as 0
        {0, 0, 18446744073709551615ull, 0, 18446744073710, 0},
    };
    for (const Case& c : cases) {
        // The largest 64-bit byte count is among the cases: 18446744073709551615 bytes are
        // 18446744073709.55 MB and must come out as 18446744073710, so the sum may neither wrap
        // nor lose digits on the way.
        Totals t = AddRunToTotals({c.oldMb, c.oldFiles}, c.bytes, c.files);
        EXPECT_EQ(t.Megabytes, c.mb) << c.oldMb << " + " << c.bytes;
        EXPECT_EQ(t.Files, c.totalFiles) << c.oldFiles << " + " << c.files;
    }
}

// A line counts only if all of it, apart from blanks around it, is a whole number that fits.
// Anything else is 0, not a partial value: "12.5" does not become 12, and a number too large is
// not cut to the maximum. A negative value is returned as it stands; AddRunToTotals is what counts
// it as 0.
TEST(TotalsTest, LineValues) {
    EXPECT_EQ(TotalsLineValue("12"), 12);
    EXPECT_EQ(TotalsLineValue(" 12 "), 12);
    EXPECT_EQ(TotalsLineValue("-3"), -3);
    EXPECT_EQ(TotalsLineValue(""), 0);
    EXPECT_EQ(TotalsLineValue("12.5"), 0);
    EXPECT_EQ(TotalsLineValue("twelve"), 0);
    EXPECT_EQ(TotalsLineValue("99999999999999999999999"), 0);
}

// Both line endings are accepted on reading, but CR LF is what gets written. The second update
// starts from 10 again and adds 2.5 MB, so 12.5 goes to the even 12.
TEST(TotalsTest, UpdatesTheFile) {
    test::TempDir dir;
    std::string path = dir / "share/counts/total.txt";
    WriteFile(path, "10\r\n4\r\n");
    ASSERT_TRUE(UpdateTotalsFile(path, 1500000, 3));
    EXPECT_EQ(ReadFile(path), "12\r\n7\r\n");
    WriteFile(path, "10\n4\n");
    ASSERT_TRUE(UpdateTotalsFile(path, 2500000, 3));
    EXPECT_EQ(ReadFile(path), "12\r\n7\r\n");
}

// 400000 bytes round to 0 MB, yet the file is written, since a missing file differs from one that
// says 0 and the 5 files must be counted.
TEST(TotalsTest, MissingFileAndFoldersAreCreated) {
    test::TempDir dir;
    std::string path = dir / "a/b/total.txt";
    ASSERT_TRUE(UpdateTotalsFile(path, 400000, 5));
    EXPECT_EQ(ReadFile(path), "0\r\n5\r\n");
}

// The two lines are read independently, so a bad one costs only its own count: "abc" and 4 with 3
// MB and 2 files added give 3 and 6. A missing second line counts as 0, as "7" alone gives 10 and
// 2.
TEST(TotalsTest, HandEditedFileStillCloses) {
    test::TempDir dir;
    std::string path = dir / "total.txt";
    struct Case {
        const char* content;
        const char* expected;
    } cases[] = {
        {"", "3\r\n2\r\n"},         {"abc\r\n4\r\n", "3\r\n6\r\n"}, {"7\r\n", "10\r\n2\r\n"},
        {"\r\n\r\n", "3\r\n2\r\n"}, {"1.5\r\nx\r\n", "3\r\n2\r\n"},
    };
    for (const Case& c : cases) {
        WriteFile(path, c.content);
        ASSERT_TRUE(UpdateTotalsFile(path, 3000000, 2));
        EXPECT_EQ(ReadFile(path), c.expected) << c.content;
    }
}

TEST(TotalsTest, ReplacesTheFileWithoutLeavingTemporaries) {
    test::TempDir dir;
    std::string path = dir / "total.txt";
    WriteFile(path, "1\r\n1\r\n");
    ASSERT_TRUE(UpdateTotalsFile(path, 0, 1));
    std::vector<std::string> names;
    // The whole folder is listed instead of looking for known names, so a leftover shows up
    // whatever it is called. Sorting keeps the comparison independent of the order in which the
    // folder is read.
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
        names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"total.txt"})) << "no temporary file, no lock left";
}

// On a local disk a rename replaces the totals file in one step, so a
// missing totals file was taken away on purpose: a temporary file holding
// what the applied record names is no killed replace, and is not put back.
TEST(TotalsTest, OnALocalDiskAMissingFileIsNotPutBackFromATemporaryFile) {
    test::TempDir dir;
    std::string path = dir / "total.txt";
    // The applied record and the temporary file agree on 12 and 7. Had the update started from
    // them, the result below would be 12 and 8 and not 0 and 1.
    WriteFile(path + ".applied", "after 12 7\r\nlast PC09-1f2e3d4c\r\n");
    WriteFile(dir / ".total.txt.0badc0de.tmp", "12\r\n7\r\n");
    std::vector<std::string> reports;
    TotalsUpdateOptions options;
    options.Lock.Report = [&](const std::string& line) { reports.push_back(line); };
    ASSERT_TRUE(UpdateTotalsFile(path, 0, 1, options));
    EXPECT_EQ(ReadFile(path), "0\r\n1\r\n");
    EXPECT_EQ(ReadFile(dir / ".total.txt.0badc0de.tmp"), "12\r\n7\r\n");
    EXPECT_TRUE(reports.empty());
}

TEST(TotalsTest, ARunThatChangesNoByteLeavesTheFileAlone) {
    struct Case {
        const char* content;  // nullptr: no file
        std::uint64_t bytes, files;
        const char* expected;
        bool replaced;
    } cases[] = {
        {"10\r\n4\r\n", 0, 0, "10\r\n4\r\n", false},
        {"10\r\n4\r\n", 400000, 0, "10\r\n4\r\n", false},  // rounds to nothing
        {"10\r\n4\r\n", 0, 1, "10\r\n5\r\n", true},
        {"10\n4\n", 0, 0, "10\r\n4\r\n", true},  // written in the file's own form
        {"-5\r\n4\r\n", 0, 0, "0\r\n4\r\n", true},
        {"10\r\n4\r\nnote\r\n", 0, 0, "10\r\n4\r\n", true},
        {nullptr, 0, 0, "0\r\n0\r\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content != nullptr ? c.content : "no file");
        test::TempDir dir;
        std::string path = dir / "total.txt";
        // Zeroed, so that in the case without a file the inode is 0 and the newly created file
        // counts as replaced.
        struct stat before {};
        if (c.content != nullptr) {
            WriteFile(path, c.content);
            ASSERT_EQ(::stat(path.c_str(), &before), 0);
        }
        ASSERT_TRUE(UpdateTotalsFile(path, c.bytes, c.files));
        EXPECT_EQ(ReadFile(path), c.expected);
        struct stat after {};
        ASSERT_EQ(::stat(path.c_str(), &after), 0);
        // A rename puts a new inode under the old name, so a changed inode number shows a
        // replacement even where the content alone could not. An unchanged one shows that the file
        // was left in place.
        EXPECT_EQ(after.st_ino != before.st_ino, c.replaced);
        EXPECT_FALSE(Exists(path + ".lock"));
    }
}

// The parent of the totals path is a regular file here, so no folder can be made there to hold the
// lock. The failure is therefore reported as one of the lock, before any count is read.
TEST(TotalsTest, AFolderThatCannotBeMadeIsARefusedLock) {
    test::TempDir dir;
    WriteFile(dir / "file", "x");
    TotalsUpdate update = UpdateTotalsFile(dir / "file/total.txt", 1000000, 1);
    EXPECT_EQ(update.Result, TotalsUpdateResult::LockRefused);
    EXPECT_FALSE(update.KeptPending) << "no pending folder was given";
}

TEST(TotalsTest, ConcurrentRunsLoseNoCount) {
    // Twenty workstations finishing at once: each process adds 50 runs of
    // 1,000,000 bytes and one file.
    test::TempDir dir;
    std::string path = dir / "share/total.txt";
    constexpr int kProcesses = 20;
    constexpr int kRuns = 50;
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            bool ok = true;
            // The call stands to the left of the &&, so the remaining runs still happen after one
            // has failed, and ok remembers the failure for the exit status.
            for (int r = 0; r < kRuns; ++r) ok = UpdateTotalsFile(path, 1000000, 1) && ok;
            // _exit ends the child on the spot. Returning would let it run on through the rest of
            // the test and the destructor of dir, which belongs to the parent.
            _exit(ok ? 0 : 1);
        }
        children.push_back(pid);
    }
    // One deadline covers all the children together, not 90 seconds for each.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    for (pid_t pid : children) {
        int status = test::WaitChild(pid, deadline);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // 20 processes with 50 runs each make 1000 on both lines. Each run adds exactly 1 MB, so
    // rounding cannot hide a lost update.
    std::string expected =
        std::to_string(kProcesses * kRuns) + "\r\n" + std::to_string(kProcesses * kRuns) + "\r\n";
    EXPECT_EQ(ReadFile(path), expected);
}

TEST(TotalsTest, ReadersNeverSeeAnEmptyFile) {
    test::TempDir dir;
    std::string path = dir / "total.txt";
    // The file has to exist before the writer starts, or the reader could find it missing and
    // count that as a bad read. This update also accounts for the odd one in the final 301.
    ASSERT_TRUE(UpdateTotalsFile(path, 0, 1));
    pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        for (int r = 0; r < 300; ++r) UpdateTotalsFile(path, 0, 1);
        _exit(0);
    }
    int bad = 0;
    int status = 0;
    pid_t done = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // WNOHANG returns 0 while the writer still runs, so the loop keeps reading during the updates
    // and ends as soon as the writer does.
    while ((done = ::waitpid(writer, &status, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() < deadline) {
        std::string content = ReadFile(path);
        // A complete file ends in a line feed, so an empty file or one cut off within a line is
        // caught.
        if (content.empty() || content.back() != '\n') ++bad;
    }
    // done is still 0 only when the deadline ended the loop. The child is then handed to WaitChild
    // with no time left, before the assertion below leaves the test.
    if (done == 0) test::WaitChild(writer, std::chrono::steady_clock::now());
    ASSERT_EQ(done, writer) << "the writer never ended";
    EXPECT_EQ(bad, 0);
    EXPECT_EQ(ReadFile(path), "0\r\n301\r\n");
}

// Options with a short lock wait, collecting what the lock reports.
TotalsUpdateOptions ShortWait(std::vector<std::string>& reports) {
    TotalsUpdateOptions options;
    options.Lock.ComputerName = "PC07";
    options.Lock.Wait = std::chrono::milliseconds(300);
    // The vector is captured by reference, so it must outlive the options and every update that
    // uses them.
    options.Lock.Report = [&reports](const std::string& line) { reports.push_back(line); };
    return options;
}

TEST(TotalsTest, OnlyARegularFileIsEverReplaced) {
    test::TempDir dir;
    std::string fifo = dir / "fifo.txt";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_directory(dir / "folder.txt");
    std::vector<std::string> paths = {fifo, dir / "folder.txt"};
    // A device node, as root can make one: a copy of /dev/null.
    std::string device = dir / "null.txt";
    // Making a device node needs a privilege. Without it mknod fails and the test goes on with the
    // fifo and the folder only.
    if (::mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) paths.push_back(device);
    for (const std::string& path : paths) {
        struct stat before {};
        // lstat looks at the entry itself. Mode, inode and device number are compared afterwards,
        // so a node swapped for a regular file would be noticed.
        ASSERT_EQ(::lstat(path.c_str(), &before), 0);
        std::vector<std::string> reports;
        TotalsUpdate update = UpdateTotalsFile(path, 5000000, 2, ShortWait(reports));
        EXPECT_EQ(update.Result, TotalsUpdateResult::NotRegularFile) << path;
        EXPECT_NE(update.Problem.find(path), std::string::npos) << update.Problem;
        struct stat after {};
        ASSERT_EQ(::lstat(path.c_str(), &after), 0);
        EXPECT_EQ(after.st_mode, before.st_mode) << path;
        EXPECT_EQ(after.st_ino, before.st_ino) << path;
        EXPECT_EQ(after.st_rdev, before.st_rdev) << path;
        EXPECT_FALSE(Exists(path + ".lock"));
    }
    // The folder must hold exactly the entries made above, which also catches a temporary file of
    // unknown name.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              static_cast<long>(paths.size()))
        << "no temporary file is left";
}

// The test's process works in `folder` while it lives.
class WorkingIn {
public:
    // before_ is set in the initialiser list, ahead of the change in the body; the other way round
    // the destructor would go back to the wrong folder. The working folder belongs to the whole
    // process, so other threads would see the change too.
    explicit WorkingIn(const std::string& folder) : before_(std::filesystem::current_path()) {
        std::filesystem::current_path(folder);
    }
    ~WorkingIn() { std::filesystem::current_path(before_); }

private:
    std::filesystem::path before_;
};

// A share path is reached only through a client of the share: without one
// it is left alone, as a share path read as a local one would put files of
// that odd name into the working folder, which may be the very folder being
// backed up.
TEST(TotalsTest, ASharePathWithoutAShareClientIsNeverWrittenAsALocalPath) {
    test::TempDir dir;
    std::filesystem::create_directory(dir / "work");
    // Declared after dir and so destroyed before it: the process has left the folder by the time
    // the temporary folder goes.
    WorkingIn work(dir / "work");
    // Backslash form, URL form and a scheme in capitals must all be recognised as share paths.
    for (const std::string path : {"\\\\server\\backup\\total.txt", "smb://server/backup/total.txt",
                                   "SMB://server/total.txt"}) {
        SCOPED_TRACE(path);
        std::vector<std::string> reports;
        TotalsUpdateOptions options = ShortWait(reports);
        options.PendingFolder = dir / "pending";
        TotalsUpdate update = UpdateTotalsFile(path, 5000000, 2, options);
        EXPECT_EQ(update.Result, TotalsUpdateResult::CannotWrite);
        EXPECT_TRUE(update.KeptPending) << "the figures wait for a run that can add them";
        EXPECT_NE(update.Problem.find(path), std::string::npos) << update.Problem;

        // WriteFlagFiles reports nothing back, so what it did is judged by the empty working
        // folder at the end. The same strings serve here as flag folders.
        WriteFlagFiles(path, RunOutcome::Completed, true, 0);
        WriteFlagFiles(path, RunOutcome::Interrupted, true, 0);
        EXPECT_FALSE(AnyFlagFilePresent(path));
        EXPECT_EQ(CheckFlagFilesAtStart(path, true), FlagCheck::Proceed);
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir / "work")) << "nothing in the working folder";
}

TEST(TotalsTest, AHeldLockEndsTheBoundedWaitWithAnErrorAndTheFileUnchanged) {
    test::TempDir dir;
    std::string path = dir / "total.txt";
    WriteFile(path, "10\r\n4\r\n");
    // The lock holds the computer name, the process id, the time and one more line. The first two
    // come back in the problem text as "PC11, process 4242". Written just now, the lock is not
    // stale and must be waited for.
    std::string held = "PC11\r\n4242\r\n" + std::to_string(std::time(nullptr)) + "\r\nx\r\n";
    WriteFile(path + ".lock", held);
    std::vector<std::string> reports;
    TotalsUpdate update = UpdateTotalsFile(path, 1500000, 3, ShortWait(reports));
    EXPECT_EQ(update.Result, TotalsUpdateResult::LockNotHad);
    EXPECT_FALSE(update);
    EXPECT_NE(update.Problem.find("PC11, process 4242"), std::string::npos) << update.Problem;
    EXPECT_EQ(ReadFile(path), "10\r\n4\r\n");
    // Byte for byte the same: a run that gives up waiting must leave the other holder's lock as it
    // was.
    EXPECT_EQ(ReadFile(path + ".lock"), held);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("waiting for the lock"), std::string::npos) << reports[0];

    // The stop flag (a termination signal) ends the wait instead.
    std::atomic<bool> stop{true};
    TotalsUpdateOptions options = ShortWait(reports);
    // With ten minutes allowed and the stop flag already set, only the flag can end this wait
    // early. The result then has to be Interrupted and not LockNotHad.
    options.Lock.Wait = std::chrono::minutes(10);
    options.Lock.Stop = &stop;
    EXPECT_EQ(UpdateTotalsFile(path, 1500000, 3, options).Result, TotalsUpdateResult::Interrupted);
    EXPECT_EQ(ReadFile(path), "10\r\n4\r\n");
}

TEST(TotalsTest, AStaleLockIsBrokenAndTheRunCounted) {
    test::TempDir dir;
    std::string path = dir / "total.txt";
    WriteFile(path, "10\r\n4\r\n");
    WriteFile(path + ".lock",
              "PC11\r\n4242\r\n" + std::to_string(std::time(nullptr) - 3600) + "\r\nx\r\n");
    // Stale by the share's clock: the lock's own date.
    struct timespec hourAgo[2] = {{std::time(nullptr) - 3600, 0}, {std::time(nullptr) - 3600, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (path + ".lock").c_str(), hourAgo, 0), 0);
    std::vector<std::string> reports;
    ASSERT_TRUE(UpdateTotalsFile(path, 1500000, 3, ShortWait(reports)));
    EXPECT_EQ(ReadFile(path), "12\r\n7\r\n");
    EXPECT_FALSE(Exists(path + ".lock"));
    // Exactly one report: a stale lock is broken at once, with no message about waiting before it.
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("broke the stale lock"), std::string::npos) << reports[0];
}

TEST(TotalsTest, ALockHeldByAnotherProcessIsWaitedFor) {
    // One process holds the lock for a moment; the update waits and then
    // counts on top of what the holder wrote.
    test::TempDir dir;
    std::string path = dir / "total.txt";
    WriteFile(path, "1\r\n1\r\n");
    // The pipe orders the two processes: the holder writes a byte once it has the lock, and the
    // parent reads that byte before it updates. The update therefore does not start before the
    // lock is taken.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        ShareLock lock;
        ShareLockOptions options;
        options.ComputerName = "PC11";
        if (lock.Acquire(path + ".lock", options) != ShareLockResult::Acquired) _exit(1);
        [[maybe_unused]] ssize_t n = ::write(ready[1], "x", 1);
        ::usleep(300000);
        // Written while the lock is still held. An update that read the file before it had the
        // lock would find 1 and 1 and end at 2 and 2, where 6 and 6 is expected.
        WriteFile(path, "5\r\n5\r\n");
        lock.Release();
        _exit(0);
    }
    char byte;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    std::vector<std::string> reports;
    TotalsUpdateOptions options = ShortWait(reports);
    // The holder keeps the lock for about 300 ms, which is as long as ShortWait allows, so the
    // wait is made much longer here.
    options.Lock.Wait = std::chrono::seconds(30);
    EXPECT_TRUE(UpdateTotalsFile(path, 1000000, 1, options));
    int status =
        test::WaitChild(holder, std::chrono::steady_clock::now() + std::chrono::seconds(60));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(ReadFile(path), "6\r\n6\r\n");
    ::close(ready[0]);
    ::close(ready[1]);
}

class FlagTest : public ::testing::Test {
protected:
    // The names come back in the fixed order ok, file error, user error, so the result can be
    // compared directly with an expected list.
    std::vector<std::string> Flags() const {
        std::vector<std::string> present;
        for (const char* name : {kFlagOk, kFlagErrorFile, kFlagErrorUser}) {
            if (Exists(folder_ + name)) present.push_back(name);
        }
        return present;
    }
    void PutAllFlags() {
        for (const char* name : {kFlagOk, kFlagErrorFile, kFlagErrorUser})
            WriteFile(folder_ + name, "");
    }
    test::TempDir dir_;
    // Built from dir_, so it must stay declared after it. The trailing slash lets flag names
    // simply be appended.
    std::string folder_ = dir_ / "flags/pc07/";
};

TEST_F(FlagTest, WrittenAtClose) {
    using V = std::vector<std::string>;
    struct Case {
        RunOutcome outcome;
        bool createAll;
        size_t errors;
        V expected;
    } cases[] = {
        {RunOutcome::Completed, false, 0, V{kFlagOk}},
        {RunOutcome::Completed, true, 0, V{kFlagOk}},
        {RunOutcome::Completed, false, 2, V{}},
        {RunOutcome::Completed, true, 2, V{kFlagErrorFile}},
        {RunOutcome::StoppedByUser, false, 0, V{}},
        {RunOutcome::StoppedByUser, true, 0, V{kFlagErrorUser}},
        {RunOutcome::StoppedByUser, true, 3, V{kFlagErrorUser}},
        {RunOutcome::Interrupted, false, 0, V{}},
        {RunOutcome::Interrupted, true, 1, V{kFlagErrorUser}},
    };
    for (const Case& c : cases) {
        // Every case starts with all three flags present, so an empty expected list proves that
        // old flags were removed and not merely that none was written.
        PutAllFlags();
        // A stop outranks errors: stopped by the user with 3 errors leaves the user flag alone,
        // without the file flag. The ok flag needs no createAll, while both error flags do.
        WriteFlagFiles(folder_, c.outcome, c.createAll, c.errors);
        EXPECT_EQ(Flags(), c.expected)
            << static_cast<int>(c.outcome) << " " << c.createAll << " " << c.errors;
        for (const std::string& name : Flags()) EXPECT_EQ(ReadFile(folder_ + name), "");
    }
}

TEST_F(FlagTest, FolderIsCreatedAndSlashIsOptional) {
    // Without a slash put in between, the flag would land beside the folder, under a name
    // beginning with "pc07".
    std::string noSlash = folder_.substr(0, folder_.size() - 1);
    WriteFlagFiles(noSlash, RunOutcome::Completed, false, 0);
    EXPECT_EQ(Flags(), std::vector<std::string>{kFlagOk});
    EXPECT_TRUE(AnyFlagFilePresent(noSlash));
}

// An empty setting turns flags off altogether: even with the stop option on, the check lets the
// run proceed.
TEST_F(FlagTest, EmptyFolderSettingWritesAndChecksNothing) {
    EXPECT_FALSE(AnyFlagFilePresent(""));
    EXPECT_EQ(CheckFlagFilesAtStart("", true), FlagCheck::Proceed);
    WriteFlagFiles("", RunOutcome::Completed, true, 0);
    EXPECT_TRUE(Flags().empty());
}

TEST_F(FlagTest, CheckAtStart) {
    EXPECT_EQ(CheckFlagFilesAtStart(folder_, true), FlagCheck::Proceed);  // no folder yet
    for (const char* name : {kFlagOk, kFlagErrorFile, kFlagErrorUser}) {
        // This flag must be the only one present. The check at the end of the previous pass
        // deleted all three, so each pass starts with none.
        WriteFile(folder_ + name, "");
        EXPECT_TRUE(AnyFlagFilePresent(folder_));
        // With BACKUP_FLAG_STOP the run is refused and the flag stays.
        EXPECT_EQ(CheckFlagFilesAtStart(folder_, true), FlagCheck::Refuse) << name;
        EXPECT_EQ(Flags(), std::vector<std::string>{name});
        // Without it, all flags are deleted and the run goes on.
        PutAllFlags();
        EXPECT_EQ(CheckFlagFilesAtStart(folder_, false), FlagCheck::Proceed) << name;
        EXPECT_TRUE(Flags().empty());
        EXPECT_FALSE(AnyFlagFilePresent(folder_));
    }
}

}  // namespace
}  // namespace halvora

namespace halvora {
namespace {

// Refuses the first `refusals` opens of one file (as a share refuses a file
// another workstation is still closing), then lets every open through. Built
// on the kernel's open permission events, so the refusal is a real failing
// open() and not a stand-in for one; needs the administrator's right.
class OpenRefuser {
public:
    // Permission events need the content class. When either call fails, fd_ stays or becomes -1,
    // no thread is started, and Ready() tells the test to skip. The thread starts only after the
    // mark is in place.
    OpenRefuser(const std::string& path, int refusals) : refusals_(refusals) {
        fd_ = ::fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDONLY | O_CLOEXEC);
        if (fd_ < 0) return;
        if (::fanotify_mark(fd_, FAN_MARK_ADD, FAN_OPEN_PERM, AT_FDCWD, path.c_str()) != 0) {
            ::close(fd_);
            fd_ = -1;
            return;
        }
        thread_ = std::thread([this] { Answer(); });
    }
    ~OpenRefuser() {
        // The order matters: the thread is told to stop and joined before the descriptor is
        // closed, as it would otherwise poll and read a closed one.
        done_ = true;
        if (thread_.joinable()) thread_.join();
        if (fd_ >= 0) ::close(fd_);
    }
    bool Ready() const { return fd_ >= 0; }
    int Refused() const { return refused_; }

private:
    void Answer() {
        while (!done_) {
            pollfd p{fd_, POLLIN, 0};
            // The short timeout makes the loop look at done_ at least every 20 ms when no event
            // comes, so the destructor does not hang in join.
            if (::poll(&p, 1, 20) <= 0) continue;
            alignas(fanotify_event_metadata) char buffer[4096];
            ssize_t n = ::read(fd_, buffer, sizeof buffer);
            if (n <= 0) continue;
            auto* event = reinterpret_cast<fanotify_event_metadata*>(buffer);
            for (; FAN_EVENT_OK(event, n); event = FAN_EVENT_NEXT(event, n)) {
                // With refusals at 3, refused_ is 0, 1 and 2 for the first three opens, which are
                // denied; at 3 the fourth is allowed. Every event needs its answer, as the opening
                // thread is blocked until then.
                fanotify_response response{
                    event->fd, static_cast<__u32>(refused_ < refusals_ ? FAN_DENY : FAN_ALLOW)};
                if (response.response == FAN_DENY) ++refused_;
                // An answer that cannot be given leaves the open waiting until
                // the group closes: the test then fails on its own bound.
                [[maybe_unused]] ssize_t answered = ::write(fd_, &response, sizeof response);
                // Each event brings its own open descriptor for the file, which the reader of the
                // event must close or it leaks.
                if (event->fd >= 0) ::close(event->fd);
            }
        }
    }

    int fd_ = -1;
    int refusals_;
    // Atomic because the answering thread changes it while the test reads it through Refused().
    std::atomic<int> refused_{0};
    std::atomic<bool> done_{false};
    std::thread thread_;
};

TEST(TotalsTest, ATotalsFileThatRefusesToOpenForAMomentIsReadAgain) {
    test::TempDir dir;
    std::string path = dir / "total.txt";
    WriteFile(path, "10\r\n4\r\n");
    {
        // The refuser lives only in this block. Once it is gone, ReadFile below opens the file
        // without being refused or counted.
        OpenRefuser refuser(path, 3);
        if (!refuser.Ready()) GTEST_SKIP() << "open permission events need root";
        std::vector<std::string> reports;
        TotalsUpdate update = UpdateTotalsFile(path, 1500000, 3, ShortWait(reports));
        EXPECT_TRUE(update) << update.Problem;
        EXPECT_EQ(refuser.Refused(), 3);
    }
    EXPECT_EQ(ReadFile(path), "12\r\n7\r\n");

    // Refused for longer than the bound: the run is not counted, the counts
    // stay as they were, and the problem names the system's error.
    {
        // Far more refusals than 300 ms of retries can use up, so the time bound ends the reading.
        OpenRefuser refuser(path, 1000000);
        ASSERT_TRUE(refuser.Ready());
        std::vector<std::string> reports;
        TotalsUpdateOptions options = ShortWait(reports);
        options.ReadRetry = std::chrono::milliseconds(300);
        TotalsUpdate update = UpdateTotalsFile(path, 1500000, 3, options);
        EXPECT_EQ(update.Result, TotalsUpdateResult::CannotRead);
        // An open denied through a permission event fails with EPERM, so that error's text must
        // appear in the problem.
        EXPECT_NE(update.Problem.find("cannot be read: " + std::string(std::strerror(EPERM))),
                  std::string::npos)
            << update.Problem;
        // At least two refusals show that the read was tried again and not given up after the
        // first failure.
        EXPECT_GE(refuser.Refused(), 2);
    }
    EXPECT_EQ(ReadFile(path), "12\r\n7\r\n");
    // Nothing left beside it: no lock, no temporary file.
    auto entries = std::filesystem::directory_iterator(dir.path());
    EXPECT_EQ(std::distance(begin(entries), end(entries)), 1);
}

}  // namespace
}  // namespace halvora
