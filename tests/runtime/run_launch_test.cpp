// The runtime's start without a window: the launch from the arguments to a
// running copy, the copy's reports that wait for a window to look, and the
// end of a launched run where no window can be shown. On real
// temp trees with the real copy engine, and on the small fake engine where
// the copy must be held.

#include "runtime/core/run_launch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "common/core/language.h"
#include "runtime/core/run_progress.h"
#include "tests/runtime/engine_test_support.h"
#include "tests/runtime/run_test_fakes.h"
#include "tests/support/temp_dir.h"

namespace halvora {
namespace {

using namespace std::chrono_literals;
using test::ReadFile;
using test::WriteFile;
namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

// ---- The copy's reports ------------------------------------------------

TEST(RunProgressTest, AWindowThatLooksLateFindsTheLatestOfEveryReport) {
    // Every kind of report is given at least twice or once before the first look, so the slot for
    // each must hold its newest value by itself. No look falls between the calls, and the caption
    // "Job 1 of 2" must never come out.
    RunProgress progress;
    progress.JobCaption("Job 1 of 2");
    progress.AnimationOn();
    progress.PhaseChanged(2);
    progress.CurrentPath("/src/a");
    progress.Progress(10, std::nullopt);
    progress.JobCaption("Job 2 of 2");
    progress.PhaseChanged(1);
    progress.CurrentPath("/src/b");
    // An empty optional means "no news" for that percent, not a reset. This call sets the job's 40
    // and leaves the file's 10 waiting; the next one replaces the 10 with 55 and leaves the 40.
    progress.Progress(std::nullopt, 40);
    progress.Progress(55, std::nullopt);

    RunProgressChanges changes = progress.TakeChanges();
    EXPECT_EQ(changes.jobCaption, "Job 2 of 2");
    // The phase went from 2 to 1, so it is the latest that counts, not the highest.
    EXPECT_EQ(changes.phase, 1);
    EXPECT_TRUE(changes.animationOn);
    EXPECT_EQ(changes.lowerLine, "/src/b");
    EXPECT_TRUE(changes.lowerLineIsPath);
    EXPECT_EQ(changes.filePercent, 55);
    EXPECT_EQ(changes.jobPercent, 40);
    EXPECT_FALSE(changes.closeRequested);

    // Nothing is shown twice; what comes later is there at the next look.
    changes = progress.TakeChanges();
    // The optionals are tested for being present, not for their value, so a percent of 0 left
    // behind would fail here too.
    EXPECT_FALSE(changes.jobCaption || changes.phase || changes.lowerLine || changes.filePercent ||
                 changes.jobPercent);
    EXPECT_FALSE(changes.animationOn || changes.closeRequested);
    progress.Progress(std::nullopt, 60);
    progress.CloseRequest();
    changes = progress.TakeChanges();
    // The 55 went out with the first look. A report about the job alone must not bring it back.
    EXPECT_EQ(changes.filePercent, std::nullopt);
    EXPECT_EQ(changes.jobPercent, 60);
    EXPECT_TRUE(changes.closeRequested);
}

// Path and status line share one lower line. The later call has to replace both the text and the
// flag that says whether it is a path, or a status text would be treated as a path.
TEST(RunProgressTest, TheLowerLineShowsWhicheverCameLastOfPathAndStatusLine) {
    struct Case {
        const char* name;
        bool statusLast;
    };
    for (const Case& c :
         {Case{"path, then status line", true}, Case{"status line, then path", false}}) {
        SCOPED_TRACE(c.name);
        RunProgress progress;
        if (c.statusLast) {
            progress.CurrentPath("/src/a");
            progress.StatusLine("Synchronising");
        } else {
            progress.StatusLine("Synchronising");
            progress.CurrentPath("/src/a");
        }
        RunProgressChanges changes = progress.TakeChanges();
        EXPECT_EQ(changes.lowerLine, c.statusLast ? "Synchronising" : "/src/a");
        EXPECT_EQ(changes.lowerLineIsPath, !c.statusLast);
    }
}

// The copy thread reports while the window's thread looks: every look sees
// a report the copy really made, never an older one than the look before,
// and the last look sees the copy's last reports and its close once.
TEST(RunProgressTest, LooksWhileTheCopyReportsSeeItsReportsInOrder) {
    RunProgress progress;
    constexpr int kReports = 20000;
    // The remainder by 101 keeps the percent between 0 and 100. The close request comes after the
    // last report on the same thread, so a look that sees the close must already have been given
    // report 20000.
    std::thread copy([&] {
        for (int i = 1; i <= kReports; ++i) {
            progress.CurrentPath(std::to_string(i));
            progress.Progress(i % 101, std::nullopt);
        }
        progress.CloseRequest();
    });
    int lastSeen = 0;
    int closes = 0;
    std::optional<int> lastPercent;
    // The loop looks without pausing and ends only with the look that carries the close request;
    // the checks after it rely on that look being the last one with news.
    while (closes == 0) {
        RunProgressChanges changes = progress.TakeChanges();
        if (changes.lowerLine) {
            int seen = std::stoi(*changes.lowerLine);
            // Strictly greater, because a report that was taken is not handed out again. Gaps are
            // fine: a look may go from 7 to 12 when the copy was faster.
            ASSERT_GT(seen, lastSeen);
            lastSeen = seen;
        }
        // Path and percent are two separate calls, so a look can fall between them and find only
        // one. The percent is therefore carried over from look to look.
        if (changes.filePercent) lastPercent = changes.filePercent;
        if (changes.closeRequested) ++closes;
    }
    copy.join();
    // With the copy thread joined nothing new can arrive, so this shows that taking the close
    // request also cleared it.
    EXPECT_FALSE(progress.TakeChanges().closeRequested);
    EXPECT_EQ(lastSeen, kReports);
    // 101 * 198 is 19998, so the last percent reported is 2.
    EXPECT_EQ(lastPercent, kReports % 101);
}

// The window is woken by the copy's end alone, once, and never after it has
// let go (a window closed before the copy ended is gone by then).
TEST(RunProgressTest, TheCopysEndWakesTheWindowUntilItLetsGo) {
    RunProgress progress;
    std::atomic<int> wakes{0};
    progress.WakeOnCloseRequest([&] { ++wakes; });
    progress.JobCaption("Job 1 of 1");
    progress.CurrentPath("/src/a");
    progress.Progress(10, 20);
    EXPECT_EQ(wakes, 0);
    progress.CloseRequest();
    // There is no wait before this check: the wake must have happened by the time CloseRequest
    // returns.
    EXPECT_EQ(wakes, 1);
    EXPECT_TRUE(progress.TakeChanges().closeRequested);

    // Let go while the copy still reports: once that returns, nothing calls.
    std::atomic<bool> let{false};
    std::atomic<int> late{0};
    // This takes the place of the first callback. It counts only calls that run after the flag is
    // set, which is after letting go has returned.
    progress.WakeOnCloseRequest([&] {
        if (let) ++late;
    });
    std::thread copy([&] {
        // Asking for the close over and over makes it likely that letting go falls into the middle
        // of a call.
        for (int i = 0; i < 20000; ++i) progress.CloseRequest();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // An empty function lets go. A call already inside the old callback must be over before this
    // returns; otherwise it could still read the flag as true and count as late.
    progress.WakeOnCloseRequest({});
    let = true;
    copy.join();
    EXPECT_EQ(late, 0);
}

// ---- The launch --------------------------------------------------------

class ProgramFolderPlatform : public test::FakePlatform {
public:
    explicit ProgramFolderPlatform(std::string folder) : folder_(std::move(folder)) {}
    std::string ProgramFolder() override { return folder_; }

private:
    std::string folder_;
};

class RunLaunchTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The counter and flag paths point into the temp tree, where the tests look for total.txt
        // and flags/hv_ok.flag to tell a finished run from one that was stopped or refused.
        WriteFile(dir_ / "Language.ini", test::EngineLanguageIni() +
                                             "[STARTER]\r\nBACKUP_COUNTER=" + (dir_ / "total.txt") +
                                             "\r\nBACKUP_FLAG_FILE=" + (dir_ / "flags") + "\r\n");
        WriteFile(dir_ / "src/a.txt", "a");
        WriteFile(dir_ / "src/docs/b.txt", "bb");
        WriteFile(dir_ / "daily.script", "/S:" + (dir_ / "src") + " /D:" + (dir_ / "dst") +
                                             " /L:" + (dir_ / "pc.log") + "\r\n");
    }
    // The launch goes first, so that nothing of a run is left when the language texts are freed.
    void TearDown() override {
        launch_.reset();
        FreeLanguage();
    }
    static RunOptions Unattended() {
        RunOptions options;
        options.onScreen = false;
        options.nonInteractive = true;
        return options;
    }
    // The reference is good until the next call or TearDown, since the fixture owns the launch and
    // a new one replaces it. With no work given, the run uses the real copy engine.
    RunLaunch& Launch(const Strings& args, RunOptions options = Unattended(), CopyWork work = {}) {
        launch_ = LaunchRun(args, platform_, clock_, options, std::move(work));
        return *launch_;
    }
    std::string Script() const { return dir_ / "daily.script"; }

    test::TempDir dir_;
    // Built from dir_, so it must stay declared after it: members are initialised in the order of
    // declaration.
    ProgramFolderPlatform platform_{dir_.path() + "/"};
    SystemClock clock_;
    std::unique_ptr<RunLaunch> launch_;
};

TEST_F(RunLaunchTest, WhatEndsTheStartBeforeAnyRun) {
    using Kind = RunLaunch::Kind;
    // Already set before the first launch, so the /WAIT: row meets the signal at once. The other
    // rows carry it too and must still end for their own reason.
    std::atomic<bool> terminated{true};
    struct Case {
        const char* name;
        Strings args;
        bool withLanguage;
        Kind kind;
        std::string messagePart;
    };
    const std::vector<Case> cases = {
        {"no arguments", {}, true, Kind::ShowHelp, ""},
        {"an empty first argument", {"", Script()}, true, Kind::ShowHelp, ""},
        {"a broken /MEM:", {"/MEM:abc", Script()}, true, Kind::StartRefused, "/MEM:"},
        {"a missing script",
         {dir_ / "none.script"},
         true,
         Kind::StartRefused,
         LangText("MAIN_FORM", "WARNING_4")},
        {"not a backup day", {"/DAY:", Script()}, true, Kind::NotBackupDay, ""},
        {"a signal during /WAIT:", {"/WAIT:60", Script()}, true, Kind::WaitEnded, ""},
        {"no language file", {Script()}, false, Kind::LanguageMissing, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The file is not put back, so the row without a language has to stay the last one.
        if (!c.withLanguage) fs::remove(dir_ / "Language.ini");
        RunOptions options = Unattended();
        options.terminationRequested = &terminated;
        auto started = std::chrono::steady_clock::now();
        RunLaunch& launch = Launch(c.args, options);
        // The bound tells a wait that was cut short from one that was sat out.
        EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
        EXPECT_EQ(launch.kind, c.kind);
        // An empty part is found in any text, so rows without one check nothing about the message.
        EXPECT_NE(launch.message.find(c.messagePart), std::string::npos) << launch.message;
        EXPECT_EQ(launch.controller, nullptr);
        if (c.kind == Kind::ShowHelp) {
            EXPECT_EQ(launch.helpPage, dir_ / "HELP/Help.htm");
        }
        EXPECT_FALSE(fs::exists(dir_ / "dst"));
        // Starts as true, so that the check below proves the call itself cleared it.
        bool powerOff = true;
        // All rows share one platform; without this the help page opened for an earlier row would
        // still be listed.
        platform_.opened.clear();
        ExitStatus status = FinishLaunchWithoutWindow(launch, platform_, nullptr, powerOff);
        EXPECT_FALSE(powerOff);
        EXPECT_EQ(platform_.opened,
                  c.kind == Kind::ShowHelp ? Strings{dir_ / "HELP/Help.htm"} : Strings{});
        // Showing help and a day without backup count as success, an interrupted wait as stopped.
        // What remains, a refused start and a missing language file, is refused.
        EXPECT_EQ(status, c.kind == Kind::ShowHelp || c.kind == Kind::NotBackupDay
                              ? ExitStatus::Success
                          : c.kind == Kind::WaitEnded ? ExitStatus::Stopped
                                                      : ExitStatus::Refused);
    }
}

TEST_F(RunLaunchTest, TheCopyRunsBeforeAnyWindowAndEndsUnwatchedWhereNoneCanBeShown) {
    // /DAY:ALL keeps the day check from ending the launch, in contrast to the empty /DAY: above.
    RunLaunch& launch = Launch({"/BACKUP_SHUTDOWN", Script(), "/DAY:ALL"});
    ASSERT_EQ(launch.kind, RunLaunch::Kind::Backup);
    ASSERT_NE(launch.controller, nullptr);
    EXPECT_EQ(launch.controller->State(), RunState::Running);
    // The copy works with nobody watching.
    ASSERT_TRUE(test::WaitUntil([&] { return fs::exists(dir_ / "dst/docs/b.txt"); }));

    // Starts as false here, so the true can only come from the finished run and its
    // /BACKUP_SHUTDOWN.
    bool powerOff = false;
    EXPECT_EQ(FinishLaunchWithoutWindow(launch, platform_, nullptr, powerOff), ExitStatus::Success);
    EXPECT_TRUE(powerOff);
    EXPECT_EQ(launch.controller->State(), RunState::Closed);
    EXPECT_EQ(ReadFile(dir_ / "dst/a.txt"), "a");
    // The run's files as after any run that ended by itself.
    std::string log = ReadFile(dir_ / "pc.log");
    EXPECT_TRUE(log.ends_with(" \r\n " + LangText("LOGING", "LOG_MSG_3_A") + " 0\r\n")) << log;
    EXPECT_TRUE(fs::exists(dir_ / "total.txt"));
    EXPECT_TRUE(fs::exists(dir_ / "flags/hv_ok.flag"));
}

TEST_F(RunLaunchTest, ASignalEndsAnUnwatchedRunLikeAnInterruptedOne) {
    test::FakeEngine engine;
    std::atomic<bool> terminated{false};
    RunOptions options = Unattended();
    options.terminationRequested = &terminated;
    // The fake engine's work replaces the real copy, so the run is still going when the signal
    // comes.
    RunLaunch& launch = Launch({"/BACKUP_SHUTDOWN", Script(), "/DAY:ALL"}, options, engine.Work());
    ASSERT_EQ(launch.controller->State(), RunState::Running);
    ASSERT_TRUE(engine.Running());
    // The finish call blocks this thread until the run is over, so the signal has to be raised
    // from another one. The short sleep gives that call time to start waiting.
    std::thread signal([&] {
        std::this_thread::sleep_for(50ms);
        terminated = true;
    });
    bool powerOff = true;
    ExitStatus status = FinishLaunchWithoutWindow(launch, platform_, &terminated, powerOff);
    signal.join();
    EXPECT_EQ(status, ExitStatus::Stopped);
    // /BACKUP_SHUTDOWN was given, yet a stopped run must not turn the machine off.
    EXPECT_FALSE(powerOff);
    EXPECT_TRUE(engine.unwound);
    EXPECT_FALSE(fs::exists(dir_ / "flags/hv_ok.flag"));
}

TEST_F(RunLaunchTest, ARefusedRunStartsNothingAndSaysWhyWithoutAWindow) {
    // The length 7 is needed because the text holds a null byte: built from the bare literal, the
    // string would end after the three characters "/S:".
    WriteFile(dir_ / "daily.script", std::string("/S:\0/D:", 7));
    RunLaunch& launch = Launch({Script(), "/DAY:ALL"});
    // The launch itself still counts as a backup. The refusal shows in the controller's state, not
    // as the kind StartRefused, which is for starts that never get a controller.
    ASSERT_EQ(launch.kind, RunLaunch::Kind::Backup);
    EXPECT_EQ(launch.controller->State(), RunState::Refused);
    EXPECT_EQ(launch.controller->Preparation().message, LangText("MAIN_FORM", "WARNING_6"));
    // Capturing begins after the launch, so the text found below was written by the finish call.
    testing::internal::CaptureStderr();
    bool powerOff = true;
    EXPECT_EQ(FinishLaunchWithoutWindow(launch, platform_, nullptr, powerOff), ExitStatus::Refused);
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find(LangText("MAIN_FORM", "WARNING_6")), std::string::npos) << said;
    EXPECT_FALSE(powerOff);
    EXPECT_FALSE(fs::exists(dir_ / "dst"));
    EXPECT_FALSE(fs::exists(dir_ / "total.txt"));
}

// ---- Where the window will be ------------------------------------------

TEST(WindowWillBeOnScreenTest, TheArgumentOrTheEnvironmentNamesThePlatform) {
    const char* saved = std::getenv("QT_QPA_PLATFORM");
    // Copied at once, because changing the variable may invalidate the pointer from getenv. Later
    // the pointer is only compared with null, to tell unset from empty.
    std::string kept = saved != nullptr ? saved : "";
    struct Case {
        const char* variable;  // nullptr: unset
        Strings args;
        bool onScreen;
    };
    const std::vector<Case> cases = {
        {nullptr, {"daily.script"}, true},
        {"xcb", {"daily.script"}, true},
        {"wayland", {}, true},
        {"offscreen", {"daily.script"}, false},
        {"minimal", {}, false},
        {"offscreen:fontengine=freetype", {}, false},
        // Qt takes its -platform option over the environment.
        {"offscreen", {"-platform", "xcb", "daily.script"}, true},
        {nullptr, {"-platform", "offscreen", "daily.script"}, false},
        // A script that happens to be called like a platform is no option.
        {nullptr, {"offscreen"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.variable ? c.variable : "(unset)") + " " +
                     (c.args.empty() ? "" : c.args.front()));
        if (c.variable != nullptr) {
            ::setenv("QT_QPA_PLATFORM", c.variable, 1);
        } else {
            ::unsetenv("QT_QPA_PLATFORM");
        }
        EXPECT_EQ(WindowWillBeOnScreen(c.args), c.onScreen);
    }
    // The environment belongs to the whole process, so tests that run later would otherwise
    // inherit the last row's setting.
    if (saved != nullptr) {
        ::setenv("QT_QPA_PLATFORM", kept.c_str(), 1);
    } else {
        ::unsetenv("QT_QPA_PLATFORM");
    }
}

}  // namespace
}  // namespace halvora
