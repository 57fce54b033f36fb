// The lines the script editor writes, and how it writes the file.

#include "administrator/core/script_writer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>

#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace halvora::admin {
namespace {

namespace fs = std::filesystem;
using ::testing::IsEmpty;
using ::testing::Not;

// The text in the first field is printed on failure, as the written lines look much alike.
struct LineCase {
    const char* what;
    ScriptJob job;
    std::string line;
};

TEST(ScriptWriter, WritesEachKindOfJobInTheOneForm) {
    // The order of the fields is fixed: source, destination, copy flag, /SYNC if set, log, filter.
    // The blank after the log value is written even when no filter follows, so a line without a
    // filter ends in a blank. An empty list still needs its switch, or the job would read back as
    // one for all files.
    const LineCase cases[] = {
        {"synchronise job without log skipping tmp",
         {"/data", "/mnt/backup/$COMPUTERNAME$/", false, true, "", FilterChoice::SkipListed, "tmp"},
         "/S:/data /D:/mnt/backup/$COMPUTERNAME$/ /A:FALSE /SYNC /L: /FILES_SKIP:tmp"},
        {"backup job without filter ends with the blank",
         {"/data", "/mnt/backup/$COMPUTERNAME$/", false, false, "", FilterChoice::AllFiles, ""},
         "/S:/data /D:/mnt/backup/$COMPUTERNAME$/ /A:FALSE /L: "},
        {"copy every file, with log, only listed",
         {"/home/ann/My Docs", "/srv/b", true, false, "/var/log/ann.log", FilterChoice::OnlyListed,
          "doc xls"},
         "/S:/home/ann/My Docs /D:/srv/b /A:TRUE /L:/var/log/ann.log /FILES_ONLY:doc xls"},
        {"skip with an empty list still writes the switch",
         {"/a", "/b", false, false, "", FilterChoice::SkipListed, ""},
         "/S:/a /D:/b /A:FALSE /L: /FILES_SKIP:"},
        {"a list kept although all files are chosen is not written",
         {"/a", "/b", false, true, "/l.log", FilterChoice::AllFiles, "doc"},
         "/S:/a /D:/b /A:FALSE /SYNC /L:/l.log "},
        {"empty fields are written as empty values",
         {"", "", false, false, "", FilterChoice::AllFiles, ""},
         "/S: /D: /A:FALSE /L: "},
    };
    for (const LineCase& c : cases) EXPECT_EQ(JobLine(c.job), c.line) << c.what;
}

TEST(ScriptWriter, EveryLineEndsWithCrLfAndNothingElseIsWritten) {
    ScriptJob a{"/a", "/b", false, false, "", FilterChoice::AllFiles, ""};
    ScriptJob b{"/c", "/d", true, true, "", FilterChoice::OnlyListed, "pdf"};
    // The last line gets its CR LF too, so lines are ended and not merely separated. No jobs give
    // an empty text, without a header or a lone line end.
    EXPECT_EQ(ScriptContent({a, b}),
              "/S:/a /D:/b /A:FALSE /L: \r\n/S:/c /D:/d /A:TRUE /SYNC /L: /FILES_ONLY:pdf\r\n");
    EXPECT_EQ(ScriptContent({}), "");
}

const std::vector<ScriptJob> kJobs = {
    {"/data", "/backup", false, true, "", FilterChoice::SkipListed, "tmp"}};

// A directory iterator promises no order, so the names are sorted before they are compared. Temp
// files left behind by a save would show up here as extra names.
std::vector<std::string> FolderEntries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(ScriptFile, CreatesAndReplacesTheFileWholeKeepingItsPermissions) {
    halvora::test::TempDir dir;
    const std::string path = dir / "office.script";
    SaveResult first = SaveScriptFile(path, kJobs);
    ASSERT_TRUE(first.Saved) << first.Reason;
    EXPECT_EQ(halvora::test::ReadFile(path), ScriptContent(kJobs));

    ::chmod(path.c_str(), 0640);
    std::vector<ScriptJob> other = {{"/x", "/y", true, false, "", FilterChoice::AllFiles, ""}};
    // The second save meets an existing file, now with mode 0640. The different jobs make sure
    // that the old content is really gone.
    ASSERT_TRUE(SaveScriptFile(path, other).Saved);
    EXPECT_EQ(halvora::test::ReadFile(path), ScriptContent(other));
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask drops the file type bits of st_mode and keeps the permission bits along with
    // setuid, setgid and sticky.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    // No temp file is left beside it.
    EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"office.script"});
}

TEST(ScriptFile, ALinkAtTheTargetReplacesTheFileItNames) {
    halvora::test::TempDir dir;
    halvora::test::WriteFile(dir / "real/office.script", "old\r\n");
    // The link's target is relative, so it has to be resolved from the folder of the link and not
    // from the working directory.
    fs::create_symlink("real/office.script", dir / "link.script");
    ASSERT_TRUE(SaveScriptFile(dir / "link.script", kJobs).Saved);
    // Renaming a new file onto the link's own path would turn the link into a regular file and
    // leave the real script old. Both checks are needed to rule that out.
    EXPECT_TRUE(fs::is_symlink(dir / "link.script"));
    EXPECT_EQ(halvora::test::ReadFile(dir / "real/office.script"), ScriptContent(kJobs));
}

TEST(ScriptFile, FailuresAreReportedWithTheReasonAndLeaveNothing) {
    halvora::test::TempDir dir;
    fs::create_directories(dir / "folder.script");
    // A folder already has the wanted name, and it must neither be replaced nor written into.
    SaveResult inTheWay = SaveScriptFile(dir / "folder.script", kJobs);
    EXPECT_FALSE(inTheWay.Saved);
    EXPECT_EQ(inTheWay.Reason, std::strerror(EISDIR));

    SaveResult noFolder = SaveScriptFile(dir / "missing/office.script", kJobs);
    EXPECT_FALSE(noFolder.Saved);
    EXPECT_EQ(noFolder.Reason, std::strerror(ENOENT));
    // One listing after both failures shows that no temp file stayed behind and that the missing
    // folder was not created on the way.
    EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"folder.script"});
    EXPECT_FALSE(SaveScriptFile("", kJobs).Saved);
}

TEST(ScriptFile, NoRightsOnTheFolderIsReportedAndTheOldScriptStays) {
    halvora::test::TempDir dir;
    const std::string folder = dir / "share";
    halvora::test::WriteFile(folder + "/office.script", "old\r\n");
    ::chmod(folder.c_str(), 0555);
    // The dropped overrides would stay dropped for the whole process, so this part runs in a
    // child. The outcome comes back as text, since a skip or a failed check inside the child would
    // not reach the parent's test.
    std::optional<std::string> result = halvora::test::RunInChild([&] {
        // Root may write despite mode 0555, so without this step the save would succeed when the
        // tests run as root.
        if (!halvora::test::DropFilePermissionOverrides()) return std::string("SKIP");
        SaveResult saved = SaveScriptFile(folder + "/office.script", kJobs);
        return saved.Saved ? std::string("saved") : saved.Reason;
    });
    ::chmod(folder.c_str(), 0755);
    // The checks come after the folder is writable again, because a failed ASSERT leaves the test
    // at once and the temp folder still has to be cleared away.
    ASSERT_TRUE(result);
    if (*result == "SKIP") GTEST_SKIP() << "cannot drop root's permission overrides";
    EXPECT_EQ(*result, std::strerror(EACCES));
    // Content and listing are both checked: the old script must be unchanged and nothing may lie
    // beside it.
    EXPECT_EQ(halvora::test::ReadFile(folder + "/office.script"), "old\r\n");
    EXPECT_EQ(FolderEntries(folder), std::vector<std::string>{"office.script"});
}

TEST(ScriptFile, AFullDiskIsReportedAndTheOldScriptStaysWhole) {
    halvora::test::TempDir dir;
    const std::string disk = dir / "disk";
    fs::create_directories(disk);
    // Many long jobs: more than the small file system holds.
    std::vector<ScriptJob> many(4000, ScriptJob{std::string(200, 's'), std::string(200, 'd'), false,
                                                false, "", FilterChoice::AllFiles, ""});
    std::optional<std::string> result = halvora::test::RunInChild([&] {
        // A mount namespace of its own keeps the small disk inside the child, and it goes away
        // when the child ends.
        if (::unshare(CLONE_NEWNS) != 0) return std::string("SKIP unshare");
        // Mounts can be shared between namespaces, so the whole tree is made private first. If
        // this came after the tmpfs mount, that mount could spread to the parent.
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return std::string("SKIP private");
        if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k") != 0)
            return std::string("SKIP mount");
        // The old script is written only after the mount, as the tmpfs hides whatever the folder
        // held before.
        halvora::test::WriteFile(disk + "/office.script", "old\r\n");
        // Each line takes 423 bytes: 400 for the two paths, 21 for field names, flag and blanks,
        // and 2 for CR LF. With 4000 jobs that is about 1.7 MB against 64 KB of space, so the
        // write is sure to run out of room.
        SaveResult saved = SaveScriptFile(disk + "/office.script", many);
        std::string left;
        for (const std::string& name : FolderEntries(disk)) left += " " + name;
        // Everything is gathered here because the parent cannot look into the child's mount.
        // Reason, file content and file names are joined with bars into one text.
        return (saved.Saved ? std::string("saved") : saved.Reason) + " |" +
               halvora::test::ReadFile(disk + "/office.script") + "|" + left;
    });
    ASSERT_TRUE(result);
    // The word after SKIP names the step that was refused, which usually happens when the tests
    // run without the right to mount.
    if (result->starts_with("SKIP")) GTEST_SKIP() << "no tmpfs of our own: " << *result;
    // A single comparison covers all three points: the disk was reported as full, the old content
    // is whole, and office.script is the only file left.
    EXPECT_EQ(*result, std::string(std::strerror(ENOSPC)) + " |old\r\n| office.script");
}

}  // namespace
}  // namespace halvora::admin
