// The real halvora binary, from start-up to its refusal or hand-over.

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>

#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace halvora {
namespace {

using test::ProcessResult;

class RuntimeStartup : public ::testing::Test {
protected:
    void SetUp() override {
        program_ = test::MakeProgramFolder(dir_.path(), test::DeliveredLanguageIni());
    }

    ProcessResult Run(std::vector<std::string> args, std::vector<std::string> prefix = {}) {
        std::vector<std::string> argv = prefix;
        argv.push_back(program_ + "/halvora");
        argv.insert(argv.end(), args.begin(), args.end());
        test::ProcessOptions options;
        options.environment = {{"QT_QPA_PLATFORM", "offscreen"},
                               {"HALVORA_NONINTERACTIVE", "1"},
                               {"HALVORA_FAKE_EFFECTS", effects()}};
        options.workingFolder = dir_.path();
        return test::RunProcess(argv, options);
    }
    std::string effects() const { return dir_ / "effects.log"; }
    std::string Effects() const { return test::Exists(effects()) ? test::ReadFile(effects()) : ""; }

    test::TempDir dir_;
    std::string program_;
};

TEST_F(RuntimeStartup, MissingLanguageFileEndsWithoutAnyEffect) {
    std::filesystem::remove(program_ + "/Language.ini");
    test::WriteFile(dir_ / "x.script", "/S:/a /D:/b\r\n");
    ProcessResult r = Run({"/BACKUP_SHUTDOWN", dir_ / "x.script"});
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_NE(r.standardError.find("Language error!"), std::string::npos) << r.standardError;
    EXPECT_EQ(Effects(), "");
}

TEST_F(RuntimeStartup, NoArgumentsOpensTheHelpPage) {
    // An empty first argument ends the arguments before the first one.
    for (std::vector<std::string> args : {std::vector<std::string>{}, {""}, {"", "/BACKUP"}}) {
        std::filesystem::remove(effects());
        ProcessResult r = Run(args);
        EXPECT_EQ(r.exitCode, 0) << r.standardError;
        EXPECT_EQ(Effects(), "open " + program_ + "/HELP/Help.htm\r\n") << args.size();
    }
}

TEST_F(RuntimeStartup, MissingScriptIsRefusedWithWarning4) {
    ProcessResult r = Run({"/BACKUP_SHUTDOWN", dir_ / "missing.script", "/DAY:ALL"});
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_NE(r.standardError.find("The backup script cannot be found or opened"),
              std::string::npos)
        << r.standardError;
    EXPECT_EQ(Effects(), "");
}

TEST_F(RuntimeStartup, DayNotInTheListEndsSilently) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::string days;
    for (int d = 1; d <= 7; ++d) {
        if (d != local.tm_wday + 1) days += static_cast<char>('0' + d);
    }
    test::WriteFile(dir_ / "x.script", "/S:" + (dir_ / "src") + " /D:" + (dir_ / "dst") + "\r\n");
    ProcessResult r = Run({"/BACKUP_SHUTDOWN", dir_ / "x.script", "/DAY:" + days});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.standardError.find("Halvora.lite:"), std::string::npos) << r.standardError;
    EXPECT_EQ(Effects(), "");
    EXPECT_FALSE(test::Exists(dir_ / "dst"));
}

TEST_F(RuntimeStartup, InvalidMemValueRefusesTheStart) {
    test::WriteFile(dir_ / "x.script", "/S:" + (dir_ / "src") + " /D:" + (dir_ / "dst") + "\r\n");
    for (const char* mem : {"/MEM:lots", "/MEM:0", "/MEM:-8"}) {
        ProcessResult r = Run({"/BACKUP", dir_ / "x.script", mem});
        EXPECT_EQ(r.exitCode, 3) << mem;
        EXPECT_NE(r.standardError.find("/MEM:"), std::string::npos) << r.standardError;
    }
    EXPECT_FALSE(test::Exists(dir_ / "dst"));
}

TEST_F(RuntimeStartup, ComputerNameInTheScriptPath) {
    // Loading PC07.script (and not the literal name) shows in its refusal:
    // the script holds no usable job.
    test::WriteFile(dir_ / "PC07.script", "no job here\r\n");
    std::string sh = "hostname pc07 && exec \"$0\" \"$@\"";
    ProcessResult probe = test::RunProcess({"unshare", "--uts", "sh", "-c", "hostname pc07"});
    if (probe.exitCode != 0) GTEST_SKIP() << "unshare --uts is not permitted here";
    ProcessResult r =
        Run({"/BACKUP", dir_ / "$COMPUTERNAME$.script"}, {"unshare", "--uts", "sh", "-c", sh});
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_NE(r.standardError.find("holds no usable job"), std::string::npos) << r.standardError;
}

// ---- The window library ------------------------------------------------

TEST_F(RuntimeStartup, TheProgramItselfNeedsNoQtOnlyItsWindowLibraryDoes) {
    // The copy starts before Qt is loaded only while the program does not
    // pull Qt in with itself.
    ProcessResult program = test::RunProcess({"readelf", "-d", program_ + "/halvora"});
    ASSERT_EQ(program.exitCode, 0) << program.standardError;
    EXPECT_NE(program.standardOutput.find("(NEEDED)"), std::string::npos);
    EXPECT_EQ(program.standardOutput.find("Qt"), std::string::npos) << program.standardOutput;
    ProcessResult window = test::RunProcess({"readelf", "-d", program_ + "/halvora-window.so"});
    ASSERT_EQ(window.exitCode, 0) << window.standardError;
    EXPECT_NE(window.standardOutput.find("libQt6Widgets"), std::string::npos)
        << window.standardOutput;
}

TEST_F(RuntimeStartup, WithoutItsWindowLibraryNoBackupIsStarted) {
    std::filesystem::remove(program_ + "/halvora-window.so");
    test::WriteFile(dir_ / "src/a.txt", "a");
    test::WriteFile(dir_ / "x.script", "/S:" + (dir_ / "src") + " /D:" + (dir_ / "dst") + "\r\n");
    ProcessResult r = Run({"/BACKUP_SHUTDOWN", dir_ / "x.script", "/DAY:ALL"});
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_NE(r.standardError.find("halvora-window.so is missing; no backup was run"),
              std::string::npos)
        << r.standardError;
    EXPECT_FALSE(test::Exists(dir_ / "dst"));
    EXPECT_EQ(Effects(), "");
}

TEST_F(RuntimeStartup, AWindowLibraryThatCannotBeLoadedLetsTheStartedBackupEndUnwatched) {
    // Present, so the run starts, but no library (a damaged install).
    test::WriteFile(program_ + "/halvora-window.so", "not a library");
    test::WriteFile(dir_ / "src/a.txt", "a");
    test::WriteFile(dir_ / "src/docs/b.txt", "bb");
    test::WriteFile(dir_ / "x.script", "/S:" + (dir_ / "src") + " /D:" + (dir_ / "dst") +
                                           " /L:" + (dir_ / "pc.log") + "\r\n");
    ProcessResult r = Run({"/BACKUP_SHUTDOWN", dir_ / "x.script", "/DAY:ALL"});
    EXPECT_EQ(r.exitCode, 0) << r.standardError;
    EXPECT_NE(r.standardError.find("the window cannot be shown"), std::string::npos)
        << r.standardError;
    EXPECT_NE(r.standardError.find("the backup goes on without its window"), std::string::npos)
        << r.standardError;
    EXPECT_EQ(test::ReadFile(dir_ / "dst/docs/b.txt"), "bb");
    EXPECT_NE(test::ReadFile(dir_ / "pc.log").find("Backup finished without errors. Errors: 0"),
              std::string::npos);
    // A run that ended by itself powers off, window or not.
    EXPECT_EQ(Effects(), "poweroff\r\n");
}

}  // namespace
}  // namespace halvora
