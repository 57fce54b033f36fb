/*
 * Feeds argument lists to DecideStartup and checks the action it picks, the message of a refusal
 * and what it leaves in the run parameters. The fixture loads a language with the one message
 * WARNING_4 and writes a script named after the computer; Decide adds a fixed computer name and
 * clock. params_ lives through all calls within one test, so a test can preset it or look at it
 * afterwards.
 */
#include "runtime/core/startup.h"

#include <gtest/gtest.h>

#include "common/core/language.h"
#include "tests/support/temp_dir.h"

namespace halvora {
namespace {

using Action = StartupDecision::Action;

class StartupTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::WriteFile(dir_ / "Language.ini", "[MAIN_FORM]\r\nWARNING_4=No script.\r\n");
        ASSERT_TRUE(LoadLanguage(dir_.path()));
        test::WriteFile(dir_ / "PC07.script", "/S:/a /D:/b\r\n");
    }
    void TearDown() override { FreeLanguage(); }

    StartupDecision Decide(std::vector<std::string> args) {
        return DecideStartup(args, "PC07", clock_, params_);
    }

    test::TempDir dir_;
    FixedClock clock_{1765929600};  // 2025-12-17, a Wednesday (digit 4) in UTC
    TRunParams params_;
};

TEST_F(StartupTest, NoArgumentsShowsHelp) {
    // The arguments end at the first empty one, so an empty first argument
    // leaves none at all, whatever follows it.
    for (auto args :
         std::vector<std::vector<std::string>>{{}, {""}, {"", "/BACKUP", dir_ / "PC07.script"}}) {
        EXPECT_EQ(Decide(args).action, Action::ShowHelp) << args.size();
    }
    EXPECT_EQ(HelpPagePath("/opt/h/"), "/opt/h/HELP/Help.htm");
}

TEST_F(StartupTest, MissingScriptIsRefusedWithWarning4) {
    // Four ways to have no script: none given, a file that does not exist, an empty argument that
    // ends the list before the script, and a folder in place of a file.
    for (auto args : std::vector<std::vector<std::string>>{{"/BACKUP"},
                                                           {dir_ / "nope.script"},
                                                           {"/BACKUP", "", dir_ / "PC07.script"},
                                                           {dir_.path()}}) {
        StartupDecision d = Decide(args);
        EXPECT_EQ(d.action, Action::Refuse);
        EXPECT_EQ(d.message, "No script.");
    }
}

TEST_F(StartupTest, ComputerNameInScriptPath) {
    EXPECT_EQ(Decide({"/BACKUP", dir_ / "$COMPUTERNAME$.script"}).action, Action::Run);
    EXPECT_EQ(params_.ScriptPath, dir_ / "PC07.script");
}

TEST_F(StartupTest, BackupDays) {
    // The clock holds an instant, and its weekday depends on the local time zone. UTC makes it
    // Wednesday on every machine.
    setenv("TZ", "UTC", 1);
    tzset();
    std::string script = dir_ / "PC07.script";
    EXPECT_EQ(Decide({"/DAY:4", script}).action, Action::Run);
    // The digits 1, 2, 3 and 5 leave out today's 4. An empty list below names no day, so it never
    // means every day; that takes the word all.
    EXPECT_EQ(Decide({"/DAY:1235", script}).action, Action::NotBackupDay);
    EXPECT_EQ(Decide({"/DAY:", script}).action, Action::NotBackupDay);
    EXPECT_EQ(Decide({"/day:all", script}).action, Action::Run);
}

TEST_F(StartupTest, InvalidMemOrWaitRefusesTheStart) {
    std::string script = dir_ / "PC07.script";
    for (auto value : {"/MEM:abc", "/MEM:0", "/MEM:-1024", "/WAIT:x"}) {
        StartupDecision d = Decide({value, script});
        EXPECT_EQ(d.action, Action::Refuse) << value;
        // The first five characters are /MEM: or /WAIT, so the message has to name the option that
        // was wrong.
        EXPECT_NE(d.message.find(std::string(value).substr(0, 5)), std::string::npos) << d.message;
    }
}

TEST_F(StartupTest, ResetsEarlierValues) {
    // Values as an earlier start could have left them. The arguments below mention none of them,
    // so the decision itself has to put them back.
    params_.Cycle = true;
    params_.Finished = true;
    params_.BufferSize = 5;
    Decide({dir_ / "PC07.script"});
    EXPECT_FALSE(params_.Cycle);
    EXPECT_FALSE(params_.Finished);
    EXPECT_EQ(params_.BufferSize, kDefaultBufferSize);
}

}  // namespace
}  // namespace halvora
