// Writing the settings file from a template: where the block goes, and that
// neither the template nor an older settings file is ever lost.

#include "administrator/core/settings_file_writer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>

#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace halvora {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::WriteFile;

// Runs WriteSettingsFile on real files in a temp folder and compares the target with an expected
// head followed by the block. The expected block comes from SettingsBlockLines itself, so these
// tests are about where the block goes and what happens to the files, not about its wording. A
// test puts the template in place, then an older target if it needs one, and after the call looks
// at both the outcome and the disk. Crlf ends each line with CR LF, the last one included, which
// is the form the target must have whatever line ends the template uses.
std::string Crlf(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

std::string BlockText(const SecurityChoices& choices) { return Crlf(SettingsBlockLines(choices)); }

// Names of the entries of a folder, to see that no temp file stays behind.
std::vector<std::string> Entries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    // directory_iterator returns entries in no particular order, so they are sorted before tests
    // compare them as lists.
    std::sort(names.begin(), names.end());
    return names;
}

class SettingsFileWriterTest : public ::testing::Test {
protected:
    // Overwrites any earlier Language.ini in the temp folder, so a loop can call it again to get a
    // fresh template. The returned path is that of the file just written.
    std::string Template(const std::string& content) {
        WriteFile(dir_ / "Language.ini", content);
        return dir_ / "Language.ini";
    }
    test::TempDir dir_;
    SecurityChoices choices_;
};

TEST_F(SettingsFileWriterTest, TemplateIsCopiedUpToTheMarkerLineInAnyForm) {
    struct Case {
        const char* name;
        std::string content;
        std::vector<std::string> head;
    };
    // Each head includes the marker line as the template spells it; only the line ends change.
    // Whatever the template holds after that line is replaced by the new block.
    const std::vector<Case> cases = {
        {"upper case, later lines dropped",
         "[STARTER]\r\nTITLE=x\r\n; -- SECURITY INFORMATION --\r\nSHUTDOWN=DENY\r\nOLD=1\r\n",
         {"[STARTER]", "TITLE=x", "; -- SECURITY INFORMATION --"}},
        {"lower case with text around, kept as written",
         "[STARTER]\r\n;;; here -- security information -- ends the file\r\nX=1\r\n",
         {"[STARTER]", ";;; here -- security information -- ends the file"}},
        {"marker on the last line without a line end",
         "[MAIN_FORM]\r\nA=1\r\n[STARTER]\r\n-- Security Information --",
         {"[MAIN_FORM]", "A=1", "[STARTER]", "-- Security Information --"}},
        {"LF line ends become CR LF",
         "[STARTER]\nT=1\n-- SECURITY INFORMATION --\nZ=2\n",
         {"[STARTER]", "T=1", "-- SECURITY INFORMATION --"}},
        {"only the first marker counts",
         "[STARTER]\r\n-- SECURITY INFORMATION --\r\n-- SECURITY INFORMATION --\r\n",
         {"[STARTER]", "-- SECURITY INFORMATION --"}},
    };
    fs::create_directories(dir_ / "out");
    for (const Case& c : cases) {
        // All cases share one target, so from the second case on the writer also has to replace
        // the result of the one before.
        SettingsFileOutcome outcome =
            WriteSettingsFile(Template(c.content), dir_ / "out/Language.ini", choices_);
        ASSERT_TRUE(outcome.ok()) << c.name;
        EXPECT_EQ(ReadFile(dir_ / "out/Language.ini"), Crlf(c.head) + BlockText(choices_))
            << c.name;
    }
}

TEST_F(SettingsFileWriterTest, SiteSettingsFileGetsTheBlockWithoutTheTexts) {
    // The texts stay in Language.ini, which an update replaces; the site's
    // file holds the section, the marker and the block, whatever the template.
    const std::string tpl = Template(
        "[MAIN_FORM]\r\nINFO_1=Ready\r\n[STARTER]\r\nTITLE=x\r\n"
        "; -- SECURITY INFORMATION --\r\nSHUTDOWN=DENY\r\n");
    // The second path names no file. A settings.ini target takes nothing from the template, so the
    // call must still succeed where another target name would give TemplateUnreadable.
    for (const std::string& templatePath : {tpl, dir_ / "no template.ini"}) {
        // Put back in each round, so that both calls replace an older file and none of its text
        // may survive.
        WriteFile(dir_ / "site/settings.ini", "older settings");
        ASSERT_TRUE(WriteSettingsFile(templatePath, dir_ / "site/settings.ini", choices_).ok());
        const std::string written = ReadFile(dir_ / "site/settings.ini");
        EXPECT_EQ(written, Crlf(SiteSettingsHead()) + BlockText(choices_));
        EXPECT_EQ(written.find("INFO_1"), std::string::npos);
        EXPECT_EQ(written.find("TITLE"), std::string::npos);
    }
    EXPECT_EQ(SiteSettingsHead().at(1), "[STARTER]");
    // The marker closes the head, so the block starts on the very next line, as it does after a
    // copied template.
    EXPECT_NE(SiteSettingsHead().back().find(kSecurityMarker), std::string::npos);
    // Only that exact name is a site settings file; another still gets the texts.
    ASSERT_TRUE(WriteSettingsFile(tpl, dir_ / "Settings.ini", choices_).ok());
    EXPECT_NE(ReadFile(dir_ / "Settings.ini").find("INFO_1=Ready"), std::string::npos);
}

TEST_F(SettingsFileWriterTest, TemplateWithoutMarkerWritesNothing) {
    std::string tpl = Template("[STARTER]\r\nTITLE=x\r\nSHUTDOWN=DENY\r\n");
    WriteFile(dir_ / "old.ini", "older settings");
    EXPECT_EQ(WriteSettingsFile(tpl, dir_ / "old.ini", choices_).Result,
              SettingsFileResult::NoMarker);
    // The same refusal for a target that does not exist yet: it must not be created, not even
    // empty.
    EXPECT_EQ(WriteSettingsFile(tpl, dir_ / "new.ini", choices_).Result,
              SettingsFileResult::NoMarker);
    EXPECT_EQ(ReadFile(dir_ / "old.ini"), "older settings");
    EXPECT_FALSE(test::Exists(dir_ / "new.ini"));
    EXPECT_EQ(Entries(dir_.path()), (std::vector<std::string>{"Language.ini", "old.ini"}));
}

TEST_F(SettingsFileWriterTest, UnreadableTemplateOrUnwritableTargetFails) {
    EXPECT_EQ(WriteSettingsFile(dir_ / "missing.ini", dir_ / "out.ini", choices_).Result,
              SettingsFileResult::TemplateUnreadable);
    // The folder serves twice: as a template it cannot be read, and as a target it cannot be
    // replaced and must still be a folder afterwards.
    fs::create_directories(dir_ / "folder.ini");
    EXPECT_EQ(WriteSettingsFile(dir_ / "folder.ini", dir_ / "out.ini", choices_).Result,
              SettingsFileResult::TemplateUnreadable);
    std::string tpl = Template("[STARTER]\r\n-- SECURITY INFORMATION --\r\n");
    // The writer does not create missing parent folders; it reports the target as not written.
    EXPECT_EQ(WriteSettingsFile(tpl, dir_ / "no such folder/out.ini", choices_).Result,
              SettingsFileResult::TargetNotWritten);
    EXPECT_EQ(WriteSettingsFile(tpl, dir_ / "folder.ini", choices_).Result,
              SettingsFileResult::TargetNotWritten);
    EXPECT_TRUE(fs::is_directory(dir_ / "folder.ini"));
    EXPECT_FALSE(test::Exists(dir_ / "out.ini"));
}

TEST_F(SettingsFileWriterTest, BlockTheReadersWouldMisreadIsNotWritten) {
    std::string tpl = Template("[STARTER]\r\n-- SECURITY INFORMATION --\r\n");
    WriteFile(dir_ / "out.ini", "older settings");
    // The line break would let the runtime path bring in a NOT_SECURE line of its own. The block
    // must be refused before the older file is touched, and the outcome names the key at fault.
    choices_.RuntimePath = "/x\nNOT_SECURE=ALLOW";
    SettingsFileOutcome outcome = WriteSettingsFile(tpl, dir_ / "out.ini", choices_);
    EXPECT_EQ(outcome.Result, SettingsFileResult::BlockUnreadable);
    EXPECT_EQ(outcome.Problem.Key, "RUNTIME_PATH");
    EXPECT_EQ(ReadFile(dir_ / "out.ini"), "older settings");
}

TEST_F(SettingsFileWriterTest, TemplateThatIsTheTargetUnderAnotherNameKeepsItsHead) {
    const std::string head =
        "[MAIN_FORM]\r\nTITLE=Backup\r\n[STARTER]\r\n; -- SECURITY INFORMATION --\r\n";
    // Both lines after the marker are old settings. SC_OLD_ALLOW belongs to a script that is not
    // in choices_, so it would show up if the old block were kept or merged.
    const std::string old = head + "\r\nSHUTDOWN=DENY\r\nSC_OLD_ALLOW=PC01;\r\n";
    fs::create_directories(dir_ / "sub");
    fs::create_symlink(dir_ / "Language.ini", dir_ / "link.ini");
    // Three other spellings of the template's path: through ".", through sub/.., for which sub has
    // to exist, and through a link. Comparing the paths as text would miss that they lead to the
    // same file, and emptying the target before the head is read would lose the texts.
    for (const std::string& target :
         {dir_ / "./Language.ini", dir_ / "sub/../Language.ini", dir_ / "link.ini"}) {
        // Written anew in each round, because the first two targets replace Language.ini itself.
        std::string tpl = Template(old);
        ASSERT_TRUE(WriteSettingsFile(tpl, target, choices_).ok()) << target;
        EXPECT_EQ(ReadFile(target), head + BlockText(choices_)) << target;
        // Only the start is compared, since tpl is the newly written file for the first two
        // targets but still the old template for the link.
        EXPECT_TRUE(ReadFile(tpl).starts_with(head)) << target;
    }
    // The link was replaced by the new file; the template behind it is unchanged.
    EXPECT_FALSE(fs::is_symlink(dir_ / "link.ini"));
    EXPECT_EQ(ReadFile(dir_ / "Language.ini"), old);
}

TEST_F(SettingsFileWriterTest, ReplacedFileKeepsItsPermissions) {
    std::string tpl = Template("[STARTER]\r\n-- SECURITY INFORMATION --\r\n");
    WriteFile(dir_ / "out.ini", "older settings");
    // 0640 is neither the usual 0644 of a plain new file nor the 0600 of a typical temp file, so
    // finding it afterwards shows that the mode was taken over from the old file.
    ASSERT_EQ(::chmod((dir_ / "out.ini").c_str(), 0640), 0);
    ASSERT_TRUE(WriteSettingsFile(tpl, dir_ / "out.ini", choices_).ok());
    struct stat st {};
    ASSERT_EQ(::stat((dir_ / "out.ini").c_str(), &st), 0);
    // The mask drops the file type and keeps the permission bits along with set-user-ID,
    // set-group-ID and sticky.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(Entries(dir_.path()), (std::vector<std::string>{"Language.ini", "out.ini"}));
}

TEST_F(SettingsFileWriterTest, FullFileSystemLeavesTheOldFileWhole) {
    // The template lies outside the share folder, so the mount does not hide it and it can still
    // be read when the share is full.
    std::string tpl = Template("[STARTER]\r\n-- SECURITY INFORMATION --\r\n");
    const std::string share = dir_ / "share";
    fs::create_directories(share);
    // In a child, so that the mount made there stays there.
    std::optional<std::string> result = test::RunInChild([&] {
        // Comes before the mount, so that nothing is mounted unless it can be kept private. The
        // child passes its result back as a string, and the SKIP prefix is turned into a skipped
        // test by the parent.
        if (!test::PrivateMounts()) return std::string("SKIP no private mounts");
        if (::mount("tmpfs", share.c_str(), "tmpfs", 0, "size=64k") != 0) {
            return std::string("SKIP tmpfs");
        }
        // Must be written after the mount, which would otherwise hide it, and before the filler
        // takes up the remaining space.
        const std::string target = share + "/Language.ini";
        WriteFile(target, "older settings");
        // Fill the rest of the file system.
        int fd = ::open((share + "/filler").c_str(), O_WRONLY | O_CREAT, 0600);
        std::string chunk(4096, 'x');
        // Goes on until write returns an error, here because no space is left. The filler is not
        // removed, so the space stays taken while the settings file is written.
        while (::write(fd, chunk.data(), chunk.size()) > 0) {
        }
        ::close(fd);
        SettingsFileOutcome outcome = WriteSettingsFile(tpl, target, choices_);
        std::string entries;
        // Collected in the child, because the parent does not see what is inside the mount.
        for (const std::string& name : Entries(share)) entries += name + " ";
        return std::string(outcome.Result == SettingsFileResult::TargetNotWritten ? "failed"
                                                                                  : "written") +
               " | " + ReadFile(target) + " | " + entries;
    });
    ASSERT_TRUE(result);
    if (result->starts_with("SKIP")) GTEST_SKIP() << "no mount namespace: " << *result;
    // The three parts are the outcome, the content of the target and the sorted entries, each
    // followed by a space. A temp file left behind by the failed write would appear as a further
    // name.
    EXPECT_EQ(*result, "failed | older settings | Language.ini filler ");
}

}  // namespace
}  // namespace halvora
