// The script editor's positional reader, on its own lines and on lines
// written by hand.

#include "administrator/core/script_reader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

#include "administrator/core/script_writer.h"
#include "tests/support/temp_dir.h"

namespace halvora::admin {
namespace {

using ::testing::ElementsAre;

// A case without a job means that the reader must skip the line.
struct ReadCase {
    const char* what;
    std::string line;
    std::optional<ScriptJob> job;
};

TEST(ScriptReader, TakesLinesApartByPosition) {
    // Field names and flag values are matched without regard to case, but paths keep theirs:
    // /s:/Data gives /Data. Fields left out fall back to no copy flag, no sync and no log. The
    // writer puts a blank after the log path, which the reader takes off; without that blank the
    // path must stay whole, so /L:/l.log gives /l.log and not /l.lo.
    const ReadCase cases[] = {
        {"editor line with filter",
         "/S:/data /D:/mnt/b/$COMPUTERNAME$/ /A:FALSE /SYNC /L: /FILES_SKIP:tmp",
         ScriptJob{"/data", "/mnt/b/$COMPUTERNAME$/", false, true, "", FilterChoice::SkipListed,
                   "tmp"}},
        {"editor line without filter", "/S:/data /D:/mnt/b /A:TRUE /L:/var/log/a.log ",
         ScriptJob{"/data", "/mnt/b", true, false, "/var/log/a.log", FilterChoice::AllFiles, ""}},
        {"only list, empty log", "/S:/a /D:/b /A:FALSE /L: /FILES_ONLY:doc xls",
         ScriptJob{"/a", "/b", false, false, "", FilterChoice::OnlyListed, "doc xls"}},
        {"empty skip list", "/S:/a /D:/b /A:FALSE /L: /FILES_SKIP:",
         ScriptJob{"/a", "/b", false, false, "", FilterChoice::SkipListed, ""}},
        {"lower-case start, flag and keywords", "/s:/Data /D:/B /A:true /sync /L: /FILES_only:pdf",
         ScriptJob{"/Data", "/B", true, true, "", FilterChoice::OnlyListed, "pdf"}},
        {"hand-written line without /A or /L", "/S:/a /D:/b",
         ScriptJob{"/a", "/b", false, false, "", FilterChoice::AllFiles, ""}},
        {"a log without the writer's blank keeps its last character",
         "/S:/a /D:/b /A:FALSE /L:/l.log",
         ScriptJob{"/a", "/b", false, false, "/l.log", FilterChoice::AllFiles, ""}},
        {"any other /FILES_ keyword counts as only", "/S:/a /D:/b /A:FALSE /L: /FILES_XXXX:abc",
         ScriptJob{"/a", "/b", false, false, "", FilterChoice::OnlyListed, "abc"}},
        {"sync only as a field: a log path holding /sync is no sync",
         "/S:/a /D:/b /A:FALSE /L:/var/log/sync/x.log ",
         ScriptJob{"/a", "/b", false, false, "/var/log/sync/x.log", FilterChoice::AllFiles, ""}},
        {"a line starting with a blank is skipped", " /S:/a /D:/b /A:FALSE /L: ", std::nullopt},
        {"other text is skipped", "rem /S:/a /D:/b", std::nullopt},
        {"an empty line is skipped", "", std::nullopt},
    };
    // Comparing optionals covers both outcomes at once: a skipped line equals nullopt, and a job
    // read from a line that should be skipped fails.
    for (const ReadCase& c : cases) EXPECT_EQ(ReadJobLine(c.line), c.job) << c.what;
}

TEST(ScriptReader, ReadsEveryLineEndAndDropsWhatIsNoJob) {
    // The text mixes CR LF, a lone LF, a lone CR and a last line with no end at all. The remark
    // and the empty line give no job, which leaves four.
    const std::string content =
        "; office script\r\n/S:/a /D:/b /A:FALSE /L: \r\n\r\n/S:/c /D:/d /A:TRUE /L: \n"
        "/S:/e /D:/f /A:FALSE /L: \r/S:/g /D:/h /A:FALSE /L: ";
    std::vector<ScriptJob> jobs = ReadScriptContent(content);
    std::vector<std::string> sources;
    for (const ScriptJob& job : jobs) sources.push_back(job.Source);
    // The jobs must come back in file order, since a script is shown and saved again from this
    // list.
    EXPECT_THAT(sources, ElementsAre("/a", "/c", "/e", "/g"));
    EXPECT_TRUE(jobs[1].CopyAlways);
}

TEST(ScriptFileOpen, ReadsTheFileOrSaysWhyNot) {
    halvora::test::TempDir dir;
    std::vector<ScriptJob> jobs = {{"/a", "/b", false, true, "", FilterChoice::SkipListed, "tmp"}};
    halvora::test::WriteFile(dir / "plain.script", ScriptContent(jobs));
    // The three bytes in front are the UTF-8 byte order mark. If they were not taken off, the
    // first line would not start with /S: and its job would be lost without a word.
    halvora::test::WriteFile(dir / "bom.script", "\xEF\xBB\xBF" + ScriptContent(jobs));
    // The length of 14 is needed because the literal holds a NUL: 5 characters, the NUL, 6 more
    // and CR LF. Without it the string would end after /S:/a.
    halvora::test::WriteFile(dir / "nul.script", std::string("/S:/a\0 /D:/b\r\n", 14));

    for (const char* name : {"plain.script", "bom.script"}) {
        OpenResult opened = OpenScriptFile(dir / name);
        EXPECT_TRUE(opened.Opened) << name;
        EXPECT_EQ(opened.Jobs, jobs) << name;
    }
    OpenResult damaged = OpenScriptFile(dir / "nul.script");
    // A NUL byte makes the whole file count as damaged, and no jobs are handed out, so nobody can
    // go on editing half a script.
    EXPECT_FALSE(damaged.Opened);
    EXPECT_TRUE(damaged.Damaged);
    EXPECT_TRUE(damaged.Jobs.empty());

    OpenResult missing = OpenScriptFile(dir / "missing.script");
    EXPECT_FALSE(missing.Opened);
    EXPECT_EQ(missing.Reason, std::strerror(ENOENT));
    // Linux lets a folder be opened for reading and fails only at the read, so checking the open
    // alone would not give this reason.
    OpenResult folder = OpenScriptFile(dir.path());
    EXPECT_FALSE(folder.Opened);
    EXPECT_EQ(folder.Reason, std::strerror(EISDIR));
}

}  // namespace
}  // namespace halvora::admin
