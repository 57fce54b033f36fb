/*
 * Pins down how a script of copy jobs is read, first one line at a time through ParseJobLine, then
 * as a whole file through LoadScriptFile. The line tests share no state: each builds its job from
 * a fixed context, so the expected paths are constants. The file tests use a fixture that writes
 * the script into a temporary directory, loads it and then inspects the result code, the job list
 * and the settings. Several cases guard against a damaged or misread line turning a plain copy
 * into a sync job, which deletes.
 */
#include "runtime/core/script_loader.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/temp_dir.h"

namespace halvora {
namespace {

ScriptContext Context(bool cycle = false, int weekday = 4) {
    ScriptContext c;
    c.ComputerName = "PC07";
    c.Cycle = cycle;
    for (int d = 1; d <= 7; ++d) c.CycleFolders[d] = "Day" + std::to_string(d);
    // Day 4 breaks the DayN pattern so that a test can tell a folder name looked up in the context
    // from one built out of the day number.
    c.CycleFolders[4] = "Mi";
    c.Weekday = weekday;
    return c;
}

// The log flag that ParseJobLine reports is dropped here; its effect is checked through
// settings_.AnyLog in the file tests.
std::optional<TJob> Job(const std::string& line, const ScriptContext& context = Context()) {
    bool anyLog = false;
    return ParseJobLine(line, context, anyLog);
}

TEST(ScriptLine, WriterFormWithoutLog) {
    // An empty log field is legal and leaves logging off, and the placeholder in the destination
    // becomes the context's computer name, PC07.
    auto job = Job("/S:/data /D:/backup/$COMPUTERNAME$ /A:FALSE /L: ");
    ASSERT_TRUE(job);
    EXPECT_EQ(job->Source, "/data");
    EXPECT_EQ(job->Destination, "/backup/PC07");
    EXPECT_FALSE(job->CopyAlways);
    EXPECT_FALSE(job->SyncMode);
    EXPECT_FALSE(job->LogOn);
    EXPECT_EQ(job->FilterKind, kAllFiles);
    EXPECT_EQ(job->TotalBytes, 0u);
}

TEST(ScriptLine, SyncLogAndFilter) {
    auto job = Job("/S:/data /D:/b /A:FALSE /SYNC /L:/logs/pc.log /FILES_ONLY:doc xls");
    ASSERT_TRUE(job);
    EXPECT_TRUE(job->SyncMode);
    EXPECT_EQ(job->LogFile, "/logs/pc.log");
    EXPECT_TRUE(job->LogOn);
    EXPECT_EQ(job->FilterKind, kOnlyListed);
    EXPECT_EQ(job->FilterList, "doc xls");
}

TEST(ScriptLine, FieldNamesInAnyCaseValuesKeepTheirs) {
    auto job = Job("/s:/Data/Docs /d:/B/Up /a:True");
    ASSERT_TRUE(job);
    EXPECT_EQ(job->Source, "/Data/Docs");
    EXPECT_EQ(job->Destination, "/B/Up");
    EXPECT_TRUE(job->CopyAlways);
}

// A null destination marks a line that must give no job; the loop then skips the other
// comparisons. In the first row the source ends before " /b", and as /b is no known field that
// piece is dropped instead of spoiling the line.
TEST(ScriptLine, ValueRules) {
    struct Case {
        const char* line;
        const char* source;
        const char* destination;
    } cases[] = {
        {"/S:/a /b /D:/c", "/a", "/c"},               // a value ends before " /"
        {"/D:/c /S:/a", "/a", "/c"},                  // any field order
        {"/S:/my docs/x /D:/b", "/my docs/x", "/b"},  // blanks inside stay
        {"/S:/a   /D:/b  ", "/a", "/b"},              // trailing blanks go
        {"/S:/a\t/D:/b", "/a\t/D:/b", nullptr},       // a tab does not end a value
    };
    for (const Case& c : cases) {
        auto job = Job(c.line);
        if (c.destination == nullptr) {
            EXPECT_FALSE(job) << c.line;
            continue;
        }
        ASSERT_TRUE(job) << c.line;
        EXPECT_EQ(job->Source, c.source) << c.line;
        EXPECT_EQ(job->Destination, c.destination) << c.line;
    }
}

TEST(ScriptLine, FieldNamesCountOnlyAtLineStartOrAfterABlank) {
    // "/sync" inside a path must never make a deleting job.
    auto job = Job("/S:/home/ann/Sync/docs /D:/backup/sync /A:FALSE /L: ");
    ASSERT_TRUE(job);
    EXPECT_FALSE(job->SyncMode);
    EXPECT_EQ(job->Source, "/home/ann/Sync/docs");
    // Nor does a "/d:" inside the source make a destination.
    EXPECT_FALSE(Job("/S:/x/d:/y"));
    // "/L:" inside a path is no log field.
    auto noLog = Job("/S:/data/l:/x /D:/b");
    ASSERT_TRUE(noLog);
    EXPECT_TRUE(noLog->LogFile.empty());
    EXPECT_EQ(noLog->Source, "/data/l:/x");
}

TEST(ScriptLine, EmptyOrBlankPathsSkipTheLine) {
    // The source value ends at once because " /" follows the colon. In the next line the value is
    // only blanks and trims down to nothing, which counts as missing too.
    EXPECT_FALSE(Job("/S: /D:/b"));
    EXPECT_FALSE(Job("/S:/a /D:   "));
    EXPECT_FALSE(Job("/S:/a /D: /A:TRUE"));
    EXPECT_FALSE(Job("/S:/a"));
    EXPECT_FALSE(Job("ab"));
}

TEST(ScriptLine, LogValueLengthRule) {
    // A one-character log value is too short to switch logging on.
    EXPECT_FALSE(Job("/S:/a /D:/b /L:x")->LogOn);
    EXPECT_FALSE(Job("/S:/a /D:/b /L: /FILES_SKIP:tmp")->LogOn);
    auto job = Job("/S:/a /D:/b /L:/x/$COMPUTERNAME$.log ");
    EXPECT_TRUE(job->LogOn);
    EXPECT_EQ(job->LogFile, "/x/PC07.log");
}

TEST(ScriptLine, OnlyListWinsOverSkipList) {
    // The skip list stands first, yet it is neither kept nor merged with the only list.
    auto job = Job("/S:/a /D:/b /FILES_SKIP:tmp /FILES_ONLY:doc");
    EXPECT_EQ(job->FilterKind, kOnlyListed);
    EXPECT_EQ(job->FilterList, "doc");
    job = Job("/S:/a /D:/b /FILES_SKIP:tmp bak");
    EXPECT_EQ(job->FilterKind, kSkipListed);
    EXPECT_EQ(job->FilterList, "tmp bak");
}

// A tab does not end a value, but at the end of one it is trimmed: "true\t" still counts as TRUE.
// Leading blanks stay, so " TRUE" does not match.
TEST(ScriptLine, SwitchValuesAreTrimmedLikePaths) {
    struct Case {
        const char* line;
        bool copyAlways;
    } cases[] = {
        {"/S:/a /D:/b /A:TRUE ", true},   {"/S:/a /D:/b /A:true\t /L: ", true},
        {"/S:/a /D:/b /A: TRUE", false},  // a value starts right after its field name
        {"/S:/a /D:/b /A:TRUEX ", false}, {"/S:/a /D:/b /A:FALSE ", false},
    };
    for (const Case& c : cases) {
        auto job = Job(c.line);
        ASSERT_TRUE(job) << c.line;
        EXPECT_EQ(job->CopyAlways, c.copyAlways) << c.line;
    }
}

TEST(ScriptLine, CycleAppendsTodaysFolder) {
    // The separator is added only when missing, so /backup and /backup/ both lead to /backup/Mi.
    EXPECT_EQ(Job("/S:/a /D:/backup", Context(true))->Destination, "/backup/Mi");
    EXPECT_EQ(Job("/S:/a /D:/backup/", Context(true))->Destination, "/backup/Mi");
    EXPECT_EQ(Job("/S:/a /D:/backup", Context(true, 1))->Destination, "/backup/Day1");
}

class ScriptFile : public ::testing::Test {
protected:
    // Jobs and settings are reset first, so a test can load several scripts in a row and see only
    // what the latest one produced.
    ScriptLoadResult Load(const std::string& content) {
        test::WriteFile(dir_ / "x.script", content);
        jobs_.clear();
        settings_ = TSettings{};
        return LoadScriptFile(dir_ / "x.script", Context(), jobs_, settings_);
    }
    test::TempDir dir_;
    std::vector<TJob> jobs_;
    TSettings settings_;
};

TEST_F(ScriptFile, SkipsLinesWithoutDestinationAnywhere) {
    // Lines two and four lack a destination, one between good jobs and one at the end; neither
    // stops the load or changes its result.
    ASSERT_EQ(Load("/S:/a /D:/b\r\n/S:/c\r\n/S:/e /D:/f\r\n/S:/g\r\n"), ScriptLoadResult::Loaded);
    ASSERT_EQ(jobs_.size(), 2u);
    EXPECT_EQ(jobs_[0].Source, "/a");
    EXPECT_EQ(jobs_[1].Source, "/e");
}

TEST_F(ScriptFile, AnyLogFollowsTheLastLineWithALogField) {
    // An empty log field on the last line switches the flag off again, whereas a last line with no
    // log field leaves the earlier value standing.
    Load("/S:/a /D:/b /L:/l/1.log\r\n/S:/a /D:/b /L:/l/2.log\r\n/S:/a /D:/b /L: \r\n");
    EXPECT_FALSE(settings_.AnyLog);
    Load("/S:/a /D:/b /L:/l/1.log\r\n/S:/a /D:/b /L:/l/2.log\r\n/S:/a /D:/b\r\n");
    EXPECT_TRUE(settings_.AnyLog);
}

TEST_F(ScriptFile, NoUsableJob) {
    // The file opens in these cases but yields no job, which callers can tell apart from
    // CannotOpen.
    EXPECT_EQ(Load(""), ScriptLoadResult::NoUsableJob);
    EXPECT_EQ(Load("\r\n  \r\nab\r\n"), ScriptLoadResult::NoUsableJob);
    EXPECT_EQ(Load("/S: /D:/b\r\n"), ScriptLoadResult::NoUsableJob);
}

TEST_F(ScriptFile, UnreadableScript) {
    // Calls the loader directly because Load would create the file first.
    EXPECT_EQ(LoadScriptFile(dir_ / "missing.script", Context(), jobs_, settings_),
              ScriptLoadResult::CannotOpen);
    // On POSIX systems opening a directory for reading can succeed and only the read fails, so
    // this case differs from a missing file.
    std::filesystem::create_directory(dir_ / "folder.script");
    EXPECT_EQ(LoadScriptFile(dir_ / "folder.script", Context(), jobs_, settings_),
              ScriptLoadResult::CannotOpen);
}

TEST_F(ScriptFile, EveryEditorsLineEndsAndAByteOrderMark) {
    // Job 1 must stay a plain job: read as one line with job 2 it would pick
    // up /SYNC and delete, and job 2 would never run.
    struct Case {
        const char* name;
        std::string content;
    } cases[] = {
        {"CR LF", "/S:/a /D:/b\r\n/S:/c /D:/d /SYNC\r\n"},
        {"LF", "/S:/a /D:/b\n/S:/c /D:/d /SYNC"},
        {"lone CR", "/S:/a /D:/b\r/S:/c /D:/d /SYNC\r"},
        {"mixed", "/S:/a /D:/b\r\r\n\n/S:/c /D:/d /SYNC\n\r"},
        {"BOM", "\xEF\xBB\xBF/S:/a /D:/b\r\n/S:/c /D:/d /SYNC\r\n"},
        {"BOM and lone CR", "\xEF\xBB\xBF/S:/a /D:/b\r/S:/c /D:/d /SYNC"},
    };
    // A byte order mark left in place would stand before the first "/S:", which would then be
    // neither at line start nor after a blank, and job 1 would be lost. The mixed row also
    // produces empty lines, which must add no jobs.
    for (const Case& c : cases) {
        ASSERT_EQ(Load(c.content), ScriptLoadResult::Loaded) << c.name;
        // Must be an ASSERT, since the checks below index both jobs.
        ASSERT_EQ(jobs_.size(), 2u) << c.name;
        EXPECT_EQ(jobs_[0].Source, "/a") << c.name;
        EXPECT_EQ(jobs_[0].Destination, "/b") << c.name;
        EXPECT_FALSE(jobs_[0].SyncMode) << c.name;
        EXPECT_EQ(jobs_[1].Destination, "/d") << c.name;
        EXPECT_TRUE(jobs_[1].SyncMode) << c.name;
    }
}

TEST_F(ScriptFile, ANulByteAnywhereRefusesTheWholeScript) {
    using namespace std::string_literals;
    // The s suffix is essential: a plain literal would be converted up to its first zero byte, and
    // the loader would get a shortened script without any. The last two rows hold complete, valid
    // job lines, yet the list must stay empty, so a refusal may not leave earlier jobs behind.
    for (const std::string& content : {
             "/S:/data\0/x /D:/b\r\n"s,             // cuts the source short
             "/S:/a /D:/backup/\0\0\0 /SYNC\r\n"s,  // would sync into the root
             "/S:/a /D:/b\r\n\0\0\0\0\0\0\0\0"s,    // zero-filled tail after a crash
             "/S:/a /D:/b /L:/l/x.log\0\r\n/S:/c /D:/d\r\n"s,
         }) {
        EXPECT_EQ(Load(content), ScriptLoadResult::Damaged);
        EXPECT_TRUE(jobs_.empty());
    }
}

}  // namespace
}  // namespace halvora
