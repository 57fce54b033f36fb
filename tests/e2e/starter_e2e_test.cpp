// The real halvora-starter as computer PC07: admission, the start of a
// recording fake runtime, and once the whole road through the real runtime.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "process.h"
#include "temp_dir.h"

namespace halvora {
namespace {

using test::ProcessResult;

// Waits for a condition on files that a detached process produces.
template <typename Condition>
bool WaitFor(Condition condition, std::chrono::seconds limit = std::chrono::seconds(90)) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

class StarterEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        ProcessResult probe = test::RunProcess({"unshare", "--uts", "sh", "-c", "hostname pc07"});
        if (probe.exitCode != 0) GTEST_SKIP() << "unshare --uts is not permitted here";
        program_ = test::MakeProgramFolder(dir_.path(), "");
        // A blank in the folder name: the runtime gets an argument vector, no shell.
        scripts_ = dir_ / "share/my scripts";
        test::WriteFile(scripts_ + "/Daily.script", "/S:/nowhere /D:/nowhere2\r\n");
        test::WriteFile(scripts_ + "/Weekly.script", "/S:/nowhere /D:/nowhere2\r\n");
    }

    // Runs the Starter as computer PC07 over the given settings block; it
    // starts the named script unattended.
    ProcessResult RunStarter(const std::string& block, const std::string& autoStart) {
        test::WriteFile(program_ + "/Language.ini", test::DeliveredLanguageIniWith(block));
        return RunAsPc07(autoStart);
    }
    ProcessResult RunAsPc07(const std::string& autoStart) {
        test::ProcessOptions options;
        options.environment = {{"QT_QPA_PLATFORM", "offscreen"},
                               {"HALVORA_NONINTERACTIVE", "1"},
                               {"HALVORA_FAKE_EFFECTS", dir_ / "effects.log"},
                               {"HALVORA_STARTER_AUTOSTART", autoStart}};
        options.workingFolder = dir_.path();
        options.timeout = std::chrono::seconds(120);
        return test::RunProcess(
            {"unshare", "--uts", "sh", "-c", "hostname pc07 && exec \"$0\" \"$@\"",
             program_ + "/halvora-starter"},
            options);
    }

    // A runtime that writes its working folder, its arguments and the host
    // name into "received", atomically.
    std::string FakeRuntime() {
        const std::string fake = dir_ / "fake runtime/runtime";
        const std::string partial = dir_ / "received.tmp", done = dir_ / "received";
        std::string body = "#!/bin/sh\n{ pwd; for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done; ";
        body += "hostname; } > '" + partial + "'\nmv '" + partial + "' '" + done + "'\n";
        test::WriteFile(fake, body);
        EXPECT_EQ(::chmod(fake.c_str(), 0755), 0);
        return fake;
    }

    // PC07 may use the Starter and run Daily (preset to shut down); Weekly
    // belongs to PC01.
    std::string Block(const std::string& runtime) const {
        std::string block = "SHUTDOWN=ALLOW\r\nNOT_SECURE=DENY\r\nCLOSE_ERRORS_DIALOG=0\r\n";
        block += "SECURE_ALLOW=PC07;\r\nSECURE_DENY=PC09;\r\nSCRIPTS_EXTENSIONS=script\r\n";
        block += "SCRIPTS_PATH=" + scripts_ + "\r\nRUNTIME_PATH=" + runtime + "\r\n";
        block += "SC_DAILY_ALLOW=PC07;\r\nSC_DAILY_DENY=\r\nSC_DAILY_SHUTDOWN=TRUE\r\n";
        block += "SC_WEEKLY_ALLOW=PC01;\r\nSC_WEEKLY_DENY=\r\nSC_WEEKLY_SHUTDOWN=FALSE\r\n";
        return block;
    }

    test::TempDir dir_;
    std::string program_;
    std::string scripts_;
};

TEST_F(StarterEndToEnd, FakeRuntimeReceivesTheArgumentVector) {
    std::string fake = FakeRuntime();
    ProcessResult r = RunStarter(Block(fake), "Daily");
    EXPECT_EQ(r.exitCode, 0) << r.standardError;
    ASSERT_TRUE(WaitFor([&] { return test::Exists(dir_ / "received"); })) << r.standardError;
    // The runtime's folder, the switches, the script by its real path, PC07.
    std::string expected = dir_ / "fake runtime\n";
    expected += "[/BACKUP_SHUTDOWN]\n[" + scripts_ + "/Daily.script]\n[/DAY:ALL]\n";
    expected += "pc07\n";
    EXPECT_EQ(test::ReadFile(dir_ / "received"), expected);
}

TEST_F(StarterEndToEnd, ScriptOfAnotherComputerCannotBeStarted) {
    std::string fake = FakeRuntime();
    ProcessResult r = RunStarter(Block(fake), "Weekly");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.standardError.find("The chosen backup script no longer exists"), std::string::npos)
        << r.standardError;
    EXPECT_FALSE(test::Exists(dir_ / "received"));
}

TEST_F(StarterEndToEnd, RefusedComputerEndsWithStatusOne) {
    std::string fake = FakeRuntime();
    std::string block = "SECURE_DENY=PC07;\r\n" + Block(fake);
    ProcessResult r = RunStarter(block, "Daily");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.standardError.find("This computer may not start backups"), std::string::npos)
        << r.standardError;
    EXPECT_FALSE(test::Exists(dir_ / "received"));
}

TEST_F(StarterEndToEnd, MissingRuntimeEndsWithStatusOne) {
    ProcessResult r = RunStarter(Block(dir_ / "nowhere/halvora"), "Daily");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.standardError.find("The backup program cannot be found"), std::string::npos)
        << r.standardError;
}

TEST_F(StarterEndToEnd, MissingLanguageFileEndsWithStatusOne) {
    ProcessResult r = RunAsPc07("Daily");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.standardError.find("Language error!"), std::string::npos) << r.standardError;
}

// Starter, runtime, copy and log: the road of one backup that a user starts.
TEST_F(StarterEndToEnd, RealRuntimeCopiesAndLogs) {
    const std::string src = dir_ / "data/src";
    test::WriteFile(src + "/a.txt", "alpha\r\n");
    test::WriteFile(src + "/sub/b.txt", "beta\r\n");
    test::WriteFile(scripts_ + "/Daily.script",
                    "/S:" + src + " /D:" + (dir_ / "share/backup/$COMPUTERNAME$") +
                        " /A:FALSE /L:" + (dir_ / "share/logs/$COMPUTERNAME$.log") + " \r\n");
    // Not preset to shut down this time; the recorded effects prove it anyway.
    std::string block = "SC_DAILY_SHUTDOWN=FALSE\r\n" + Block(program_ + "/halvora");

    ProcessResult r = RunStarter(block, "Daily");
    EXPECT_EQ(r.exitCode, 0) << r.standardError;

    // The runtime runs detached; its run is over once it has added to the totals file.
    ASSERT_TRUE(WaitFor([&] { return test::Exists(program_ + "/total.txt"); }))
        << "the runtime did not finish a run\n"
        << r.standardError;
    const std::string backup = dir_ / "share/backup/PC07";
    EXPECT_EQ(test::ReadFile(backup + "/a.txt"), "alpha\r\n");
    EXPECT_EQ(test::ReadFile(backup + "/sub/b.txt"), "beta\r\n");
    const std::string log = test::ReadFile(dir_ / "share/logs/PC07.log");
    EXPECT_NE(log.find("Computer: PC07"), std::string::npos) << log;
    EXPECT_NE(log.find(scripts_ + "/Daily.script"), std::string::npos) << log;
    EXPECT_NE(log.find("Copied " + src + "/sub/b.txt"), std::string::npos) << log;
    EXPECT_NE(log.find("Backup finished without errors. Errors: 0"), std::string::npos) << log;
    std::string effects =
        test::Exists(dir_ / "effects.log") ? test::ReadFile(dir_ / "effects.log") : "";
    EXPECT_EQ(effects.find("poweroff"), std::string::npos) << effects;
}

}  // namespace
}  // namespace halvora
