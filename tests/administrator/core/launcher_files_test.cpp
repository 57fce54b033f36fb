// The logon batch file, the registry file and the launch command they carry.

#include "administrator/core/launcher_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "administrator/core/launcher_check.h"
#include "administrator/core/logon_command.h"
#include "common/core/platform.h"
#include "tests/support/temp_dir.h"

namespace halvora::admin {
namespace {

// The worked example: Monday and Friday, shutdown, cycle, 16384 and 5.
LauncherChoices WorkedExample(const std::string& runtime, const std::string& script) {
    LauncherChoices choices;
    choices.RuntimePath = runtime;
    choices.ScriptPath = script;
    choices.ShutdownAfter = true;
    choices.EveryDay = false;
    // Monday is the first tick and Friday the fifth. The switch numbers days from Sunday as 1, so
    // they become 2 and 6, written as /DAY:26.
    choices.DayTicks = {true, false, false, false, true, false, false};
    choices.Cycle = true;
    // Memory and Wait reach the command only while this is set.
    choices.SpecialSettings = true;
    choices.Memory = 16384;
    choices.Wait = 5;
    return choices;
}

TEST(LogonCommand, WorkedExampleWithWindowsPaths) {
    // The runtime comes in as its own argument, here a short path, and the one inside the choices
    // is left empty: the command must be built from the argument alone.
    const std::string command = LaunchCommandLine(
        "C:\\PROGRA~1\\BACKUP\\RUNTIME.EXE", WorkedExample("", "S:\\Scripts\\Daily job.script"));
    EXPECT_EQ(
        command,
        "C:\\PROGRA~1\\BACKUP\\RUNTIME.EXE /BACKUP_SHUTDOWN \"S:\\Scripts\\Daily job.script\" "
        "/DAY:26 /CYCLE /MEM:16384 /WAIT:5");
    // In the registry file each backslash of the command is doubled and each quote gets a
    // backslash in front, so S:\Scripts turns into S:\\Scripts. The value stands on the last line,
    // after the header and the key.
    EXPECT_EQ(RegistryFileLines(command).back(),
              "\"Halvora.lite\"=\"C:\\\\PROGRA~1\\\\BACKUP\\\\RUNTIME.EXE /BACKUP_SHUTDOWN "
              "\\\"S:\\\\Scripts\\\\Daily job.script\\\" /DAY:26 /CYCLE /MEM:16384 /WAIT:5\\\"\"");
}

struct SwitchCase {
    // Also becomes the test's name, where GoogleTest accepts only letters, digits and underscores.
    const char* name;
    // A plain function pointer, so the lambdas in the table cannot capture anything. Each changes
    // only what its case is about and leaves the other choices at their defaults.
    void (*choose)(LauncherChoices&);
    const char* switches;  // everything after the quoted script
};

class LaunchSwitches : public ::testing::TestWithParam<SwitchCase> {};

// The part up to the script is the same for each case, so a difference can only lie in the
// switches or their order: days, cycle, memory, wait.
TEST_P(LaunchSwitches, FollowTheFixedOrder) {
    LauncherChoices choices;
    choices.ScriptPath = "/srv/a.script";
    GetParam().choose(choices);
    EXPECT_EQ(LaunchCommandLine("/opt/h", choices),
              std::string("/opt/h /BACKUP \"/srv/a.script\" ") + GetParam().switches);
}

// With EveryDay set the ticks are ignored and the switch reads /DAY:ALL. Without it the digits
// follow the ticks from Monday to Sunday, so all seven give 2345671, and no tick at all leaves a
// bare "/DAY:".
INSTANTIATE_TEST_SUITE_P(
    Cases, LaunchSwitches,
    ::testing::Values(SwitchCase{"Defaults", [](LauncherChoices&) {}, "/DAY:ALL"},
                      SwitchCase{"NoDayTicked", [](LauncherChoices& c) { c.EveryDay = false; },
                                 "/DAY:"},
                      SwitchCase{"AllSevenDays",
                                 [](LauncherChoices& c) {
                                     c.EveryDay = false;
                                     c.DayTicks.fill(true);
                                 },
                                 "/DAY:2345671"},
                      SwitchCase{"SundayComesLast",
                                 [](LauncherChoices& c) {
                                     c.EveryDay = false;
                                     // Saturday is 7 and Sunday is 1. The digits keep the order of
                                     // the ticks and are not sorted, hence 71.
                                     c.DayTicks = {false, false, false, false, false, true, true};
                                 },
                                 "/DAY:71"},
                      SwitchCase{"TicksIgnoredOnEveryDay",
                                 [](LauncherChoices& c) { c.DayTicks.fill(true); }, "/DAY:ALL"},
                      SwitchCase{"MemoryWithoutWait",
                                 [](LauncherChoices& c) {
                                     // Memory is not set here, so /MEM:8192 shows its default. A
                                     // wait of 0 drops /WAIT instead of writing /WAIT:0.
                                     c.SpecialSettings = true;
                                     c.Wait = 0;
                                 },
                                 "/DAY:ALL /MEM:8192"},
                      SwitchCase{"SpecialSettingsUnticked",
                                 [](LauncherChoices& c) {
                                     // Both values differ from zero, yet neither is written,
                                     // because SpecialSettings stays off.
                                     c.Memory = 65536;
                                     c.Wait = 30;
                                 },
                                 "/DAY:ALL"},
                      SwitchCase{"CycleBeforeMemoryAndWait",
                                 [](LauncherChoices& c) {
                                     c.Cycle = true;
                                     c.SpecialSettings = true;
                                     c.Memory = 1024;
                                     c.Wait = 1000;
                                 },
                                 "/DAY:ALL /CYCLE /MEM:1024 /WAIT:1000"}),
    [](const auto& info) { return std::string(info.param.name); });

// The argument list holds the script without quotes. They belong to the command line only, so a
// caller that passes the list on must not expect them.
TEST(LogonCommand, ShutdownSwitchReplacesTheBackupSwitch) {
    LauncherChoices choices;
    choices.ScriptPath = "x";
    choices.ShutdownAfter = true;
    EXPECT_EQ(LaunchArguments(choices),
              (std::vector<std::string>{"/BACKUP_SHUTDOWN", "x", "/DAY:ALL"}));
}

class LauncherFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // A real file under a native path. It suits the autostart entry and serves as a path the
        // two Windows formats must refuse.
        runtime_ = dir_ / "Program Files/halvora";
        halvora::test::WriteFile(runtime_, "#!/bin/sh\n");
    }
    halvora::test::TempDir dir_;
    std::string runtime_;
};

TEST_F(LauncherFiles, WorkedExampleByteForByte) {
    // The workstations' paths: neither exists on this machine.
    const LauncherChoices choices =
        WorkedExample("C:\\Program Files\\Halvora\\halvora.exe", "S:\\Scripts\\Daily job.script");

    // The blank in the program's path forces quotes around it. START takes a first quoted argument
    // as the window title, so an empty title has to come before the program.
    ASSERT_TRUE(WriteLauncherFile(LauncherKind::Batch, choices, dir_ / "NetLogon.bat", ""));
    EXPECT_EQ(halvora::test::ReadFile(dir_ / "NetLogon.bat"),
              "@ECHO OFF\r\n"
              "START \"\" \"C:\\Program Files\\Halvora\\halvora.exe\" /BACKUP_SHUTDOWN "
              "\"S:\\Scripts\\Daily job.script\" /DAY:26 /CYCLE /MEM:16384 /WAIT:5\r\n"
              "EXIT\r\n");

    ASSERT_TRUE(WriteLauncherFile(LauncherKind::Registry, choices, dir_ / "Backup.reg", ""));
    // The quotes around the program belong to the command and are escaped inside the value, while
    // the empty title is START's alone and does not appear here. Lines end in CRLF as in the batch
    // file.
    EXPECT_EQ(halvora::test::ReadFile(dir_ / "Backup.reg"),
              "REGEDIT4\r\n \r\n"
              "[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run]\r\n"
              "\"Halvora.lite\"=\"\\\"C:\\\\Program Files\\\\Halvora\\\\halvora.exe\\\" "
              "/BACKUP_SHUTDOWN \\\"S:\\\\Scripts\\\\Daily job.script\\\" /DAY:26 /CYCLE "
              "/MEM:16384 /WAIT:5\\\"\"\r\n");
}

// The second line of the batch file and the value of the registry file for
// paths that cmd, regedit or the code page would otherwise change.
TEST_F(LauncherFiles, HostilePathsReachTheRuntimeAsTyped) {
    // The same choices go into both formats, as their rules differ. In a batch file "%" is
    // doubled, or cmd would expand %USERNAME% before the runtime sees it; the registry value keeps
    // it single. An "&" in the program's path calls for quotes just as a blank does, and with them
    // the empty title.
    struct Case {
        const char* runtime;
        const char* script;
        // Names the ANSI code page, and the batch writer goes from it to the OEM one. With 1252
        // the letter "ü" is FC in the registry file but 81 in the batch file; with 1250 "č" is E8
        // and 9F.
        const char* codePage;
        std::string batchLine;
        std::string registryValue;  // between the value's quotes
    } cases[] = {
        {"C:\\B\\R.EXE", "S:\\a.script", "1252",
         "START C:\\B\\R.EXE /BACKUP \"S:\\a.script\" /DAY:ALL",
         "C:\\\\B\\\\R.EXE /BACKUP \\\"S:\\\\a.script\\\" /DAY:ALL\\\""},
        {"C:\\B\\R.EXE", "S:\\%USERNAME%\\a.script", "1252",
         "START C:\\B\\R.EXE /BACKUP \"S:\\%%USERNAME%%\\a.script\" /DAY:ALL",
         "C:\\\\B\\\\R.EXE /BACKUP \\\"S:\\\\%USERNAME%\\\\a.script\\\" /DAY:ALL\\\""},
        {"C:\\B\\R.EXE", "S:\\100% sure\\a.script", "1252",
         "START C:\\B\\R.EXE /BACKUP \"S:\\100%% sure\\a.script\" /DAY:ALL",
         "C:\\\\B\\\\R.EXE /BACKUP \\\"S:\\\\100% sure\\\\a.script\\\" /DAY:ALL\\\""},
        {"C:\\50% off\\R.EXE", "S:\\a.script", "1252",
         "START \"\" \"C:\\50%% off\\R.EXE\" /BACKUP \"S:\\a.script\" /DAY:ALL",
         "\\\"C:\\\\50% off\\\\R.EXE\\\" /BACKUP \\\"S:\\\\a.script\\\" /DAY:ALL\\\""},
        {"\\\\server\\apps\\halvora.exe", "\\\\server\\scripts\\a.script", "1252",
         "START \\\\server\\apps\\halvora.exe /BACKUP \"\\\\server\\scripts\\a.script\" /DAY:ALL",
         "\\\\\\\\server\\\\apps\\\\halvora.exe /BACKUP "
         "\\\"\\\\\\\\server\\\\scripts\\\\a.script\\\" "
         "/DAY:ALL\\\""},
        {"C:\\A&B\\R.EXE", "S:\\a&b.script", "1252",
         "START \"\" \"C:\\A&B\\R.EXE\" /BACKUP \"S:\\a&b.script\" /DAY:ALL",
         "\\\"C:\\\\A&B\\\\R.EXE\\\" /BACKUP \\\"S:\\\\a&b.script\\\" /DAY:ALL\\\""},
        // cmd reads the batch file in the OEM code page (850 beside 1252, 852
        // beside 1250), regedit the registry file in the ANSI one.
        {"C:\\B\\R.EXE", "S:\\B\xC3\xBCro\\T\xC3\xA4gliche.script", "1252",
         "START C:\\B\\R.EXE /BACKUP \"S:\\B\x81ro\\T\x84gliche.script\" /DAY:ALL",
         "C:\\\\B\\\\R.EXE /BACKUP \\\"S:\\\\B\xFCro\\\\T\xE4gliche.script\\\" /DAY:ALL\\\""},
        {"C:\\B\\R.EXE", "S:\\\xC3\x9A\xC4\x8Dty\\a.script", "1250",
         "START C:\\B\\R.EXE /BACKUP \"S:\\\xE9\x9Fty\\a.script\" /DAY:ALL",
         "C:\\\\B\\\\R.EXE /BACKUP \\\"S:\\\\\xDA\xE8ty\\\\a.script\\\" /DAY:ALL\\\""},
    };
    for (const Case& c : cases) {
        LauncherChoices choices;
        choices.RuntimePath = c.runtime;
        choices.ScriptPath = c.script;
        ASSERT_TRUE(
            WriteLauncherFile(LauncherKind::Batch, choices, dir_ / "out.bat", "", c.codePage))
            << c.script;
        // The same two files are written again in each turn, so a leftover from a longer earlier
        // case would show up here too.
        EXPECT_EQ(halvora::test::ReadFile(dir_ / "out.bat"),
                  "@ECHO OFF\r\n" + c.batchLine + "\r\nEXIT\r\n");
        ASSERT_TRUE(
            WriteLauncherFile(LauncherKind::Registry, choices, dir_ / "out.reg", "", c.codePage));
        const std::string reg = halvora::test::ReadFile(dir_ / "out.reg");
        // Compares from the value's name onwards, as the header is covered by the byte-for-byte
        // test. If the name were missing, find would return npos and substr would throw.
        EXPECT_EQ(reg.substr(reg.find("\"Halvora.lite\"")),
                  "\"Halvora.lite\"=\"" + c.registryValue + "\"\r\n");
    }
}

TEST_F(LauncherFiles, PathsTheWorkstationsCannotUseAreRefusedAndNothingIsWritten) {
    using K = LauncherProblemKind;
    struct Case {
        LauncherKind kind;
        // A std::string, because some cases build the path from the temporary folder and a plain
        // pointer into that result would not outlive the table's set-up.
        std::string runtime;
        const char* script;
        K problem;
        // What the message can show: empty when the path as a whole is at fault, the character
        // between quotes when it can be printed, and a form such as U+0001 when it cannot. A quote
        // character therefore appears as three quotes in a row.
        const char* character;
    } cases[] = {
        {LauncherKind::Batch, runtime_, "S:\\a.script", K::NotAWindowsPath, ""},
        {LauncherKind::Registry, "/tmp/halvora", "S:\\a.script", K::NotAWindowsPath, ""},
        {LauncherKind::Batch, "halvora.exe", "S:\\a.script", K::NotAWindowsPath, ""},
        {LauncherKind::Batch, "C:halvora.exe", "S:\\a.script", K::NotAWindowsPath, ""},
        {LauncherKind::Registry, "C:\\B\\R.EXE", "S:\\a\".script", K::ForbiddenCharacter, "\"\"\""},
        {LauncherKind::Batch, "C:\\B\\R.EXE", "S:\\a\x01.script", K::ForbiddenCharacter, "U+0001"},
        {LauncherKind::Batch, "C:\\B\\R.EXE", "S:\\\xC4\x8C\\a.script", K::NotInCodePage,
         "\"\xC4\x8C\""},
        {LauncherKind::Registry, "C:\\\xE6\x97\xA5\\R.EXE", "S:\\a.script", K::NotInCodePage,
         "\"\xE6\x97\xA5\""},
        // The euro sign is in 1252 but not in 850, where cmd reads it.
        {LauncherKind::Batch, "C:\\B\\R.EXE", "S:\\\xE2\x82\xAC.script", K::NotInCodePage,
         "\"\xE2\x82\xAC\""},
        {LauncherKind::Autostart, dir_ / "50% off/halvora", "/srv/a.script",
         K::PercentInProgramPath, "\"%\""},
    };
    for (const Case& c : cases) {
        LauncherChoices choices;
        choices.RuntimePath = c.runtime;
        choices.ScriptPath = c.script;
        // The check returns the problem, so an empty result means the paths are accepted.
        // "C:halvora.exe" fails although it has a drive letter: without the backslash it depends
        // on the drive's current folder.
        std::optional<LauncherProblem> problem = CheckLauncherPaths(c.kind, choices, "1252");
        ASSERT_TRUE(problem) << c.runtime << " " << c.script;
        EXPECT_EQ(problem->Kind, c.problem) << c.runtime << " " << c.script;
        EXPECT_EQ(problem->Character, c.character) << c.runtime << " " << c.script;
        // The writer has to refuse on its own, without relying on a caller that ran the check
        // first, and must leave no file behind.
        EXPECT_FALSE(WriteLauncherFile(c.kind, choices, dir_ / "refused", "n", "1252"));
        EXPECT_FALSE(halvora::test::Exists(dir_ / "refused"));
    }
    // The same path that the batch case above refuses. The registry file is written in 1252, which
    // has the euro sign, so the answer depends on the kind of file and not on the path alone.
    LauncherChoices euro;
    euro.RuntimePath = "C:\\B\\R.EXE";
    euro.ScriptPath = "S:\\\xE2\x82\xAC.script";
    EXPECT_FALSE(CheckLauncherPaths(LauncherKind::Registry, euro, "1252"));
    // Absolute native paths are right for an autostart entry, which runs on this system, although
    // the batch and registry kinds turn the same runtime down.
    LauncherChoices native;
    native.RuntimePath = runtime_;
    native.ScriptPath = "/srv/a.script";
    EXPECT_FALSE(CheckLauncherPaths(LauncherKind::Autostart, native, "1252"));
}

// No shorter spelling is made up here: an existing file or folder comes back unchanged, and a
// missing or empty path gives an empty string.
TEST_F(LauncherFiles, ShortPathIsThePathItselfOrEmpty) {
    EXPECT_EQ(ShortPathName(runtime_), runtime_);
    EXPECT_EQ(ShortPathName(dir_.path()), dir_.path());
    EXPECT_EQ(ShortPathName(dir_ / "missing"), "");
    EXPECT_EQ(ShortPathName(""), "");
}

TEST_F(LauncherFiles, AnExistingFileIsReplacedWhole) {
    const std::string out = dir_ / "NetLogon.bat";
    // Far longer than the new content, so writing over it without cutting it off first would leave
    // a tail of x's after EXIT.
    halvora::test::WriteFile(out, std::string(4096, 'x'));
    LauncherChoices choices;
    choices.RuntimePath = "C:\\B\\R.EXE";
    // Only the program's path has to be a full Windows path; a bare script name is taken as typed
    // and still quoted.
    choices.ScriptPath = "s";
    ASSERT_TRUE(WriteLauncherFile(LauncherKind::Batch, choices, out, ""));
    EXPECT_EQ(halvora::test::ReadFile(out),
              "@ECHO OFF\r\nSTART C:\\B\\R.EXE /BACKUP \"s\" /DAY:ALL\r\nEXIT\r\n");
}

TEST_F(LauncherFiles, WriteFailuresAreReported) {
    LauncherChoices choices;
    choices.RuntimePath = runtime_;
    choices.ScriptPath = "s";
    ::mkdir((dir_ / "readonly").c_str(), 0555);
    for (LauncherKind kind :
         {LauncherKind::Batch, LauncherKind::Registry, LauncherKind::Autostart}) {
        // Each kind gets a runtime it accepts. Otherwise the path check would refuse first and the
        // failures below would say nothing about writing.
        choices.RuntimePath = kind == LauncherKind::Autostart ? runtime_ : "C:\\B\\R.EXE";
        // Three targets that cannot be opened as a file: one in a folder that does not exist, a
        // folder itself, and an empty name. Each must come back as false.
        EXPECT_FALSE(WriteLauncherFile(kind, choices, dir_ / "no/folder/file", "n"));
        EXPECT_FALSE(WriteLauncherFile(kind, choices, dir_.path(), "n"));
        EXPECT_FALSE(WriteLauncherFile(kind, choices, "", "n"));
        // Root may write into a folder without write permission, so this case would not fail for
        // it and is left out.
        if (::geteuid() != 0) {
            EXPECT_FALSE(WriteLauncherFile(kind, choices, dir_ / "readonly/file", "n"));
        }
    }
}

}  // namespace
}  // namespace halvora::admin
