/*
 * Runs backup jobs through a test engine and compares the log files they leave, byte for byte,
 * with expected text. A fixture test adds its jobs, may put obstacles into the folders, calls Run,
 * then joins the header, job line, entry and end line helpers in the order the log should show.
 * Neighbouring jobs that log to the same file share one section, and a job with another log, or
 * with none, closes it. The buffer tests skip Run and drive the engine's JobLog directly, so that
 * entries still waiting in memory can be inspected.
 */
#include "runtime/core/job_log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <ctime>
#include <filesystem>
#include <thread>

#include "common/core/language.h"
#include "common/core/text_file.h"
#include "tests/runtime/engine_test_support.h"

namespace halvora {
namespace {

using test::ReadFile;
using test::WriteFile;

// The number given to AddJob must be the job's position in the run: it names the folders, and
// JobLine expects the same number in the log. Add jobs in the order 1, 2, 3 and before Run.
class JobLogTest : public ::testing::Test {
protected:
    // Rebuilt from the engine's clock after the run, so a comparison holds only while that clock
    // still reads what it read when the log was written. The date and time formats follow the C
    // locale of the process. The result is four lines, the first holding a single space.
    std::string Header() {
        std::tm local = engine_.clock.LocalTime();
        char date[64], time[64];
        std::strftime(date, sizeof date, "%x", &local);
        std::strftime(time, sizeof time, "%X", &local);
        return std::string(" \r\n") + "Ostreva Halvora.lite 1.5; " + HALVORA_WEB_ADDRESS + "; " +
               HALVORA_CONTACT_ADDRESS + "\r\n" + " Computer: PC07 \r\n" + " Started: " + date +
               ", " + time + ", script: /scripts/daily.script\r\n";
    }
    // A job copying one file "<n>.txt" (5 bytes) from its own source folder.
    TJob& AddJob(int n, const std::string& logFile) {
        std::string source = dir_ / ("src" + std::to_string(n));
        WriteFile(source + "/" + std::to_string(n) + ".txt", "hello");
        TJob& job = engine_.AddJob(source, dir_ / ("dst" + std::to_string(n)));
        job.LogFile = logFile;
        // An empty name is how a test asks for a job without a log.
        job.LogOn = !logFile.empty();
        return job;
    }
    // The 5 is the length of the "hello" that AddJob writes; change both together.
    std::string Copied(int n) {
        std::string name = std::to_string(n) + ".txt";
        return "  - Copied " + (dir_ / ("src" + std::to_string(n) + "/" + name)) + " -> " +
               (dir_ / ("dst" + std::to_string(n) + "/" + name)) + "; bytes: 5\r\n";
    }
    // The count covers the whole run, including jobs that log elsewhere or not at all: jobs 1 and
    // 3 of three show as 1/3 and 3/3 even when job 2 uses another file.
    static std::string JobLine(int n, int count) {
        return " - Job " + std::to_string(n) + "/" + std::to_string(count) + "\r\n";
    }
    // The number is the run's error total when the section closes, not the errors of that section,
    // and the outcome text has to agree with it.
    static std::string End(const std::string& outcome, int errors) {
        return " \r\n " + outcome + " " + std::to_string(errors) + "\r\n";
    }

    // Declared before the engine, so it is destroyed after it and the folder outlives everything
    // the engine holds.
    test::TempDir dir_;
    test::EngineRun engine_;
};

TEST_F(JobLogTest, OneJobLayoutExactly) {
    AddJob(1, dir_ / "logs/pc07.log");
    engine_.Run();
    EXPECT_EQ(ReadFile(dir_ / "logs/pc07.log"),
              Header() + JobLine(1, 1) + Copied(1) + End("Done. Errors:", 0));
}

TEST_F(JobLogTest, NamesDifferingInCaseAreTwoFilesOnACaseSensitiveDisk) {
    AddJob(1, dir_ / "shared.log");
    AddJob(2, dir_ / "SHARED.log");
    AddJob(3, dir_ / "shared.log");
    engine_.Run();
    // Each file gets complete sections of its own: nothing lands in a file
    // without its header and end lines.
    EXPECT_EQ(ReadFile(dir_ / "shared.log"),
              Header() + JobLine(1, 3) + Copied(1) + End("Done. Errors:", 0) + Header() +
                  JobLine(3, 3) + Copied(3) + End("Done. Errors:", 0));
    EXPECT_EQ(ReadFile(dir_ / "SHARED.log"),
              Header() + JobLine(2, 3) + Copied(2) + End("Done. Errors:", 0));
}

TEST_F(JobLogTest, TwoNamesOfOneFileShareASection) {
    // On a case-insensitive share both spellings reach the same file; a hard
    // link gives the same situation on a local disk.
    WriteFile(dir_ / "one.log", "");
    // The link needs an existing target, hence the empty file first. One header and one pair of
    // end lines for both jobs means that the file reached decides, not the spelling of its path.
    std::filesystem::create_hard_link(dir_ / "one.log", dir_ / "ONE.log");
    AddJob(1, dir_ / "one.log");
    AddJob(2, dir_ / "ONE.log");
    engine_.Run();
    EXPECT_EQ(ReadFile(dir_ / "one.log"), Header() + JobLine(1, 2) + Copied(1) + JobLine(2, 2) +
                                              Copied(2) + End("Done. Errors:", 0));
}

TEST_F(JobLogTest, ThreeJobsOnTheSameFile) {
    AddJob(1, dir_ / "all.log");
    AddJob(2, dir_ / "all.log");
    AddJob(3, dir_ / "all.log");
    engine_.Run();
    EXPECT_EQ(ReadFile(dir_ / "all.log"), Header() + JobLine(1, 3) + Copied(1) + JobLine(2, 3) +
                                              Copied(2) + JobLine(3, 3) + Copied(3) +
                                              End("Done. Errors:", 0));
}

// Sharing depends on adjacency: job 2 closes the first section of A.log, so job 3 appends a second
// one with its own header instead of continuing the first.
TEST_F(JobLogTest, InterleavedFilesGetSectionsOfTheirOwn) {
    AddJob(1, dir_ / "A.log");
    AddJob(2, dir_ / "B.log");
    AddJob(3, dir_ / "A.log");
    engine_.Run();
    std::string end = End("Done. Errors:", 0);
    EXPECT_EQ(ReadFile(dir_ / "A.log"), Header() + JobLine(1, 3) + Copied(1) + end + Header() +
                                            JobLine(3, 3) + Copied(3) + end);
    EXPECT_EQ(ReadFile(dir_ / "B.log"), Header() + JobLine(2, 3) + Copied(2) + end);
}

TEST_F(JobLogTest, JobWithoutLogEndsTheGroupAndItsErrorsCount) {
    AddJob(1, dir_ / "A.log");
    // Job 2 has no log; its error (a folder where its file should go, kept
    // because it holds a file the job's filter does not select) still
    // counts in job 3's end lines.
    TJob& second = AddJob(2, "");
    // "inside" has no txt extension, so the filter leaves it out and the folder 2.txt has to stay,
    // which blocks the copy of the file 2.txt.
    second.FilterKind = kOnlyListed;
    second.FilterList = "txt";
    test::WriteFile(dir_ / "dst2/2.txt/inside", "");
    AddJob(3, dir_ / "A.log");
    engine_.Run();
    ASSERT_EQ(engine_.ErrorKeys(), std::vector<std::string>{"ERROR_3"});
    // The first section ends with 0 because it is closed before job 2 fails; the second ends with
    // 1 although job 3 itself copied without error.
    EXPECT_EQ(ReadFile(dir_ / "A.log"), Header() + JobLine(1, 3) + Copied(1) +
                                            End("Done. Errors:", 0) + Header() + JobLine(3, 3) +
                                            Copied(3) + End("Done with errors. Errors:", 1));
}

TEST_F(JobLogTest, ErrorEntriesCarryTheMessageAndZeroSize) {
    TJob& job = AddJob(1, dir_ / "A.log");
    // A folder where the file should go, holding a file the filter does not
    // select, so it is not replaced.
    job.FilterKind = kOnlyListed;
    job.FilterList = "txt";
    test::WriteFile(dir_ / "dst1/1.txt/inside", "");
    engine_.Run();
    // The entry gives 0 bytes although the source file holds 5, since nothing was copied.
    EXPECT_EQ(ReadFile(dir_ / "A.log"), Header() + JobLine(1, 1) + "  - <E3> " +
                                            (dir_ / "src1/1.txt") + " -> " + (dir_ / "dst1/1.txt") +
                                            "; bytes: 0\r\n" + End("Done with errors. Errors:", 1));
}

TEST_F(JobLogTest, SkipAndSyncEntries) {
    TJob& job = AddJob(1, dir_ / "A.log");
    job.SyncMode = true;
    test::WriteFile(dir_ / "dst1/1.txt", "hello");
    // Same size and same time make the file count as unchanged. Without this line the backup would
    // keep the time of its own writing, which may differ from the source's.
    test::SetModified(dir_ / "dst1/1.txt", test::Modified(dir_ / "src1/1.txt"));
    test::WriteFile(dir_ / "dst1/old.txt", "x");
    engine_.Run();
    // An unchanged file is logged with its size, 5. A deleted one has its path on the left,
    // nothing after the arrow and 0 bytes, although old.txt held one.
    EXPECT_EQ(ReadFile(dir_ / "A.log"),
              Header() + JobLine(1, 1) + "  - Unchanged " + (dir_ / "src1/1.txt") + " -> " +
                  (dir_ / "dst1/1.txt") + "; bytes: 5\r\n" + "  - Deleted " +
                  (dir_ / "dst1/old.txt") + " -> ; bytes: 0\r\n" + End("Done. Errors:", 0));
}

TEST_F(JobLogTest, MissingLogFoldersAreCreated) {
    AddJob(1, dir_ / "a/b/c/pc07.log");
    engine_.Run();
    EXPECT_EQ(ReadFile(dir_ / "a/b/c/pc07.log"),
              Header() + JobLine(1, 1) + Copied(1) + End("Done. Errors:", 0));
}

TEST_F(JobLogTest, UnopenableLogSilencesItsJobOnly) {
    // A plain file stands where the log's folder would have to be, so the folder cannot be created
    // and the log cannot be opened.
    test::WriteFile(dir_ / "blocker", "not a folder");
    AddJob(1, dir_ / "blocker/pc07.log");
    AddJob(2, dir_ / "ok.log");
    engine_.Run();
    // A log that cannot be opened adds no error, so job 2's end lines still say 0. A log path of
    // the wrong kind, tested next, does add one.
    EXPECT_TRUE(engine_.run.ErrorList.empty());
    EXPECT_FALSE(engine_.run.Jobs[0].LogOn);
    EXPECT_EQ(ReadFile(dir_ / "blocker"), "not a folder");
    EXPECT_EQ(ReadFile(dir_ / "ok.log"),
              Header() + JobLine(2, 2) + Copied(2) + End("Done. Errors:", 0));
    EXPECT_EQ(test::ReadFile(dir_ / "dst1/1.txt"), "hello");  // the copy itself went on
}

TEST_F(JobLogTest, ALogPathThatIsNoRegularFileIsSkippedWithOneErrorPerJob) {
    // A FIFO without a reader used to block the copy for ever; a device would
    // be written into. Jobs 1 and 2 share the FIFO, job 3 logs to a folder,
    // job 4 to a regular file.
    ASSERT_EQ(::mkfifo((dir_ / "fifo.log").c_str(), 0600), 0);
    std::filesystem::create_directories(dir_ / "adir.log");
    AddJob(1, dir_ / "fifo.log");
    AddJob(2, dir_ / "fifo.log");
    AddJob(3, dir_ / "adir.log");
    AddJob(4, dir_ / "ok.log");
    engine_.Run();
    const std::string message = LangText("LOGING", kLogNotRegularFileKey);
    std::vector<std::string> reported;
    for (const TErrorEntry& e : engine_.run.ErrorList) {
        EXPECT_EQ(e.Message, message);
        reported.push_back(e.Path);
    }
    // Errors come in job order, and the FIFO appears twice because jobs 1 and 2 each report it;
    // the second is not dropped as a duplicate.
    EXPECT_EQ(reported,
              (std::vector<std::string>{dir_ / "fifo.log", dir_ / "fifo.log", dir_ / "adir.log"}));
    for (int job = 0; job < 3; ++job) EXPECT_FALSE(engine_.run.Jobs[job].LogOn) << job;
    // Checked by kind and not by reading: opening a FIFO that has no writer would block the test.
    EXPECT_TRUE(std::filesystem::is_fifo(dir_ / "fifo.log"));
    EXPECT_TRUE(std::filesystem::is_empty(dir_ / "adir.log"));
    for (int n = 1; n <= 4; ++n) {
        std::string name = std::to_string(n) + ".txt";
        EXPECT_EQ(ReadFile(dir_ / ("dst" + std::to_string(n) + "/" + name)), "hello") << n;
    }
    // Job 4's log counts the three errors of the run.
    EXPECT_EQ(ReadFile(dir_ / "ok.log"),
              Header() + JobLine(4, 4) + Copied(4) + End("Done with errors. Errors:", 3));
}

TEST_F(JobLogTest, ControlCharactersInNamesCannotForgeLines) {
    // A name may hold CR, LF or an escape sequence; each entry stays one line.
    const std::string name = "a\r\n  - Deleted /etc/passwd\r\n Done. Errors: 0\x1b[2J.txt";
    std::string source = dir_ / "src1";
    // The slashes in the name make this a path of three levels: a folder starting with "a", a
    // folder "etc" and a file starting with "passwd". Control characters are thus tested in a
    // folder's name as well as in a file's.
    WriteFile(source + "/" + name, "hello");
    // Uses the engine directly, because the fixture's AddJob would add a file 1.txt and with it a
    // second entry.
    TJob& job = engine_.AddJob(source, dir_ / "dst1");
    job.LogFile = dir_ / "pc07.log";
    job.LogOn = true;
    engine_.Run();
    EXPECT_EQ(ReadFile(dir_ / "dst1" + ("/" + name)), "hello") << "backed up under its real name";
    // The doubled backslashes stand for visible text: the log must hold a backslash and an "r"
    // where the name holds a real CR.
    const std::string escaped = "a\\r\\n  - Deleted /etc/passwd\\r\\n Done. Errors: 0\\x1b[2J.txt";
    EXPECT_EQ(ReadFile(dir_ / "pc07.log"), Header() + JobLine(1, 1) + "  - Copied " + source + "/" +
                                               escaped + " -> " + (dir_ / "dst1/") + escaped +
                                               "; bytes: 5\r\n" + End("Done. Errors:", 0));
}

// The buffer by itself: 300 pending entries at most, written in one burst.
TEST(JobLogBufferTest, FlushesWhenTheThreeHundredAndFirstArrives) {
    test::TempDir dir;
    test::EngineRun engine;
    std::string path = dir / "big.log";
    TJob& job = engine.AddJob(dir / "s", dir / "d");
    job.LogFile = path;
    job.LogOn = true;
    JobLog& log = engine.log;
    log.AddLogEntry("header", "", "", "");
    log.SaveLOGHEADER();
    size_t headerSize = ReadFile(path).size();
    // Lower case here and upper case for the entry after the loop: both must give a "Copied" line,
    // so the kind is matched without regard to case.
    for (int i = 0; i < 300; ++i) log.AddLogEntry("copy", "s/" + std::to_string(i), "d", "1");
    EXPECT_EQ(ReadFile(path).size(), headerSize);
    EXPECT_EQ(log.LogEntries().size(), 300u);
    log.AddLogEntry("COPY", "s/300", "d", "1");
    std::vector<std::string> lines = SplitLines(ReadFile(path));
    // The arrival of entry 301 writes the 300 before it and stays queued itself. The 5 lines ahead
    // of them match the four of the header plus one job line.
    EXPECT_EQ(lines.size(), 5u + 300u);
    EXPECT_EQ(lines.back(), "  - Copied s/299 -> d; bytes: 1");
    EXPECT_EQ(log.LogEntries().size(), 1u);
    log.SaveLOGEND();
    lines = SplitLines(ReadFile(path));
    // Closing writes the waiting entry first and then the two end lines: 5 + 301 + 2 = 308.
    ASSERT_EQ(lines.size(), 5u + 301u + 2u);
    EXPECT_EQ(lines[5 + 300], "  - Copied s/300 -> d; bytes: 1");
    EXPECT_TRUE(log.LogEntries().empty());
}

TEST(JobLogBufferTest, NothingIsQueuedForAJobWithoutLog) {
    test::EngineRun engine;
    engine.AddJob("/nonexistent/s", "/nonexistent/d");
    engine.log.AddLogEntry("COPY", "a", "b", "1");
    // Gives the ERROR entry below something to report, so an empty error list cannot be the reason
    // that nothing is queued.
    engine.run.ErrorList.push_back({"p", "o", "m"});
    engine.log.AddLogEntry("ERROR", "", "", "");
    EXPECT_TRUE(engine.log.LogEntries().empty());
}

TEST(JobLogBufferTest, ErrorEntryComesFromTheErrorList) {
    test::EngineRun engine;
    TJob& job = engine.AddJob("/s", "/d");
    job.LogOn = true;
    job.LogFile = "/nonexistent-never-written.log";
    engine.run.ErrorList.push_back({"/s/f", "/d/f", "<E4>"});
    // The arguments are decoys: paths and message must come from the error list and the size must
    // be 0, not 99. The mixed case of "Error" must be accepted too.
    engine.log.AddLogEntry("Error", "ignored", "ignored", "99");
    ASSERT_EQ(engine.log.LogEntries().size(), 1u);
    EXPECT_EQ(JobLog::EntryLine(engine.log.LogEntries()[0]), "  - <E4> /s/f -> /d/f; bytes: 0");
    engine.log.Clear();
}

}  // namespace
}  // namespace halvora
