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

}  // namespace
}  // namespace halvora
