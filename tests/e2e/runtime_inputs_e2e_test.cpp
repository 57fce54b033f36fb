// The real halvora binary fed damaged and hostile input: scripts, settings
// paths, log paths, names, a held totals lock and signals at odd moments.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace halvora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::ProcessResult;

// Every entry of a tree by its relative path: "dir" or the file's content.
std::map<std::string, std::string> Tree(const std::string& root) {
    std::map<std::string, std::string> tree;
    // A missing root gives an empty map, the same as an empty folder.
    if (!fs::exists(root)) return tree;
    // The iterator's order is unspecified; the map sorts by path, so two snapshots of an unchanged
    // tree compare equal.
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        std::string rel = fs::relative(entry.path(), root).string();
        tree[rel] = entry.is_directory() ? "dir" : test::ReadFile(entry.path().string());
    }
    return tree;
}

// Splits at the CR LF pair alone. A lone CR or LF stays inside its line, where a test can find it;
// "a\r\nb\r\n" gives "a" and "b" with no empty line at the end.
std::vector<std::string> CrLfLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find("\r\n", at);
        // A last line without a line break runs to the end of the text; at then becomes size + 2,
        // which ends the loop.
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

class RuntimeInputs : public ::testing::Test {
protected:
    // Every test starts with totals in an ordinary file path; a test that needs another path calls
    // Install again before its run.
    void SetUp() override { Install(dir_ / "share/total.txt"); }

    void Install(const std::string& counter) {
        std::string ini = test::DeliveredLanguageIniWith(
            "BACKUP_COUNTER=" + counter + "\r\nBACKUP_FLAG_FILE=" + (dir_ / "share/flags") +
            "\r\nBACKUP_FLAG_CREATE_ALL=TRUE\r\n");
        // program_ is empty until the first call, which builds the program folder. Later calls
        // replace the settings alone, so the binary's path stays the same within a test.
        if (program_.empty()) {
            program_ = test::MakeProgramFolder(dir_.path(), ini);
        } else {
            test::WriteFile(program_ + "/Language.ini", ini);
        }
    }
    test::ProcessOptions Options() const { return test::UnattendedRunOptions(dir_.path()); }
    std::vector<std::string> Argv(std::vector<std::string> more = {}) const {
        // The shutdown mode is asked for in each run, so an empty Effects() means that the run
        // withheld the power-off, not that nobody wanted it.
        std::vector<std::string> argv = {program_ + "/halvora", "/BACKUP_SHUTDOWN",
                                         dir_ / "daily.script", "/DAY:ALL"};
        argv.insert(argv.end(), more.begin(), more.end());
        return argv;
    }
    ProcessResult Run() const { return test::RunProcess(Argv(), Options()); }
    // Started in the background; returns once its stderr holds the text.
    test::StartedProcess StartUntil(const std::string& text, std::vector<std::string> more = {}) {
        // The child's stderr goes to a file, which can be polled while the child is still running.
        test::StartedProcess child = test::StartProcess(Argv(more), Options(), output_.path());
        auto deadline = std::chrono::steady_clock::now() + 60s;
        while (test::ReadFile(child.standardErrorFile).find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() > deadline) {
                ADD_FAILURE() << "never said: " << text << "\n"
                              << test::ReadFile(child.standardErrorFile);
                // Leaves the loop but still returns the child, so the caller can signal it and
                // wait for it after the recorded failure.
                break;
            }
            std::this_thread::sleep_for(5ms);
        }
        return child;
    }
    std::string Effects() const {
        return test::Exists(dir_ / "effects.log") ? test::ReadFile(dir_ / "effects.log") : "";
    }
    std::vector<std::string> FlagsPresent() const {
        std::vector<std::string> present;
        // Fixed order, so a test can compare the result with a literal list and catch an
        // unexpected second flag as well as a missing one.
        for (const char* name : {"hv_ok.flag", "hv_error_user.flag", "hv_error_file.flag"}) {
            if (test::Exists(dir_ / ("share/flags/" + std::string(name)))) present.push_back(name);
        }
        return present;
    }
    static std::string Text(const char* section, const char* key) {
        std::string ini = test::DeliveredLanguageIni();
        size_t s = ini.find("[" + std::string(section) + "]");
        size_t k = ini.find("\n" + std::string(key) + "=", s);
        // k is at the line break before the key; the 2 skips it and the equals sign. For
        // ERROR_LOG_FILE, 14 characters long, the value starts at k + 16.
        size_t v = k + std::string(key).size() + 2;
        return ini.substr(v, ini.find_first_of("\r\n", v) - v);
    }
    // One file of one byte: a counted run adds 1 to the second line of the totals and leaves the
    // first as it was. The script names no log.
    void WriteSimpleJob() {
        test::WriteFile(dir_ / "src/a.txt", "a");
        test::WriteFile(dir_ / "daily.script",
                        "/S:" + (dir_ / "src") + " /D:" + (dir_ / "dst") + "\r\n");
    }

    test::TempDir dir_;
    test::TempDir output_;
    std::string program_;
};

TEST_F(RuntimeInputs, ADamagedScriptNeverRuns) {
    // Zero-filled blocks in a path value: cut short, /S: would recurse from a
    // wrong folder and /D: with /SYNC would flatten and delete the backup.
    using namespace std::string_literals;
    std::string src = dir_ / "src", dst = dir_ / "dst";
    struct Case {
        const char* name;
        // Must be a std::string: the scripts hold NUL bytes, at which a C string would end. For
        // the same reason the pieces with NULs carry the s suffix.
        std::string script;
    } cases[] = {
        {"NUL in /S:", "/S:" + src + "\0\0\0\0sub /D:"s + dst + " /SYNC\r\n"s},
        {"NUL in /D:", "/S:" + src + " /D:" + dst + "/\0\0\0\0\0\0 /SYNC /L: \r\n"s},
        {"zero-filled tail", "/S:" + src + " /D:" + dst + " /SYNC\r\n" + std::string(4096, '\0')},
    };
    // The trees are laid out so that a wrongly started job shows: it would copy new.txt, and /SYNC
    // would delete old.txt and kept.txt, which the source lacks.
    test::WriteFile(src + "/sub/new.txt", "new");
    test::WriteFile(dst + "/old.txt", "only in the backup");
    test::WriteFile(dst + "/sub/kept.txt", "kept");
    // Taken once before the loop: no case may change anything, so the same snapshots serve for all
    // of them.
    const auto srcBefore = Tree(src), dstBefore = Tree(dst);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::WriteFile(dir_ / "daily.script", c.script);
        ProcessResult r = Run();
        // Exit codes as these tests expect them: 0 for a run without error, 1 for a run that
        // finished with errors, 2 for one ended by a signal, 3 for one refused before it began.
        EXPECT_EQ(r.exitCode, 3) << r.standardError;
        EXPECT_NE(r.standardError.find(Text("MAIN_FORM", "WARNING_6")), std::string::npos)
            << r.standardError;
        EXPECT_EQ(Tree(src), srcBefore);
        EXPECT_EQ(Tree(dst), dstBefore);
        // A refused script leaves no sign of a run: no totals file, no flag although flags are
        // switched on, and no power-off although it was asked for.
        EXPECT_FALSE(test::Exists(dir_ / "share/total.txt"));
        EXPECT_EQ(FlagsPresent(), std::vector<std::string>{});
        EXPECT_EQ(Effects(), "");
    }
}

TEST_F(RuntimeInputs, ATotalsPathThatIsNoRegularFileIsLeftAloneAndReported) {
    WriteSimpleJob();
    std::vector<std::string> paths = {dir_ / "share/folder.txt", dir_ / "share/fifo.txt"};
    // Also creates the share folder, which mkfifo below needs as its parent.
    fs::create_directories(paths[0]);
    ASSERT_EQ(::mkfifo(paths[1].c_str(), 0600), 0);
    // A device node (a copy of /dev/null) where root may make one.
    std::string device = dir_ / "share/null.txt";
    // Making a device node needs privileges. Without them the test goes on with the folder and the
    // FIFO instead of being skipped as a whole.
    if (::mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) {
        paths.push_back(device);
    } else {
        std::cerr << "[ skipped  ] device node: mknod is not permitted here\n";
    }
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        Install(path);
        // Removes the previous round's copy, so that a.txt at the end can only come from this
        // round's run.
        fs::remove_all(dir_ / "dst");
        struct stat before {};
        // lstat describes the entry itself without following a link, so a swap for a symbolic link
        // would show in the comparison too.
        ASSERT_EQ(::lstat(path.c_str(), &before), 0);
        ProcessResult r = Run();
        // Opening a FIFO that has no peer normally blocks, so a run that opened it like a plain
        // file would hang until the time limit.
        EXPECT_FALSE(r.timedOut);
        EXPECT_EQ(r.exitCode, 1) << r.standardError;
        EXPECT_NE(r.standardError.find(Text("LOGING", "ERROR_COUNTER_FILE") + " " + path),
                  std::string::npos)
            << r.standardError;
        struct stat after {};
        ASSERT_EQ(::lstat(path.c_str(), &after), 0);
        EXPECT_EQ(after.st_mode, before.st_mode);
        // Type and permissions are in st_mode. The inode number catches a node that was deleted
        // and made again or replaced by a rename, even with the same mode.
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_rdev, before.st_rdev);
        EXPECT_EQ(test::ReadFile(dir_ / "dst/a.txt"), "a") << "the backup itself ran";
        EXPECT_EQ(FlagsPresent(), std::vector<std::string>{"hv_error_file.flag"});
    }
}

TEST_F(RuntimeInputs, AFifoAsLogIsSkippedWithOneErrorAndNeverBlocks) {
    test::WriteFile(dir_ / "src/a.txt", "a");
    test::WriteFile(dir_ / "src2/b.txt", "b");
    std::string fifo = dir_ / "logs/pc.log";
    fs::create_directories(dir_ / "logs");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Both jobs name the same FIFO as their log, which shows that the error comes once per job and
    // that the second job still runs after the first one's error.
    test::WriteFile(dir_ / "daily.script", "/S:" + (dir_ / "src") + " /D:" + (dir_ / "dst") +
                                               " /L:" + fifo + "\r\n/S:" + (dir_ / "src2") +
                                               " /D:" + (dir_ / "dst2") + " /L:" + fifo + "\r\n");
    ProcessResult r = Run();
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 1) << r.standardError;
    std::string error = "halvora: " + Text("LOGING", "ERROR_LOG_FILE") + " " + fifo + "\n";
    // The searched text includes the final line break, so it matches whole messages. Each search
    // starts one past the last hit: two must be found, and a third must not.
    size_t first = r.standardError.find(error);
    ASSERT_NE(first, std::string::npos) << r.standardError;
    size_t second = r.standardError.find(error, first + 1);
    ASSERT_NE(second, std::string::npos) << "once for each of the two jobs\n" << r.standardError;
    EXPECT_EQ(r.standardError.find(error, second + 1), std::string::npos) << r.standardError;
    // The FIFO was neither replaced by a log file nor removed.
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_EQ(test::ReadFile(dir_ / "dst/a.txt"), "a");
    EXPECT_EQ(test::ReadFile(dir_ / "dst2/b.txt"), "b");
}

// Logs, totals and flags named by a share path whose server cannot be
// reached: the totals are one error and the run's figures wait on this
// computer; the log and the flags are lost as on a local disk that refuses
// them; nothing is ever a file of that odd name in the folder the program
// was started in (here the folder being backed up).
TEST_F(RuntimeInputs, LogTotalsAndFlagsOnAnUnreachableShareWriteNothingLocally) {
    const std::string counter = "smb://127.0.0.2/backup/total.txt";
    const std::string flags = "\\\\127.0.0.2\\backup\\flags";
    const std::string log = "\\\\127.0.0.2\\backup\\logs\\pc.log";
    // Written directly because Install always puts the flags in the local share folder, while here
    // they too have to be on the unreachable server.
    test::WriteFile(program_ + "/Language.ini",
                    test::DeliveredLanguageIniWith("BACKUP_COUNTER=" + counter +
                                                   "\r\nBACKUP_FLAG_FILE=" + flags +
                                                   "\r\nBACKUP_FLAG_CREATE_ALL=TRUE\r\n"));
    test::WriteFile(dir_ / "src/a.txt", "a");
    test::WriteFile(dir_ / "daily.script",
                    "/S:" + (dir_ / "src") + " /D:" + (dir_ / "dst") + " /L:" + log + "\r\n");
    test::ProcessOptions options = Options();
    // A share path mistaken for a relative file name would create its file in the working folder.
    // With the source as that folder, the listing below would reveal it.
    options.workingFolder = dir_ / "src";
    ProcessResult r = test::RunProcess(Argv(), options);
    EXPECT_EQ(r.exitCode, 1) << r.standardError;
    EXPECT_NE(r.standardError.find("halvora: " + Text("LOGING", "ERROR_COUNTER_LOCK_REFUSED") +
                                   " " + counter + "\n"),
              std::string::npos)
        << r.standardError;
    // The lost log is not reported on stderr; the totals are what gives this run its exit code 1.
    EXPECT_EQ(r.standardError.find(log), std::string::npos) << r.standardError;
    EXPECT_EQ(test::ReadFile(dir_ / "dst/a.txt"), "a") << "the backup itself ran";
    std::vector<std::string> inSource;
    for (const auto& entry : fs::directory_iterator(dir_ / "src"))
        inSource.push_back(entry.path().filename().string());
    EXPECT_EQ(inSource, std::vector<std::string>{"a.txt"});
    // The run's figures wait on this computer for a run that can add them.
    EXPECT_NE(test::ReadFile(dir_ / "state/halvora/pending-counts.txt").find(counter),
              std::string::npos);
}

TEST_F(RuntimeInputs, NamesWithLineBreaksAndEscapesCannotForgeLines) {
    // The slashes split this into nested names: a folder "q\r\n  - Deleted ", in it "etc", and in
    // that "hosts\r\n Backup finished\x1b[2J". Written out raw, it would begin new lines that look
    // like log entries, and the escape sequence would clear a terminal.
    const std::string evil = "q\r\n  - Deleted /etc/hosts\r\n Backup finished\x1b[2J";
    test::WriteFile(dir_ / ("src/" + evil + ".txt"), "copied");
    test::WriteFile(dir_ / ("src/" + evil + "/inner.txt"), "inner");
    // A file where the copy needs that folder: an error that names it. The
    // filter does not select that file, so the folder does not replace it.
    test::WriteFile(dir_ / ("dst/" + evil), "in the way");
    test::WriteFile(dir_ / "daily.script", "/S:" + (dir_ / "src") + " /D:" + (dir_ / "dst") +
                                               " /L:" + (dir_ / "logs/pc.log") +
                                               " /FILES_ONLY:txt\r\n");
    ProcessResult r = Run();
    EXPECT_EQ(r.exitCode, 1) << r.standardError;
    // Backed up under its real name.
    EXPECT_EQ(test::ReadFile(dir_ / ("dst/" + evil + ".txt")), "copied");

    // The expected spelling: each control character becomes visible text, so CR turns into a
    // backslash and an r, and ESC into \x1b in four characters.
    const std::string escaped = "q\\r\\n  - Deleted /etc/hosts\\r\\n Backup finished\\x1b[2J";
    // One log line per entry: the header's second line is the only one that
    // does not start with a blank.
    std::vector<std::string> log = CrLfLines(test::ReadFile(dir_ / "logs/pc.log"));
    // At least 9 lines are required first, since the loop below would pass on an empty log without
    // checking anything.
    ASSERT_GE(log.size(), 4u + 1u + 2u + 2u) << test::ReadFile(dir_ / "logs/pc.log");
    for (size_t i = 0; i < log.size(); ++i) {
        if (i != 1) {
            EXPECT_EQ(log[i].substr(0, 1), " ") << log[i];
        }
        // The splitting has already removed the real line ends, so a CR, LF or ESC found here came
        // from inside an entry.
        EXPECT_EQ(log[i].find_first_of("\r\n\x1b"), std::string::npos) << log[i];
    }
    std::string all = test::ReadFile(dir_ / "logs/pc.log");
    EXPECT_NE(all.find(dir_ / ("src/" + escaped + ".txt")), std::string::npos) << all;
    // On stderr, too, no line is made up by a name.
    for (size_t at = 0; at < r.standardError.size();) {
        // Splits at CR or LF alone, stricter than for the log: either of them could start a new
        // line on a terminal. A CR LF pair merely adds an empty line, which passes the checks.
        size_t end = r.standardError.find_first_of("\r\n", at);
        if (end == std::string::npos) end = r.standardError.size();
        std::string line = r.standardError.substr(at, end - at);
        // 11 and 16 are the lengths of the two forged beginnings, leading blanks included. A
        // shorter line gives a shorter substring and simply differs.
        EXPECT_NE(line.substr(0, 11), "  - Deleted") << line;
        EXPECT_NE(line.substr(0, 16), " Backup finished") << line;
        at = end + 1;
    }
    EXPECT_EQ(r.standardError.find('\x1b'), std::string::npos);
    EXPECT_NE(r.standardError.find(dir_ / ("src/" + escaped + "/inner.txt")), std::string::npos)
        << r.standardError;
}

TEST_F(RuntimeInputs, AHeldTotalsLockAndSigtermEndTheRunAtOnce) {
    WriteSimpleJob();
    test::WriteFile(dir_ / "share/total.txt", "7\r\n3\r\n");
    std::string lock = dir_ / "share/total.txt.lock";
    // The lock names another computer, a process number and the current time, so it looks freshly
    // taken and must be waited for, not broken.
    std::string held = "PC99\r\n4242\r\n" + std::to_string(std::time(nullptr)) + "\r\nx\r\n";
    test::WriteFile(lock, held);

    // The signal must arrive during the wait for the lock. Sent earlier, it would test a different
    // moment of the run.
    test::StartedProcess child = StartUntil("waiting for the lock " + lock);
    auto sent = std::chrono::steady_clock::now();
    ASSERT_EQ(::kill(child.pid, SIGTERM), 0);
    // The lock would be waited for 30 s; the signal ends the wait.
    ProcessResult r = test::WaitProcess(child, 20s);
    auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - sent);
    std::cerr << "[ measured ] SIGTERM during the lock wait to exit: " << took.count() << " ms\n";
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 2) << r.standardError;
    // Not counted yet: the figures wait on this computer for the next run.
    EXPECT_NE(r.standardError.find("is kept in"), std::string::npos) << r.standardError;
    EXPECT_EQ(test::ReadFile(dir_ / "share/total.txt"), "7\r\n3\r\n");
    // The lock belongs to someone else: giving up the wait must neither remove nor rewrite it, and
    // the totals must not change without it.
    EXPECT_EQ(test::ReadFile(lock), held);
    EXPECT_EQ(FlagsPresent(), std::vector<std::string>{"hv_error_user.flag"});
    EXPECT_EQ(Effects(), "") << "a run ended by a signal never powers off";
}

TEST_F(RuntimeInputs, AHeldTotalsLockEndsTheBoundedWaitWithAnError) {
    WriteSimpleJob();
    test::WriteFile(dir_ / "share/total.txt", "7\r\n3\r\n");
    std::string lock = dir_ / "share/total.txt.lock";
    std::string held = "PC99\r\n4242\r\n" + std::to_string(std::time(nullptr)) + "\r\nx\r\n";
    test::WriteFile(lock, held);
    // The bound itself is the core's to test; here it only has to end.
    test::ProcessOptions options = Options();
    // Shortens the wait to 1.5 s for this test; the rest of the environment stays that of an
    // ordinary unattended run.
    options.environment["HALVORA_TOTALS_LOCK_WAIT_MS"] = "1500";
    ProcessResult r = test::RunProcess(Argv(), options);
    EXPECT_EQ(r.exitCode, 1) << r.standardError;
    EXPECT_NE(r.standardError.find("halvora: " + Text("LOGING", "ERROR_COUNTER_LOCK") + " " +
                                   (dir_ / "share/total.txt")),
              std::string::npos)
        << r.standardError;
    // Computer and process come from the first two lines of the lock file, so the message tells
    // the user who holds it.
    EXPECT_NE(r.standardError.find("PC99, process 4242"), std::string::npos) << r.standardError;
    EXPECT_EQ(test::ReadFile(dir_ / "share/total.txt"), "7\r\n3\r\n");
    EXPECT_EQ(test::ReadFile(lock), held);
    EXPECT_EQ(test::ReadFile(dir_ / "dst/a.txt"), "a");
    EXPECT_EQ(FlagsPresent(), std::vector<std::string>{"hv_error_file.flag"});
    // A run that finishes with an error still powers off, in contrast to one ended by a signal,
    // which records no effect.
    EXPECT_EQ(Effects(), "poweroff\r\n") << "the run itself ended by itself";
}

TEST_F(RuntimeInputs, AStaleTotalsLockIsBrokenAndTheRunCounted) {
    WriteSimpleJob();
    test::WriteFile(dir_ / "share/total.txt", "7\r\n3\r\n");
    std::string lock = dir_ / "share/total.txt.lock";
    test::WriteFile(lock,
                    "PC99\r\n4242\r\n" + std::to_string(std::time(nullptr) - 3600) + "\r\nx\r\n");
    // An hour old by the share's clock: the lock's own date.
    timespec hourAgo[2] = {{std::time(nullptr) - 3600, 0}, {std::time(nullptr) - 3600, 0}};
    // The array holds the access time and then the modification time; both are set back 3600 s.
    // Writing the file gave it a current date, so this has to come after WriteFile.
    ASSERT_EQ(::utimensat(AT_FDCWD, lock.c_str(), hourAgo, 0), 0);
    ProcessResult r = Run();
    EXPECT_EQ(r.exitCode, 0) << r.standardError;
    EXPECT_NE(r.standardError.find("halvora: broke the stale lock " + lock), std::string::npos)
        << r.standardError;
    // One copied file turns the 3 into 4; its single byte leaves the 7 unchanged. Breaking the
    // stale lock is reported but is no error, hence exit code 0.
    EXPECT_EQ(test::ReadFile(dir_ / "share/total.txt"), "7\r\n4\r\n");
    EXPECT_FALSE(test::Exists(lock));
}

TEST_F(RuntimeInputs, SigtermDuringTheStartWaitEndsWithStatus2AndNoTrace) {
    WriteSimpleJob();
    // The text on stderr shows that the program has reached its start wait, so the signal cannot
    // arrive before it.
    test::StartedProcess child = StartUntil("(/WAIT:)", {"/WAIT:60"});
    ASSERT_EQ(::kill(child.pid, SIGTERM), 0);
    ProcessResult r = test::WaitProcess(child, 20s);
    EXPECT_FALSE(r.timedOut);
    // Zero means that the program exited by itself. Without a handler, SIGTERM would have killed
    // it and its number would be here.
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.exitCode, 2) << r.standardError;
    EXPECT_FALSE(test::Exists(dir_ / "dst"));
    EXPECT_FALSE(test::Exists(dir_ / "share/total.txt"));
    // Unlike a signal during the lock wait, which leaves the user flag, one before the job has
    // begun leaves no flag, no totals and no destination folder.
    EXPECT_EQ(FlagsPresent(), std::vector<std::string>{});
    EXPECT_EQ(Effects(), "");
}

}  // namespace
}  // namespace halvora
