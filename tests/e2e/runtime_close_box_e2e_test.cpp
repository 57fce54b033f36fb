// The backup window under a real window manager (Openbox on Xvfb): its close
// box and Alt+F4 ask like Stop, and it offers minimise but not maximise.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "tests/e2e/x_server.h"
#include "tests/support/copy_in_progress.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace halvora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::ProcessResult;

// Drives the real program on a private X display and checks what a close request does to a run
// that is copying. The fixture prepares a source tree, settings and a script; StartRun launches
// the program with slowed copying and leaves the process in child_ and the backup window's id in
// window_, on which the later helpers rely. A test then provokes the question, answers it by
// keyboard and waits for the exit. The outcome is read from the exit code, the destination folder,
// the flag files and the log of recorded effects.
constexpr const char* kTitle = "Halvora.lite (daily.script)";
// With every kernel copy step slowed to 16 ms (64 KiB steps at /MEM:4096),
// about 8 s of copying: still at work when the close request comes, however
// busy the machine, and copied whole when the run goes on. Data throughout,
// since holes are not copied and take no time.
constexpr std::uintmax_t kBigFile = 32ull * 1024 * 1024;

class RuntimeCloseBox : public ::testing::Test {
protected:
    void SetUp() override {
        // GTEST_SKIP returns from SetUp and keeps the test body from running, so a machine without
        // Xvfb or Openbox reports a skip, not a failure.
        if (x_.display().empty()) GTEST_SKIP() << "Xvfb could not be started";
        if (!x_.StartWindowManager())
            GTEST_SKIP() << "Openbox could not be started: " << x_.WhyNot();
        std::string ini =
            test::DeliveredLanguageIniWith("BACKUP_COUNTER=" + (dir_ / "share/total.txt") +
                                           "\r\nBACKUP_FLAG_FILE=" + (dir_ / "share/flags") +
                                           "\r\nBACKUP_FLAG_CREATE_ALL=TRUE\r\n");
        program_ = test::MakeProgramFolder(dir_.path(), ini);
        fs::create_directories(dir_ / "src");
        test::WriteDataFile(dir_ / "src/big.bin", kBigFile);
        test::WriteFile(dir_ / "src/small.txt", "small");
        test::WriteFile(dir_ / "daily.script", "/S:" + (dir_ / "src") + " /D:" + (dir_ / "dst") +
                                                   " /L:" + (dir_ / "logs/pc.log") + "\r\n");
    }

    // Starts a run that powers off afterwards, and waits until its window
    // shows and the big file is being copied.
    void StartRun() {
        test::ProcessOptions options;
        // The pause is in microseconds: 32 MiB in 64 KiB steps is 512 steps, and 512 times 16 ms
        // is 8.192 s. The effects file named here is the one Effects() reads, where a power-off
        // leaves its trace.
        options.environment = {{"QT_QPA_PLATFORM", "xcb"},
                               {"DISPLAY", x_.display()},
                               {"HALVORA_FAKE_EFFECTS", dir_ / "effects.log"},
                               {"LD_PRELOAD", HALVORA_TEST_SLOW_COPY},
                               {"HALVORA_TEST_COPY_STEP_PAUSE_US", "16000"},
                               {"LC_ALL", "C"}};
        // The question is really shown.
        options.unsetEnvironment.push_back("HALVORA_NONINTERACTIVE");
        options.workingFolder = dir_.path();
        // /BACKUP_SHUTDOWN is what makes the power-off checks meaningful. Captured output goes to
        // a folder of its own, apart from the tree under test.
        child_ = test::StartProcess({program_ + "/halvora", "/BACKUP_SHUTDOWN",
                                     dir_ / "daily.script", "/DAY:ALL", "/MEM:4096"},
                                    options, output_.path());
        auto deadline = std::chrono::steady_clock::now() + 60s;
        // Both conditions must hold at once: exactly one window, so its id is unambiguous, and
        // 1,000,000 of 33,554,432 bytes copied, about 3 %, so nearly all the work is still ahead.
        while (x_.Windows(kTitle).size() != 1 ||
               test::CopyInProgress(dir_ / "dst", child_.pid) < 1000000) {
            // A failed ASSERT returns from this helper alone, so callers wrap it in
            // ASSERT_NO_FATAL_FAILURE; otherwise they would go on with an empty window_.
            ASSERT_LT(std::chrono::steady_clock::now(), deadline)
                << "windows " << x_.Windows(kTitle).size() << " copied "
                << test::CopyInProgress(dir_ / "dst", child_.pid)
                << test::ReadFile(child_.standardErrorFile);
            std::this_thread::sleep_for(20ms);
        }
        window_ = x_.Windows(kTitle).front();
    }

    // Alt+F4 on the backup window, as a user presses it; Openbox turns it into
    // a close request. Returns the Stop question's window.
    std::string CloseRequestShowsTheQuestion() {
        // Keys go to the active window, so the activation has to be complete before Alt+F4 is
        // sent; --sync waits for that.
        x_.Tool({"windowactivate", "--sync", window_});
        x_.Tool({"key", "--clearmodifiers", "alt+F4"});
        auto deadline = std::chrono::steady_clock::now() + 30s;
        // The question carries the backup window's caption.
        while (x_.Windows(kTitle).size() < 2) {
            if (std::chrono::steady_clock::now() >= deadline) {
                // ASSERT macros need a void function. This one records the failure and returns an
                // empty id, on which the caller's own assertion stops the test.
                ADD_FAILURE() << "no Stop question appeared; windows of the runtime: "
                              << x_.WindowsOf(child_.pid).size()
                              << "; its stderr: " << test::ReadFile(child_.standardErrorFile);
                return {};
            }
            std::this_thread::sleep_for(20ms);
        }
        // Both windows have the same caption, so the id saved by StartRun is what tells the
        // question from the backup window.
        for (const std::string& id : x_.Windows(kTitle)) {
            if (id != window_) return id;
        }
        return {};
    }

    void Answer(const std::string& question, const std::string& key) {
        x_.Tool({"windowactivate", "--sync", question});
        x_.Tool({"key", "--clearmodifiers", key});
    }

    ProcessResult Wait() {
        // 120 s is far above the 8 s of slowed copying. A time-out is a non-fatal failure, so the
        // checks that follow still report what the run left behind.
        ProcessResult r = test::WaitProcess(child_, 120s);
        EXPECT_FALSE(r.timedOut);
        return r;
    }

    std::vector<std::string> FlagsPresent() const {
        std::vector<std::string> present;
        // The names are tried in a fixed order, so the result can be compared directly with a
        // literal list; a leftover or second flag makes that comparison fail.
        for (const char* name : {"hv_ok.flag", "hv_error_user.flag", "hv_error_file.flag"}) {
            if (test::Exists(dir_ / ("share/flags/" + std::string(name)))) present.push_back(name);
        }
        return present;
    }
    std::string Effects() const {
        // A missing file reads as empty text: no effect was recorded.
        return test::Exists(dir_ / "effects.log") ? test::ReadFile(dir_ / "effects.log") : "";
    }
    // Looks up a message in the delivered Language.ini, so the tests follow its wording. Section
    // and key must exist there.
    static std::string Text(const std::string& section, const std::string& key) {
        std::string ini = test::DeliveredLanguageIni();
        size_t s = ini.find("[" + section + "]");
        size_t k = ini.find("\n" + key + "=", s);
        // k is at the line break before the key, so 2 more skips that break and the equals sign:
        // for WARNING_1, 9 characters long, the value starts at k + 11.
        size_t v = k + key.size() + 2;
        return ini.substr(v, ini.find_first_of("\r\n", v) - v);
    }

    test::XServer x_;
    test::TempDir dir_;
    test::TempDir output_;
    std::string program_;
    test::StartedProcess child_;
    std::string window_;
};

TEST_F(RuntimeCloseBox, AnsweredNoTheRunGoesOnToItsEnd) {
    ASSERT_NO_FATAL_FAILURE(StartRun());
    std::string question = CloseRequestShowsTheQuestion();
    ASSERT_FALSE(question.empty());
    std::uintmax_t halted = test::CopyInProgress(dir_ / "dst", child_.pid);
    // At 16 ms a step, 300 ms is time for about 18 steps, or over 1 MB; a copy still running
    // behind the question would show in the second reading.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(test::CopyInProgress(dir_ / "dst", child_.pid), halted)
        << "the copy stands while asking";

    // Enter takes the default answer, No.
    Answer(question, "Return");
    ProcessResult r = Wait();
    EXPECT_EQ(r.exitCode, 0) << r.standardError;
    EXPECT_NE(r.standardError.find(Text("MAIN_FORM", "WARNING_1")), std::string::npos);
    // The full size proves that the halted copy was resumed. The power-off below shows that
    // answering No also left the requested shutdown in force.
    EXPECT_EQ(fs::file_size(dir_ / "dst/big.bin"), kBigFile);
    EXPECT_TRUE(test::Exists(dir_ / "dst/small.txt"));
    EXPECT_EQ(FlagsPresent(), std::vector<std::string>{"hv_ok.flag"});
    EXPECT_NE(Effects().find("poweroff"), std::string::npos) << Effects();
}

TEST_F(RuntimeCloseBox, AnsweredYesTheRunEndsAsStoppedByTheUser) {
    ASSERT_NO_FATAL_FAILURE(StartRun());
    std::string question = CloseRequestShowsTheQuestion();
    ASSERT_FALSE(question.empty());
    Answer(question, "y");
    ProcessResult r = Wait();
    EXPECT_EQ(r.exitCode, 2) << r.standardError;
    // About 8 s of copying was cut short, so a file here would be a partial copy under the final
    // name.
    EXPECT_FALSE(test::Exists(dir_ / "dst/big.bin"));
    EXPECT_EQ(FlagsPresent(), std::vector<std::string>{"hv_error_user.flag"});
    std::string log = test::ReadFile(dir_ / "logs/pc.log");
    EXPECT_NE(log.find(Text("LOGING", "LOG_MSG_3_B")), std::string::npos) << log;
    EXPECT_EQ(Effects(), "") << "a stopped run never powers off";
}

TEST_F(RuntimeCloseBox, TheWindowManagerOffersMinimiseButNotMaximise) {
    ASSERT_NO_FATAL_FAILURE(StartRun());
    std::string actions = x_.Property(window_, "_NET_WM_ALLOWED_ACTIONS");
    EXPECT_NE(actions.find("_NET_WM_ACTION_MINIMIZE"), std::string::npos) << actions;
    // The window manager lists maximising as two actions, ending in _HORZ and _VERT. This common
    // beginning matches either, so its absence rules out both.
    EXPECT_EQ(actions.find("_NET_WM_ACTION_MAXIMIZE"), std::string::npos) << actions;
    ::kill(child_.pid, SIGTERM);
    // The exit code does not matter here, but the process must be gone before the fixture deletes
    // the folders it works in.
    Wait();
}

}  // namespace
}  // namespace halvora
