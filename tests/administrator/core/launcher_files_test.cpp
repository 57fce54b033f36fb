// The logon batch file, the registry file and the launch command they carry.

#include "administrator/core/launcher_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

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
    choices.DayTicks = {true, false, false, false, true, false, false};
    choices.Cycle = true;
    choices.SpecialSettings = true;
    choices.Memory = 16384;
    choices.Wait = 5;
    return choices;
}

TEST(LogonCommand, WorkedExampleWithWindowsPaths) {
    const std::string command = LaunchCommandLine(
        "C:\\PROGRA~1\\BACKUP\\RUNTIME.EXE", WorkedExample("", "S:\\Scripts\\Daily job.script"));
    EXPECT_EQ(
        command,
        "C:\\PROGRA~1\\BACKUP\\RUNTIME.EXE /BACKUP_SHUTDOWN \"S:\\Scripts\\Daily job.script\" "
        "/DAY:26 /CYCLE /MEM:16384 /WAIT:5");
    EXPECT_EQ(RegistryFileLines(command).back(),
              "\"Halvora.lite\"=\"C:\\\\PROGRA~1\\\\BACKUP\\\\RUNTIME.EXE /BACKUP_SHUTDOWN "
              "\\\"S:\\\\Scripts\\\\Daily job.script\\\" /DAY:26 /CYCLE /MEM:16384 /WAIT:5\\\"\"");
}

struct SwitchCase {
    const char* name;
    void (*choose)(LauncherChoices&);
    const char* switches;  // everything after the quoted script
};

class LaunchSwitches : public ::testing::TestWithParam<SwitchCase> {};

TEST_P(LaunchSwitches, FollowTheFixedOrder) {
    LauncherChoices choices;
    choices.ScriptPath = "/srv/a.script";
    GetParam().choose(choices);
    EXPECT_EQ(LaunchCommandLine("/opt/h", choices),
              std::string("/opt/h /BACKUP \"/srv/a.script\" ") + GetParam().switches);
}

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
                                     c.DayTicks = {false, false, false, false, false, true, true};
                                 },
                                 "/DAY:71"},
                      SwitchCase{"TicksIgnoredOnEveryDay",
                                 [](LauncherChoices& c) { c.DayTicks.fill(true); }, "/DAY:ALL"},
                      SwitchCase{"MemoryWithoutWait",
                                 [](LauncherChoices& c) {
                                     c.SpecialSettings = true;
                                     c.Wait = 0;
                                 },
                                 "/DAY:ALL /MEM:8192"},
                      SwitchCase{"SpecialSettingsUnticked",
                                 [](LauncherChoices& c) {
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
        runtime_ = dir_ / "Program Files/halvora";
        halvora::test::WriteFile(runtime_, "#!/bin/sh\n");
    }
    halvora::test::TempDir dir_;
    std::string runtime_;
};

TEST_F(LauncherFiles, WorkedExampleByteForByte) {
    const LauncherChoices choices = WorkedExample(runtime_, "/srv/Scripts/Daily job.script");
    const std::string tail =
        " /BACKUP_SHUTDOWN \"/srv/Scripts/Daily job.script\" /DAY:26 /CYCLE /MEM:16384 /WAIT:5";

    ASSERT_TRUE(WriteLauncherFile(LauncherKind::Batch, choices, dir_ / "NetLogon.bat", ""));
    EXPECT_EQ(halvora::test::ReadFile(dir_ / "NetLogon.bat"),
              "@ECHO OFF\r\nSTART " + runtime_ + tail + "\r\nEXIT\r\n");

    ASSERT_TRUE(WriteLauncherFile(LauncherKind::Registry, choices, dir_ / "Backup.reg", ""));
    EXPECT_EQ(halvora::test::ReadFile(dir_ / "Backup.reg"),
              "REGEDIT4\r\n \r\n"
              "[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run]\r\n"
              "\"Halvora.lite\"=\"" +
                  runtime_ +
                  " /BACKUP_SHUTDOWN \\\"/srv/Scripts/Daily job.script\\\" /DAY:26 /CYCLE "
                  "/MEM:16384 /WAIT:5\\\"\"\r\n");
}

TEST_F(LauncherFiles, MissingRuntimeLeavesTheCommandStartEmpty) {
    LauncherChoices choices;
    choices.RuntimePath = dir_ / "no/such/halvora";
    choices.ScriptPath = "/srv/a.script";
    ASSERT_TRUE(WriteLauncherFile(LauncherKind::Batch, choices, dir_ / "out.bat", ""));
    EXPECT_EQ(halvora::test::ReadFile(dir_ / "out.bat"),
              "@ECHO OFF\r\nSTART  /BACKUP \"/srv/a.script\" /DAY:ALL\r\nEXIT\r\n");

    ASSERT_TRUE(WriteLauncherFile(LauncherKind::Registry, choices, dir_ / "out.reg", ""));
    EXPECT_NE(
        halvora::test::ReadFile(dir_ / "out.reg").find("\"Halvora.lite\"=\" /BACKUP \\\"/srv/a"),
        std::string::npos);
}

TEST_F(LauncherFiles, ShortPathIsThePathItselfOrEmpty) {
    EXPECT_EQ(ShortPathName(runtime_), runtime_);
    EXPECT_EQ(ShortPathName(dir_.path()), dir_.path());
    EXPECT_EQ(ShortPathName(dir_ / "missing"), "");
    EXPECT_EQ(ShortPathName(""), "");
}

TEST_F(LauncherFiles, AnExistingFileIsReplacedWhole) {
    const std::string out = dir_ / "NetLogon.bat";
    halvora::test::WriteFile(out, std::string(4096, 'x'));
    LauncherChoices choices;
    choices.RuntimePath = runtime_;
    choices.ScriptPath = "s";
    ASSERT_TRUE(WriteLauncherFile(LauncherKind::Batch, choices, out, ""));
    EXPECT_EQ(halvora::test::ReadFile(out),
              "@ECHO OFF\r\nSTART " + runtime_ + " /BACKUP \"s\" /DAY:ALL\r\nEXIT\r\n");
}

TEST_F(LauncherFiles, WriteFailuresAreReported) {
    LauncherChoices choices;
    choices.RuntimePath = runtime_;
    choices.ScriptPath = "s";
    ::mkdir((dir_ / "readonly").c_str(), 0555);
    for (LauncherKind kind :
         {LauncherKind::Batch, LauncherKind::Registry, LauncherKind::Autostart}) {
        EXPECT_FALSE(WriteLauncherFile(kind, choices, dir_ / "no/folder/file", "n"));
        EXPECT_FALSE(WriteLauncherFile(kind, choices, dir_.path(), "n"));
        EXPECT_FALSE(WriteLauncherFile(kind, choices, "", "n"));
        if (::geteuid() != 0) {
            EXPECT_FALSE(WriteLauncherFile(kind, choices, dir_ / "readonly/file", "n"));
        }
    }
}

}  // namespace
}  // namespace halvora::admin
