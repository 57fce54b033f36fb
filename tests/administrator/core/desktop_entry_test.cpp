// XDG autostart entries: the Exec line must give the runtime exactly the
// arguments we meant, whatever the paths hold.

#include "administrator/core/desktop_entry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "administrator/core/launcher_files.h"
#include "tests/administrator/desktop_entry_reader.h"
#include "tests/support/temp_dir.h"

namespace halvora::admin {
namespace {

// One argument and its expected text between the two escaping layers' input and output: first the
// Exec quoting, then the escaping that key files apply to string values.
struct QuotingCase {
    const char* argument;
    const char* written;  // as it stands in the file
};

class ExecArgument : public ::testing::TestWithParam<QuotingCase> {};

// The order of the two layers shows in the backslash count. The argument a"b is quoted to "a\"b",
// then the string layer doubles the backslash, so the file holds "a\\"b". Undoing them in the
// other order would split the argument wrongly.
TEST_P(ExecArgument, IsQuotedThenStringEscaped) {
    EXPECT_EQ(DesktopExecArgument(GetParam().argument), GetParam().written);
}

// A lone backslash ends up as four, since both layers double it. "%" is doubled because Exec reads
// a single one as a field code, while tab and line break get only the string layer's \t and \n.
// The empty argument keeps its pair of quotes, or it would vanish from the command.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExecArgument,
    ::testing::Values(QuotingCase{"/BACKUP", R"("/BACKUP")"},
                      QuotingCase{"/srv/a b.script", R"("/srv/a b.script")"},
                      QuotingCase{"a\"b", R"("a\\"b")"}, QuotingCase{"$HOME", R"("\\$HOME")"},
                      QuotingCase{"a\\b", R"("a\\\\b")"}, QuotingCase{"`id`", R"("\\`id\\`")"},
                      QuotingCase{"50%f", R"("50%%f")"}, QuotingCase{"a\tb\nc", R"("a\tb\nc")"},
                      QuotingCase{"", R"("")"}));

// Round trip instead of fixed text: whatever escaping is chosen, the reader has to get back the
// same list, including "%%", outer blanks and the empty last argument.
TEST(ExecValue, HostileArgumentsComeBackUnchanged) {
    const std::vector<std::string> argv = {
        "/opt/Halvora Backup/halvora",
        "/BACKUP",
        "/home/ann/\"quoted\" $USER's `x` 100% \\ back;slash & <a|b> ~ *?#=()/job.script",
        "/DAY:ALL",
        "%%",
        " lead and trail ",
        "tab\there",
        "",
    };
    std::optional<std::string> exec = DesktopExecValue(argv);
    ASSERT_TRUE(exec);
    // The value is read out of a key file first and split second, the reverse of how it was
    // written.
    std::optional<std::string> read =
        test::DesktopEntryValue("[Desktop Entry]\nExec=" + *exec + "\n", "Exec");
    ASSERT_TRUE(read);
    EXPECT_EQ(test::SplitExecValue(*read), argv);
}

// Tab and line break have an escape in a key file, these characters have none. The refusal has to
// pass upwards from a single argument to the Exec value and to the whole entry, so none of the
// three returns a partly filled result.
TEST(ExecValue, ControlCharactersThatAKeyFileCannotCarryAreRefused) {
    EXPECT_FALSE(DesktopExecArgument(std::string("a\x01z")));
    EXPECT_FALSE(DesktopExecValue({"/bin/true", std::string("x\x1b")}));
    EXPECT_FALSE(AutostartEntryLines({"/bin/true", std::string("\x7f")}, "n"));
}

// A leading blank becomes \s because readers skip blanks after the equals sign. Blanks inside, as
// in "Halvora backup", stay as they are.
TEST(EntryName, IsAStringValue) {
    EXPECT_EQ(DesktopStringValue("Halvora backup"), "Halvora backup");
    EXPECT_EQ(DesktopStringValue(" C:\\x\ny"), "\\sC:\\\\x\\ny");
    std::optional<std::string> read = test::DesktopEntryValue(
        "[Desktop Entry]\nName=" + DesktopStringValue(" C:\\x\ny") + "\n", "Name");
    EXPECT_EQ(read, " C:\\x\ny");
}

class AutostartFile : public ::testing::Test {
protected:
    void SetUp() override {
        // The runtime has to exist as a file for an autostart entry to be written. The script is
        // not created, so these tests also rely on a missing script being accepted.
        runtime_ = dir_ / "bin dir/halvora";
        halvora::test::WriteFile(runtime_, "#!/bin/sh\n");
        choices_.RuntimePath = runtime_;
        choices_.ScriptPath = dir_ / "scripts/$COMPUTERNAME$ 100%.script";
    }
    halvora::test::TempDir dir_;
    std::string runtime_;
    LauncherChoices choices_;
};

TEST_F(AutostartFile, HoldsTheEntryKeysAndTheRuntimeCommand) {
    choices_.ShutdownAfter = true;
    choices_.EveryDay = false;
    // Ticks run from Monday to Sunday, while the switch counts Sunday as 1. Monday, Wednesday and
    // Sunday therefore give 2, 4 and 1, written as /DAY:241.
    choices_.DayTicks = {true, false, true, false, false, false, true};
    choices_.Cycle = true;
    choices_.SpecialSettings = true;
    choices_.Memory = 2048;
    // Zero leaves /WAIT out altogether, so the expected arguments end with /MEM.
    choices_.Wait = 0;
    const std::string out = dir_ / "halvora-backup.desktop";
    ASSERT_TRUE(WriteLauncherFile(LauncherKind::Autostart, choices_, out, "Halvora backup"));

    const std::string content = halvora::test::ReadFile(out);
    // Key files use plain line feeds, unlike the batch and registry files, which get CRLF.
    EXPECT_EQ(content.find('\r'), std::string::npos);
    EXPECT_EQ(content.rfind("[Desktop Entry]\nType=Application\nName=Halvora backup\nExec=", 0),
              0u);
    EXPECT_NE(content.find("\nX-GNOME-Autostart-enabled=true\nNoDisplay=true\n"),
              std::string::npos);

    std::optional<std::string> exec = test::DesktopEntryValue(content, "Exec");
    ASSERT_TRUE(exec);
    EXPECT_EQ(test::SplitExecValue(*exec),
              (std::vector<std::string>{runtime_, "/BACKUP_SHUTDOWN", choices_.ScriptPath,
                                        "/DAY:241", "/CYCLE", "/MEM:2048"}));
}

TEST_F(AutostartFile, RelativePathsBecomeAbsolute) {
    choices_.RuntimePath = "bin dir/halvora";
    choices_.ScriptPath = "scripts/../daily.script";
    // The second argument is the folder that relative paths start from. The ".." is resolved too,
    // so "scripts/../daily.script" becomes daily.script directly in that folder.
    std::optional<std::vector<std::string>> argv = AutostartArguments(choices_, dir_.path());
    ASSERT_TRUE(argv);
    EXPECT_EQ((*argv)[0], runtime_);
    // Index 1 holds the backup switch, so the script is at index 2.
    EXPECT_EQ((*argv)[2], dir_ / "daily.script");
}

TEST_F(AutostartFile, NeedsARuntimeFile) {
    const std::string out = dir_ / "x.desktop";
    ::mkdir((dir_ / "folder").c_str(), 0755);
    // A missing file, a folder and an empty path must each fail before the output file is created.
    for (const std::string& runtime : {dir_ / "missing", dir_ / "folder", std::string()}) {
        choices_.RuntimePath = runtime;
        EXPECT_FALSE(AutostartRuntimeUsable(runtime)) << runtime;
        EXPECT_FALSE(WriteLauncherFile(LauncherKind::Autostart, choices_, out, "n")) << runtime;
        EXPECT_FALSE(halvora::test::Exists(out));
    }
    EXPECT_TRUE(AutostartRuntimeUsable(runtime_));
}

}  // namespace
}  // namespace halvora::admin
