/*
 * Runs the copy engine on small real folder trees and checks what it leaves behind: the
 * destination tree, the run's counters and error list, the log text and the events given to the
 * observer. A typical test fills the source and perhaps the destination, adds jobs to an
 * EngineRun, calls Run and then reads the results. Where the order of changes matters more than
 * the outcome, FolderEvents takes the kernel's account of them. GateTest adds a way to hold a
 * started run inside the copy of one big file, so that it can be resumed, stopped or destroyed
 * from there; shared state is read there only while the run is parked or after it has ended.
 */
#include "runtime/core/copy_thread.h"

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>

#include "runtime/core/dos_time.h"
#include "tests/runtime/engine_test_support.h"
#include "tests/support/wait_for.h"

namespace halvora {
namespace {

namespace fs = std::filesystem;
using test::Exists;
using test::ReadFile;
using test::TreeContent;
using test::WriteFile;
using Tree = std::vector<std::pair<std::string, std::string>>;

class CopyThreadTest : public test::TreeTest {};

// The first job synchronises and the second does not, so only the first reports phase 3 and its
// Removing status. The whole event list is compared in order: an additional event, or a close
// request after each job instead of one after the last, fails the test.
TEST_F(CopyThreadTest, ReportsPhasesAndAsksToCloseAtTheEnd) {
    WriteFile(src_ + "/a.txt", "a");
    test::EngineRun engine;
    engine.AddJob(src_, dst_).SyncMode = true;
    engine.AddJob(src_, dir_ / "dst2");
    engine.Run();
    std::vector<std::string> expected = {"caption Job 1 of 2",
                                         "phase 1",
                                         "animation",
                                         "status Measuring",
                                         "phase 2",
                                         "phase 3",
                                         "status Removing",
                                         "caption Job 2 of 2",
                                         "phase 1",
                                         "animation",
                                         "status Measuring",
                                         "phase 2",
                                         "close"};
    EXPECT_EQ(engine.observer.Events(), expected);
    EXPECT_TRUE(engine.params.Finished);
    EXPECT_TRUE(engine.gate.IsFinished());
    // Jobs are counted from 1, as in the captions, and the number stays on the last job after the
    // run.
    EXPECT_EQ(engine.run.CurrentJob, 2);
}

TEST_F(CopyThreadTest, CopiesNewFilesButNoEmptyFolders) {
    WriteFile(src_ + "/a.txt", "alpha");
    WriteFile(src_ + "/sub/deeper/b.bin", std::string(100000, 'b'));
    WriteFile(src_ + "/.hidden", "h");
    // Neither level holds a file, so neither may appear in the destination.
    fs::create_directories(src_ + "/empty/inner");
    // The odd second is deliberate: 9 falls to 8 on the two-second step, so a date carried over
    // unrounded would fail the check below.
    test::SetModified(src_ + "/a.txt", test::LocalTime(2024, 5, 6, 7, 8, 9));

    test::EngineRun engine;
    engine.AddJob(src_, dst_);
    engine.Run();

    EXPECT_TRUE(engine.run.ErrorList.empty()) << engine.Describe();
    Tree expected = {
        {".hidden", "h"}, {"a.txt", "alpha"}, {"sub/deeper/b.bin", std::string(100000, 'b')}};
    EXPECT_EQ(TreeContent(dst_), expected);
    EXPECT_FALSE(Exists(dst_ + "/empty"));
    EXPECT_EQ(engine.run.CopiedFiles, 3u);
    // "alpha" is 5 bytes, b.bin 100000 and "h" 1, together 100006.
    EXPECT_EQ(engine.run.CopiedBytes, 100006u);
    EXPECT_EQ(engine.run.Jobs[0].TotalBytes, 100006u);
    EXPECT_EQ(engine.run.Jobs[0].DoneBytes, 100006u);
    // The copy's time is the source's, on its two-second step.
    EXPECT_EQ(test::Modified(dst_ + "/a.txt"), test::LocalTime(2024, 5, 6, 7, 8, 8));
    EXPECT_EQ(engine.observer.LastJobPercent(), 100);
    EXPECT_EQ(engine.observer.LastFilePercent(), 100);
}

TEST_F(CopyThreadTest, SecondRunSkipsWhatIsUnchanged) {
    WriteFile(src_ + "/a.txt", "alpha");
    WriteFile(src_ + "/sub/b.txt", "beta");
    {
        // The scope ends the first engine before the second is built, so the second starts with
        // counters of its own.
        test::EngineRun first;
        first.AddJob(src_, dst_);
        first.Run();
        // The premise of the test: unless both files were copied now, the zeros of the second run
        // would say nothing about skipping.
        ASSERT_EQ(first.run.CopiedFiles, 2u);
    }
    test::EngineRun second;
    second.AddJob(src_, dst_);
    second.Run();
    EXPECT_EQ(second.run.CopiedFiles, 0u);
    EXPECT_EQ(second.run.CopiedBytes, 0u);
    // A skipped file still counts as done: 5 bytes of "alpha" and 4 of "beta" make 9. That is why
    // the bar reaches 100 although nothing was copied.
    EXPECT_EQ(second.run.Jobs[0].DoneBytes, 9u);
    EXPECT_EQ(second.observer.LastJobPercent(), 100);
}

// Two dates are equal when they fall into the same two-second step, not when they are close
// enough: seconds 0 and 1 share a step, while 1 and 2 do not, though they too are one second
// apart. A difference in either direction leads to a copy, so a newer backup is overwritten as
// well.
TEST_F(CopyThreadTest, DateRuleOfTwoSecondSteps) {
    using test::LocalTime;
    struct Case {
        int sourceSecond, destSecond;
        const char* sourceText;
        const char* destText;
        bool copyAlways;
        bool copied;
    } cases[] = {
        {0, 1, "same", "same", false, false},  // same step: unchanged
        {1, 0, "same", "same", false, false},
        {1, 2, "same", "same", false, true},   // neighbouring steps, destination newer
        {2, 1, "same", "same", false, true},   // source newer
        {4, 4, "same", "SAME!", false, true},  // other size
        {4, 4, "same", "same", true, true},    // CopyAlways
        {0, 0, "same", "diff", false, false},  // same size and step: not looked into
    };
    int index = 0;
    for (const Case& c : cases) {
        // Each case has its own pair of folders, so no file or date of an earlier case can
        // influence a later one.
        std::string s = dir_ / ("s" + std::to_string(index));
        std::string d = dir_ / ("d" + std::to_string(index));
        ++index;
        WriteFile(s + "/f.txt", c.sourceText);
        WriteFile(d + "/f.txt", c.destText);
        // The dates go on after the writing, because writing a file sets its modification time to
        // the present.
        test::SetModified(s + "/f.txt", LocalTime(2024, 1, 15, 10, 0, c.sourceSecond));
        test::SetModified(d + "/f.txt", LocalTime(2024, 1, 15, 10, 0, c.destSecond));
        test::EngineRun engine;
        TJob& job = engine.AddJob(s, d);
        job.CopyAlways = c.copyAlways;
        engine.Run();
        std::string what = std::to_string(c.sourceSecond) + "/" + std::to_string(c.destSecond);
        // Where both texts are "same", the content cannot show whether a copy took place; only
        // this counter can.
        EXPECT_EQ(engine.run.CopiedFiles, c.copied ? 1u : 0u) << what;
        EXPECT_EQ(ReadFile(d + "/f.txt"), c.copied ? c.sourceText : c.destText) << what;
        EXPECT_TRUE(engine.run.ErrorList.empty()) << what << engine.Describe();
    }
}

// What happened to the names of a folder, in order: "attrib NAME",
// "moved-to NAME", "created NAME", "modified NAME", from the kernel's own
// record of the changes.
class FolderEvents {
public:
    // The watch begins here, so the folder must exist already and earlier changes are not
    // recorded. Without IN_NONBLOCK the last read in Take would wait for further events instead of
    // ending the loop.
    explicit FolderEvents(const std::string& folder)
        : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (fd_ >= 0) {
            ::inotify_add_watch(fd_, folder.c_str(),
                                IN_ATTRIB | IN_MOVED_TO | IN_CREATE | IN_MODIFY | IN_DELETE);
        }
    }
    ~FolderEvents() {
        if (fd_ >= 0) ::close(fd_);
    }
    bool Watching() const { return fd_ >= 0; }
    // Reading empties the kernel's queue, so a second call returns only what happened since the
    // first. The watch covers names directly in the folder, not those in its subfolders.
    std::vector<std::string> Take() {
        std::vector<std::string> events;
        // The bytes are read in place as inotify_event, which needs that type's alignment. A read
        // delivers whole events only, so none is split between two rounds of the loop.
        alignas(inotify_event) char buffer[16384];
        ssize_t n;
        while ((n = ::read(fd_, buffer, sizeof buffer)) > 0) {
            for (ssize_t at = 0; at < n;) {
                auto* e = reinterpret_cast<inotify_event*>(buffer + at);
                // The length is zero when the event concerns the watched folder itself. Otherwise
                // the name ends in a null byte and may be padded with more, which the conversion
                // to a string leaves out.
                std::string name = e->len > 0 ? e->name : "";
                // The first matching bit names the event; of the kinds asked for, only IN_MODIFY
                // is left for the last branch.
                const char* what = (e->mask & IN_ATTRIB)     ? "attrib "
                                   : (e->mask & IN_MOVED_TO) ? "moved-to "
                                   : (e->mask & IN_CREATE)   ? "created "
                                   : (e->mask & IN_DELETE)   ? "deleted "
                                                             : "modified ";
                events.push_back(what + name);
                // Events vary in size: the length of the name, padding included, has to be added
                // to the header to land on the next one.
                at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            }
        }
        return events;
    }

private:
    int fd_;
};

// The finished tree cannot show in which order things happened, so the kernel's events are
// examined. Once a.txt has its name, no event of that name may follow: a later "attrib" would be a
// date put on afterwards, a later "modified" would be content.
TEST_F(CopyThreadTest, OnALocalDiskACopyCarriesItsDateBeforeItGetsItsName) {
    // A run killed between the naming and the date would leave a complete
    // copy carrying the time of the run; on a local disk nothing stops the
    // date from going on first. (A share needs it after the rename: the
    // share tests hold that.) A new copy has no name at all, not even a
    // temporary one, until it is complete; a replaced backup is written
    // under a temporary name and renamed over the old one.
    struct Case {
        const char* what;
        const char* oldBackup;  // nullptr: none yet
        // The event that makes the name appear: giving a name to an unnamed file shows as a
        // creation, a rename as a move into the folder.
        const char* naming;
    } cases[] = {{"a new copy", nullptr, "created a.txt"},
                 {"a replaced backup", "old", "moved-to a.txt"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without emptying both folders, the copy left by the first case would be there as a
        // backup in the next.
        fs::remove_all(src_);
        fs::remove_all(dst_);
        WriteFile(src_ + "/a.txt", "content");
        test::SetModified(src_ + "/a.txt", test::LocalTime(2024, 3, 1, 8, 30, 14));
        fs::create_directories(dst_);
        if (c.oldBackup != nullptr) WriteFile(dst_ + "/a.txt", c.oldBackup);
        // Watching starts only after the old backup is written, otherwise its own "created a.txt"
        // would be taken for the naming of the copy.
        FolderEvents events(dst_);
        ASSERT_TRUE(events.Watching());
        test::EngineRun engine;
        engine.AddJob(src_, dst_);
        engine.Run();
        ASSERT_TRUE(engine.run.ErrorList.empty()) << engine.Describe();
        // Second 14 is even and so lies on a two-second step; the date must match exactly.
        EXPECT_EQ(test::Modified(dst_ + "/a.txt"), test::LocalTime(2024, 3, 1, 8, 30, 14));
        std::vector<std::string> seen = events.Take();
        // The job's look at whether the folder ignores case makes an empty
        // file and deletes it: no copy, and never renamed.
        std::vector<std::string> deleted;
        for (const std::string& e : seen) {
            if (e.starts_with("deleted ")) deleted.push_back(e.substr(8));
        }
        // Every event of a deleted name is dropped, not just its deletion. The temporary name of a
        // replaced backup is renamed rather than deleted, so its events stay for the checks below.
        std::erase_if(seen, [&](const std::string& e) {
            std::string name = e.substr(e.find(' ') + 1);
            return std::find(deleted.begin(), deleted.end(), name) != deleted.end();
        });
        auto named = std::find(seen.begin(), seen.end(), c.naming);
        // This has to stop the test, not merely record a failure: the next search starts at named
        // + 1, which would lie past the end if nothing was found.
        ASSERT_NE(named, seen.end()) << ::testing::PrintToString(seen);
        // The space before a.txt makes the whole name match, not a longer name that happens to end
        // the same way.
        EXPECT_EQ(std::find_if(named + 1, seen.end(),
                               [](const std::string& e) { return e.ends_with(" a.txt"); }),
                  seen.end())
            << "the name changed after it appeared: " << ::testing::PrintToString(seen);
        // The search stops at the naming event and returns it when nothing was found. A result
        // other than named therefore means that the temporary file had its attributes changed
        // before the rename.
        auto temporaryDated = std::find_if(
            seen.begin(), named, [](const std::string& e) { return e.starts_with("attrib .hv~"); });
        if (c.oldBackup != nullptr) {
            EXPECT_NE(temporaryDated, named) << ::testing::PrintToString(seen);
        } else {
            EXPECT_EQ(std::find_if(seen.begin(), seen.end(),
                                   [](const std::string& e) { return e.find(".hv~") != e.npos; }),
                      seen.end())
                << "a new copy had a temporary name: " << ::testing::PrintToString(seen);
        }
    }
}

TEST_F(CopyThreadTest, BlockLoopAroundTheBufferSize) {
    constexpr std::int64_t kBuffer = 4096;
    std::uint64_t total = 0;
    int count = 0;
    // The sizes surround the block limits: empty, one byte, one below a block, exactly one, one
    // above, exactly two, and 10000, which is two blocks and a rest of 1808. Together they are 7
    // files and 30481 bytes.
    for (std::uint64_t size : {0ull, 1ull, 4095ull, 4096ull, 4097ull, 8192ull, 10000ull}) {
        std::string content(size, '\0');
        // The pattern repeats every 23 bytes, which does not divide the block size: byte 4096 has
        // remainder 2, so the second block begins with 'c' and not 'a'. Swapped or repeated blocks
        // would therefore change the content.
        for (std::uint64_t i = 0; i < size; ++i) content[i] = static_cast<char>('a' + i % 23);
        WriteFile(src_ + "/f" + std::to_string(size), content);
        total += size;
        ++count;
    }
    test::EngineRun engine(kBuffer);
    engine.AddJob(src_, dst_);
    engine.Run();
    EXPECT_TRUE(engine.run.ErrorList.empty()) << engine.Describe();
    EXPECT_EQ(TreeContent(dst_), TreeContent(src_));
    EXPECT_EQ(engine.run.CopiedFiles, static_cast<std::uint64_t>(count));
    EXPECT_EQ(engine.run.CopiedBytes, total);
    EXPECT_EQ(engine.run.Jobs[0].DoneBytes, total);
}

TEST_F(CopyThreadTest, ReplacingACopyLeavesNoTemporaryBehind) {
    WriteFile(src_ + "/a.txt", "new content");
    WriteFile(dst_ + "/a.txt", "old");
    test::EngineRun engine;
    engine.AddJob(src_, dst_);
    engine.Run();
    // The whole tree is compared, hidden names included, so a leftover temporary file would show
    // up as a second entry.
    EXPECT_EQ(TreeContent(dst_), (Tree{{"a.txt", "new content"}}));
}

// The filter governs both phases: it decides what is copied and what synchronising may delete.
// Matching respects case, so a.DOC is not selected by "doc", and old.txt survives although the
// source has no such file.
TEST_F(CopyThreadTest, FilterInCopyAndSynchronise) {
    WriteFile(src_ + "/a.doc", "1");
    WriteFile(src_ + "/a.DOC", "2");
    WriteFile(src_ + "/b.txt", "3");
    WriteFile(dst_ + "/old.txt", "kept: not selected");
    WriteFile(dst_ + "/old.doc", "deleted");
    test::EngineRun engine;
    TJob& job = engine.AddJob(src_, dst_);
    job.FilterKind = kOnlyListed;
    job.FilterList = "doc";
    job.SyncMode = true;
    engine.Run();
    EXPECT_EQ(TreeContent(dst_), (Tree{{"a.doc", "1"}, {"old.txt", "kept: not selected"}}));
    // The job bar counts every file of the tree, so it ends below 100.
    EXPECT_EQ(engine.run.Jobs[0].TotalBytes, 3u);
    // Only the one byte of a.doc is done out of three, which is reported as 33.
    EXPECT_EQ(engine.observer.LastJobPercent(), 33);
}

// A deleted orphan folder is logged under the path of the folder that held it, with zero bytes,
// while a deleted orphan file is logged under its own path. The names that changed between file
// and folder must be replaced without an error.
TEST_F(CopyThreadTest, SynchroniseDeletesOrphansAndNamesTheFolderOfDeletedFolders) {
    WriteFile(src_ + "/X/keep.txt", "k");
    WriteFile(src_ + "/name1/inner.txt", "source has a folder");
    WriteFile(src_ + "/name2", "source has a file");
    WriteFile(dst_ + "/X/Old/deep/file.txt", "orphan folder");
    WriteFile(dst_ + "/X/gone.txt", "orphan file");
    WriteFile(dst_ + "/name1", "destination has a file");
    WriteFile(dst_ + "/name2/inner.txt", "destination has a folder");
    test::EngineRun engine;
    TJob& job = engine.AddJob(src_, dst_);
    job.SyncMode = true;
    job.LogOn = true;
    job.LogFile = dir_ / "sync.log";
    engine.Run();
    // A name that changed kind is replaced by the copy phase, not deleted.
    EXPECT_TRUE(engine.run.ErrorList.empty()) << engine.Describe();
    EXPECT_EQ(TreeContent(dst_), (Tree{{"X/keep.txt", "k"},
                                       {"name1/inner.txt", "source has a folder"},
                                       {"name2", "source has a file"}}));
    std::string log = ReadFile(dir_ / "sync.log");
    EXPECT_NE(log.find("  - Deleted " + (dst_ + "/X") + " -> ; bytes: 0\r\n"), std::string::npos)
        << log;
    // Neither the removed folder nor the file deep inside it may be named in the log.
    EXPECT_EQ(log.find("X/Old"), std::string::npos) << log;
    EXPECT_NE(log.find("  - Deleted " + (dst_ + "/X/gone.txt") + " -> ;"), std::string::npos);

    // A second run has to find a settled state: no errors and the same tree, even where a name
    // changed its kind.
    test::EngineRun again;
    again.AddJob(src_, dst_).SyncMode = true;
    again.Run();
    EXPECT_TRUE(again.run.ErrorList.empty()) << again.Describe();
    EXPECT_EQ(TreeContent(dst_), TreeContent(src_));
}

TEST_F(CopyThreadTest, MissingSourceOfAPlainJobIsNoError) {
    test::EngineRun engine;
    TJob& job = engine.AddJob(dir_ / "unplugged", dst_);
    job.LogOn = true;
    job.LogFile = dir_ / "a.log";
    engine.Run();
    EXPECT_TRUE(engine.run.ErrorList.empty());
    EXPECT_FALSE(Exists(dst_));
    // Nothing stands between the job's heading and the closing line: the job was gone through,
    // logged no entry and counted no error.
    EXPECT_NE(ReadFile(dir_ / "a.log").find(" - Job 1/1\r\n \r\n Done. Errors: 0\r\n"),
              std::string::npos);
}

TEST_F(CopyThreadTest, CurrentPathReports) {
    WriteFile(src_ + "/a.txt", "a");
    WriteFile(src_ + "/sub/b.txt", "b");
    // The orphan gives the synchronising phase something to delete, so its absence from the
    // reported paths means something.
    WriteFile(dst_ + "/orphan.txt", "o");
    {
        test::EngineRun engine;
        // With no interval, no report is held back for coming too soon after the previous one.
        engine.thread->SetPathReportInterval(std::chrono::milliseconds(0));
        engine.AddJob(src_, dst_).SyncMode = true;
        engine.Run();
        std::vector<std::string> paths = engine.observer.Paths();
        // The order in which a folder is listed is not fixed, so the paths are sorted before
        // comparing.
        std::sort(paths.begin(), paths.end());
        // Every entry of the copy phase, folders too; nothing while synchronising.
        EXPECT_EQ(paths,
                  (std::vector<std::string>{src_ + "/a.txt", src_ + "/sub", src_ + "/sub/b.txt"}));
    }
    {
        // By default the reports are spaced out: the window shows the latest.
        test::EngineRun engine;
        // An hour is far longer than the run, so only the first of the three entries is reported.
        engine.thread->SetPathReportInterval(std::chrono::hours(1));
        engine.AddJob(src_, dir_ / "dst2");
        engine.Run();
        EXPECT_EQ(engine.observer.Paths().size(), 1u);
    }
}

TEST_F(CopyThreadTest, RunStateIsResetAtTheStartAndErrorsAccumulateOverJobs) {
    WriteFile(src_ + "/a.txt", "a");
    // Files where the destination folders should be.
    WriteFile(dir_ / "d1", "");
    WriteFile(dir_ / "d2", "");
    test::EngineRun engine;
    // Leftovers of an imaginary earlier run: both the error and the count of 99 must be gone once
    // the run starts.
    engine.run.ErrorList.push_back({"stale", "", "stale"});
    engine.run.CopiedFiles = 99;
    engine.AddJob(src_, dir_ / "d1");
    engine.AddJob(src_, dir_ / "d2");
    engine.AddJob(src_, dir_ / "d3");
    engine.Run();
    // Each of the first two jobs fails and adds its own error, and the run still goes on to the
    // third, whose single file makes the count 1.
    EXPECT_EQ(engine.ErrorKeys(), (std::vector<std::string>{"ERROR_1", "ERROR_1"}));
    EXPECT_EQ(engine.run.CopiedFiles, 1u);
}

// What the walk takes for a file to back up: a readable file, or a link to
// one; a link to a file that cannot be read is that file's error.
TEST_F(CopyThreadTest, TheWalkBacksUpReadableFilesAndLinksToThem) {
    WriteFile(src_ + "/plain.txt", "p");
    WriteFile(src_ + "/locked.txt", "l");
    fs::permissions(src_ + "/locked.txt", fs::perms::none);
    fs::create_directories(src_ + "/folder");
    fs::create_symlink("plain.txt", src_ + "/link");
    fs::create_symlink("locked.txt", src_ + "/link-to-locked");
    fs::create_symlink("gone.txt", src_ + "/dangling");
    // The run takes place in a child so that giving up permission overrides does not affect the
    // other tests. With those overrides locked.txt would be readable and no error would arise. The
    // findings come back as one string and are checked out here.
    std::optional<std::string> result = test::RunInChild([&] {
        if (!test::DropFilePermissionOverrides()) return std::string("SKIP");
        test::EngineRun engine;
        engine.AddJob(src_, dst_);
        engine.Run();
        std::string text;
        for (const TErrorEntry& e : engine.run.ErrorList) {
            text += fs::path(e.Path).filename().string() + " ";
        }
        for (const auto& [path, content] : TreeContent(dst_)) text += path + "=" + content + " ";
        return text;
    });
    ASSERT_TRUE(result);
    if (*result == "SKIP") GTEST_SKIP() << "cannot drop the permission capabilities";
    // The listing's order decides the order of the two errors.
    EXPECT_TRUE(result->starts_with("locked.txt link-to-locked ") ||
                result->starts_with("link-to-locked locked.txt "))
        << *result;
    // A link is backed up as the content it leads to. In path order a copy of link-to-locked or
    // locked.txt would fall between these two entries and break the ending.
    EXPECT_TRUE(result->ends_with(" link=p plain.txt=p ")) << *result;
}

// Pause and stop act between entries and between the blocks of a copy.
class GateTest : public CopyThreadTest {
protected:
    // A small block gives the run many points at which it can halt within one file.
    static constexpr std::int64_t kBuffer = 4096;
    // This makes 262161 bytes: 64 full blocks and a last one of 17, so after the first block
    // plenty remains to be copied.
    static constexpr size_t kBigSize = 4096 * 64 + 17;
    void SetUp() override {
        WriteFile(src_ + "/big.bin", std::string(kBigSize, 'x'));
        WriteFile(dst_ + "/big.bin", "previous backup");
        WriteFile(src_ + "/zz/after.txt", "after");
    }
    // Halts the run once the copy of big.bin has written its first block.
    // False when the run never got there or never stood still.
    [[nodiscard]] bool HaltInsideTheBigFile(test::EngineRun& engine) {
        // The callback holds up the run itself, so the copy cannot move on while it waits. The
        // size singles out big.bin, and the flag makes sure that the run is held only once.
        engine.observer.onProgress = [this, &engine] {
            if (engine.thread->CurrentFileSize() != kBigSize || reached) return;
            // Set before the wait, because the test asks for the halt only after seeing it; the
            // other way round, each side would wait for the other.
            reached = true;
            // Held inside the file until the halt is asked for.
            test::WaitUntil([&] { return engine.gate.IsHalted(); });
        };
        engine.Start();
        bool inside = test::WaitUntil([&] { return reached.load(); });
        // Asked for even if the big file was never reached.
        engine.gate.RequestHalt();
        // A finished run also answers that the halt is reached, so the last condition is needed to
        // tell a parked run from one that has ended.
        return inside && test::WaitUntil([&] { return engine.gate.HaltReached(); }) &&
               !engine.gate.IsFinished();
    }
    // Atomic because the run sets it while the test's thread polls it.
    std::atomic<bool> reached{false};
};

TEST_F(GateTest, PauseInsideAFileAndResume) {
    test::EngineRun engine(kBuffer);
    engine.AddJob(src_, dst_);
    ASSERT_TRUE(HaltInsideTheBigFile(engine));
    // Parked inside the copy: the shared state may be read now.
    EXPECT_FALSE(engine.gate.IsFinished());
    EXPECT_GT(engine.run.CopiedBytes, 0u);
    EXPECT_LT(engine.run.CopiedBytes, kBigSize);
    EXPECT_LT(engine.thread->CurrentFileDone(), kBigSize);
    // New content goes to a temporary name first, so the old backup stays complete and readable
    // during the copy.
    EXPECT_EQ(ReadFile(dst_ + "/big.bin"), "previous backup");
    engine.gate.Resume();
    engine.Join();
    EXPECT_EQ(ReadFile(dst_ + "/big.bin"), std::string(kBigSize, 'x'));
    EXPECT_EQ(engine.run.CopiedFiles, 2u);
    EXPECT_EQ(engine.observer.CloseRequests(), 1);
}

TEST_F(GateTest, StopInsideAFileTouchesNothingMore) {
    test::EngineRun engine(kBuffer);
    TJob& job = engine.AddJob(src_, dst_);
    job.LogOn = true;
    job.LogFile = dir_ / "stop.log";
    ASSERT_TRUE(HaltInsideTheBigFile(engine));
    // State is noted while the run is parked, so that whatever it does after Stop shows as a
    // difference.
    std::uint64_t bytesAtHalt = engine.run.CopiedBytes;
    std::uint64_t filesAtHalt = engine.run.CopiedFiles;
    size_t entriesAtHalt = engine.log.LogEntries().size();
    Tree treeAtHalt = TreeContent(dst_);
    engine.gate.Stop();
    engine.Join();
    EXPECT_TRUE(engine.gate.IsFinished());
    EXPECT_EQ(engine.run.CopiedBytes, bytesAtHalt);
    EXPECT_EQ(engine.run.CopiedFiles, filesAtHalt);
    EXPECT_TRUE(engine.run.ErrorList.empty());
    // A stopped run neither asks the window to close nor counts as finished in the parameters,
    // although the gate reports its end.
    EXPECT_EQ(engine.observer.CloseRequests(), 0);
    EXPECT_FALSE(engine.params.Finished);
    // The half copy is gone and nothing else changed after the halt; the old
    // backup of big.bin is whole.
    Tree expected;
    for (const auto& entry : treeAtHalt) {
        if (!entry.first.starts_with(".hv~")) expected.push_back(entry);
    }
    // Exactly one entry may have been filtered out; otherwise the comparison below could pass
    // without there having been a half copy to remove.
    EXPECT_EQ(expected.size(), treeAtHalt.size() - 1) << "the half copy was there";
    EXPECT_EQ(TreeContent(dst_), expected);
    EXPECT_EQ(ReadFile(dst_ + "/big.bin"), "previous backup");
    // The log was not ended and its pending entries wait for the window.
    std::string log = ReadFile(dir_ / "stop.log");
    // The closing line of a log carries "Errors:", so its absence shows that the log was left
    // open.
    EXPECT_EQ(log.find("Errors:"), std::string::npos) << log;
    EXPECT_EQ(engine.log.LogEntries().size(), entriesAtHalt);
}

// Destroying the thread object must release a parked run and wait for its end, with no Resume or
// Stop beforehand. The half copy is removed on this way out too.
TEST_F(GateTest, DestroyingAHaltedThreadEndsIt) {
    test::EngineRun engine(kBuffer);
    engine.AddJob(src_, dst_);
    ASSERT_TRUE(HaltInsideTheBigFile(engine));
    engine.thread.reset();  // the program ends while the run is halted
    EXPECT_TRUE(engine.gate.IsFinished());
    EXPECT_EQ(ReadFile(dst_ + "/big.bin"), "previous backup");
    for (const auto& [path, content] : TreeContent(dst_)) {
        EXPECT_FALSE(path.starts_with(".hv~")) << "temporary left: " << path;
    }
}

// No run is left that could park, so the gate itself must answer; anyone waiting for the halt
// would otherwise wait in vain. The late request must not cause a second close request either.
TEST_F(GateTest, AHaltAfterTheEndIsReachedAtOnce) {
    test::EngineRun engine(kBuffer);
    engine.AddJob(src_, dst_);
    engine.Start();
    engine.Join();
    engine.gate.RequestHalt();
    EXPECT_TRUE(engine.gate.HaltReached());
    EXPECT_TRUE(engine.gate.IsFinished());
    EXPECT_EQ(engine.observer.CloseRequests(), 1);
}

}  // namespace
}  // namespace halvora
