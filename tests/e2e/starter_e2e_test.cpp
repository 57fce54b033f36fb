// The real halvora-starter as computer PC07: admission, the start of a
// recording fake runtime, and once the whole road through the real runtime.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_for.h"

namespace halvora {
namespace {

using test::ProcessResult;

// A detached process gets this long to leave its files.
constexpr std::chrono::seconds kDetachedLimit{90};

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
        return RunAsPc07With(Options(&autoStart));
    }
    // HALVORA_STARTER_AUTOSTART as given, or unset for nullptr.
    test::ProcessOptions Options(const std::string* autoStart) const {
        test::ProcessOptions options;
        options.environment = {{"QT_QPA_PLATFORM", "offscreen"},
                               {"HALVORA_NONINTERACTIVE", "1"},
                               {"HALVORA_FAKE_EFFECTS", dir_ / "effects.log"}};
        if (autoStart != nullptr) {
            options.environment["HALVORA_STARTER_AUTOSTART"] = *autoStart;
        } else {
            options.unsetEnvironment = {"HALVORA_STARTER_AUTOSTART"};
        }
        options.workingFolder = dir_.path();
        options.timeout = std::chrono::seconds(120);
        return options;
    }
    // As PC07 in its own UTS namespace (plus the given unshare options): the
    // shell runs `prepare` with the shell arguments as "$1"..., which ends
    // with the Starter alone in "$@" for the exec.
    ProcessResult RunAsPc07With(const test::ProcessOptions& options,
                                const std::vector<std::string>& unshareOptions = {},
                                const std::string& prepare = "true",
                                const std::vector<std::string>& shellArguments = {}) {
        std::vector<std::string> argv = {"unshare", "--uts"};
        argv.insert(argv.end(), unshareOptions.begin(), unshareOptions.end());
        argv.insert(argv.end(),
                    {"sh", "-c", "hostname pc07 && " + prepare + " && exec \"$@\"", "sh"});
        argv.insert(argv.end(), shellArguments.begin(), shellArguments.end());
        argv.push_back(program_ + "/halvora-starter");
        return test::RunProcess(argv, options);
    }

    // A runtime that writes its working folder, its arguments and the host
    // name into "received", atomically.
    std::string FakeRuntime() { return FakeRuntimeAt(dir_ / "fake runtime/runtime"); }
    std::string FakeRuntimeAt(const std::string& fake) {
        const std::string partial = dir_ / "received.tmp", done = dir_ / "received";
        std::string body = "#!/bin/sh\n{ pwd; for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done; ";
        body += "hostname; } > '" + partial + "'\nmv '" + partial + "' '" + done + "'\n";
        test::WriteFile(fake, body);
        EXPECT_EQ(::chmod(fake.c_str(), 0755), 0);
        return fake;
    }

    // `first` followed by `block` without the lines whose keys `first` sets:
    // an access key given twice makes the Starter refuse every start.
    static std::string Overriding(const std::string& first, const std::string& block) {
        std::string rest;
        for (size_t at = 0; at < block.size();) {
            size_t end = block.find("\r\n", at);
            if (end == std::string::npos) end = block.size();
            std::string line = block.substr(at, end - at);
            std::string key = line.substr(0, line.find('=') + 1);
            if (first.find(key) != 0 && first.find("\n" + key) == std::string::npos) {
                rest += line + "\r\n";
            }
            at = end + 2;
        }
        return first + rest;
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
    ASSERT_TRUE(test::WaitUntil([&] { return test::Exists(dir_ / "received"); }, kDetachedLimit))
        << r.standardError;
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
    std::string block = Overriding("SECURE_DENY=PC07;\r\n", Block(fake));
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

// Rules as administrators write them, and scripts whose rules could not be
// theirs: in each case the script that PC07 asks for is not started.
TEST_F(StarterEndToEnd, ScriptsDeniedOrWithoutRulesOfTheirOwnAreNotStarted) {
    struct Case {
        const char* what;
        std::string before;  // settings lines before the usual block (the first key counts)
        std::string after;   // and after it
        std::vector<std::string> files;  // more scripts in the scripts folder
        std::string autoStart;
        std::string message;  // on standard error
        std::string named;    // the line about the script, when there is one
    } cases[] = {
        {"per-script deny list in lower case",
         "SC_DAILY_DENY=pc07;\r\n",
         "",
         {},
         "Daily",
         "The chosen backup script no longer exists",
         ""},
        {"last entry without its semicolon",
         "SECURE_DENY=PC08;PC07\r\n",
         "",
         {},
         "Daily",
         "This computer may not start backups",
         ""},
        {"blanks around entries",
         "SECURE_DENY=PC07 ; PC08;\r\n",
         "",
         {},
         "Daily",
         "This computer may not start backups",
         ""},
        {"\"=\" in the name",
         "NOT_SECURE=ALLOW\r\nSC_A=B_DENY=PC07;\r\n",
         "",
         {"a=b.script"},
         "a=b",
         "The chosen backup script no longer exists",
         "halvora-starter: script \"a=b.script\" is not listed: its name holds \"=\""},
        // The keys written for Daily would decide for daily, whose own keys
        // deny PC07: the rule keys are set twice, so nothing starts at all.
        {"names equal after upper-casing",
         "",
         "SC_DAILY_ALLOW=\r\nSC_DAILY_DENY=PC07;\r\n",
         {"daily.script"},
         "daily",
         "cannot be read for sure",
         "SC_DAILY_ALLOW is set twice"},
        // The runtime would run PC07.script, which PC07 may not.
        {"$COMPUTERNAME$ in the name",
         "NOT_SECURE=ALLOW\r\nSC_PC07_DENY=PC07;\r\n",
         "",
         {"$COMPUTERNAME$.script", "PC07.script"},
         "$COMPUTERNAME$",
         "The chosen backup script no longer exists",
         "halvora-starter: script \"$COMPUTERNAME$.script\" is not listed"},
    };
    std::string fake = FakeRuntime();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::string& file : c.files) test::WriteFile(scripts_ + "/" + file, "x\r\n");
        ProcessResult r = RunStarter(Overriding(c.before, Block(fake)) + c.after, c.autoStart);
        EXPECT_EQ(r.exitCode, 1) << r.standardError;
        EXPECT_NE(r.standardError.find(c.message), std::string::npos) << r.standardError;
        if (!c.named.empty()) {
            EXPECT_NE(r.standardError.find(c.named), std::string::npos) << r.standardError;
        }
        EXPECT_FALSE(test::Exists(dir_ / "received")) << test::ReadFile(dir_ / "received");
        std::filesystem::remove(dir_ / "received");
        for (const std::string& file : c.files) std::filesystem::remove(scripts_ + "/" + file);
    }
}

TEST_F(StarterEndToEnd, PerComputerScriptsFolder) {
    std::string fake = FakeRuntime();
    const std::string folders = dir_ / "share/per computer";
    test::WriteFile(folders + "/PC07/Own.script", "x\r\n");
    test::WriteFile(folders + "/PC08/Other.script", "x\r\n");
    std::string block = "SCRIPTS_PATH=" + folders + "/$COMPUTERNAME$\r\nSC_OWN_ALLOW=PC07;\r\n";
    ProcessResult r = RunStarter(Overriding(block, Block(fake)), "Own");
    ASSERT_EQ(r.exitCode, 0) << r.standardError;
    ASSERT_TRUE(test::WaitUntil([&] { return test::Exists(dir_ / "received"); }, kDetachedLimit))
        << r.standardError;
    EXPECT_NE(test::ReadFile(dir_ / "received").find("[" + folders + "/PC07/Own.script]\n"),
              std::string::npos)
        << test::ReadFile(dir_ / "received");
}

// The Starter's working folder lies on a mount that was detached under it
// (a network share unmounted lazily): relative paths still reach the files
// it checks, but can no longer be made absolute. Passed on as they are, the
// runtime would resolve them in its own folder: another program or script.
TEST_F(StarterEndToEnd, RelativePathsOfALostWorkingFolderStartNothing) {
    ProcessResult probe = test::RunProcess({"unshare", "--mount", "true"});
    if (probe.exitCode != 0) GTEST_SKIP() << "unshare --mount is not permitted here";
    const std::string work = dir_ / "work", mountPoint = dir_ / "mounted";
    std::filesystem::create_directories(mountPoint);
    test::WriteFile(work + "/scripts/Daily.script", "x\r\n");
    test::WriteFile(work + "/rt/scripts/Daily.script", "another\r\n");
    std::string fake = FakeRuntime();
    FakeRuntimeAt(work + "/rt/runtime");
    FakeRuntimeAt(work + "/rt/rt/runtime");  // what "rt/runtime" means in "rt"

    struct Case {
        std::string scriptsPath, runtimePath;
    } cases[] = {
        {"scripts", "rt/runtime"},
        {"scripts", fake},
        {scripts_, "rt/runtime"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scriptsPath + " / " + c.runtimePath);
        std::string block = Overriding(
            "SCRIPTS_PATH=" + c.scriptsPath + "\r\nRUNTIME_PATH=" + c.runtimePath + "\r\n",
            Block(fake));
        test::WriteFile(program_ + "/Language.ini", test::DeliveredLanguageIniWith(block));
        const std::string autoStart = "Daily";
        ProcessResult r =
            RunAsPc07With(Options(&autoStart), {"--mount"},
                          "mount --bind \"$1\" \"$2\" && cd \"$2\" && umount -l \"$2\" && shift 2",
                          {work, mountPoint});
        EXPECT_EQ(r.exitCode, 1) << r.standardError;
        EXPECT_NE(r.standardError.find("The backup program cannot be found"), std::string::npos)
            << r.standardError;
        EXPECT_NE(r.standardError.find("working folder is gone"), std::string::npos)
            << r.standardError;
        EXPECT_FALSE(test::Exists(dir_ / "received")) << test::ReadFile(dir_ / "received");
        std::filesystem::remove(dir_ / "received");
    }
}

// Unattended without a script to start, nobody could ever choose one.
TEST_F(StarterEndToEnd, UnattendedWithoutAScriptEndsAtOnce) {
    std::string fake = FakeRuntime();
    test::WriteFile(program_ + "/Language.ini", test::DeliveredLanguageIniWith(Block(fake)));
    const std::string empty;
    for (const std::string* autoStart : {&empty, static_cast<const std::string*>(nullptr)}) {
        SCOPED_TRACE(autoStart != nullptr ? "empty" : "unset");
        test::ProcessOptions options = Options(autoStart);
        options.timeout = std::chrono::seconds(30);
        ProcessResult r = RunAsPc07With(options);
        EXPECT_FALSE(r.timedOut);
        EXPECT_EQ(r.exitCode, 1) << r.standardError;
        EXPECT_NE(r.standardError.find("halvora-starter: unattended run"), std::string::npos)
            << r.standardError;
        EXPECT_FALSE(test::Exists(dir_ / "received"));
    }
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
    std::string block = Overriding("SC_DAILY_SHUTDOWN=FALSE\r\n", Block(program_ + "/halvora"));

    ProcessResult r = RunStarter(block, "Daily");
    EXPECT_EQ(r.exitCode, 0) << r.standardError;

    // The runtime runs detached; its run is over once it has added to the totals file.
    ASSERT_TRUE(
        test::WaitUntil([&] { return test::Exists(program_ + "/total.txt"); }, kDetachedLimit))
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
