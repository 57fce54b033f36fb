// The backup run without a window: every move of the run controller, how a
// run ends (exit status, flags, end lines, power-off), on real temp trees
// with the real copy engine, and on a small fake engine where a test must
// hold the copy thread somewhere.

#include "runtime/core/run_controller.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/core/share_lock.h"
#include "runtime/core/pending_counts.h"
#include "tests/runtime/engine_test_support.h"
#include "tests/runtime/run_test_fakes.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_for.h"

namespace halvora {
namespace {

using namespace std::chrono_literals;
using test::ReadFile;
using test::WriteFile;
namespace fs = std::filesystem;

// Keeps the moves the controller reports, in order, as from/to pairs. ExpectOnlyAllowedMoves can
// then hold the whole path of a run against MoveAllowed, and not just its last state. One view
// serves all runs of a test, so Make clears the list.
class RecordingView : public RunView {
public:
    void RunStateChanged(RunState from, RunState to) override { moves.emplace_back(from, to); }
    std::vector<std::pair<RunState, RunState>> moves;
};

// Holds the copy thread right after the n-th pass through the gate that
// `counts` accepts, until the test releases it. With n = 0 it only counts.
class PassLatch {
public:
    // Hooks the latch into the gate. The hook keeps `this` and a reference to the run state, so
    // both must live until the copy thread has made its last pass. Arm it after Prepare and before
    // Start, as the tests do, or early passes go uncounted.
    void Arm(RunGate& gate, const BackupRunState& run, int n,
             std::function<bool(const BackupRunState&)> counts = {}) {
        gate.SetPassedHook([this, &run, n, counts] {
            // A pass that `counts` turns down does not raise the counter, so n is a position among
            // the accepted passes. With a filter on Phase == 2 and n = 6, passes made in phase 1
            // do not bring the hold any nearer.
            if (counts && !counts(run)) return;
            // The counter is raised before it is compared, so it is at least 1 here and n = 0
            // never matches. That is how CountPasses uses the latch as a plain counter. After the
            // n-th pass later ones go through freely too, as the numbers no longer match.
            if (++passes_ != n) return;
            reached_ = true;
            // The thread has already passed the gate when it waits here. A Stop or Interrupt made
            // during the hold is therefore met at the next gate, not at this one, and is never met
            // if no gate follows.
            test::WaitUntil([this] { return released_.load(); });
        });
    }
    // False means that the pass was not reached while WaitUntil waited. Tests assert on it before
    // they send their request, since a request sent earlier could meet the thread at some other
    // gate.
    bool WaitReached() {
        return test::WaitUntil([this] { return reached_.load(); });
    }
    void Release() { released_ = true; }
    int Passes() const { return passes_; }

private:
    // Atomic, because the copy thread writes the counter and the reached mark while the test's
    // thread reads them, and the release goes the other way.
    std::atomic<int> passes_{0};
    std::atomic<bool> reached_{false};
    std::atomic<bool> released_{false};
};

bool InJob(const BackupRunState& run, int job) { return run.CurrentJob == job; }

// Builds one run after another over a temp folder and plays the window's part for it. Make puts a
// controller together, Started also prepares and starts it, and DriveTo calls Tick until a state
// is reached. Script, Language.ini, flags, totals and logs all lie below dir_. The language texts
// are loaded for the whole process, so SetUp loads them and TearDown frees them.
class RunControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Power-off is asked for in all these runs, so what PowerOffAllowed answers depends on how
        // the run went and not on a missing request.
        params_.ShutdownAfter = true;
        params_.ScriptPath = dir_ / "daily.script";
        WriteLanguage("");
    }
    void TearDown() override {
        // A test may end, or fail, with the fake engine still at work or hung. Both switches are
        // set before the controller is destroyed, so that its copy thread can come to an end. The
        // texts are freed after that, when no controller is left to look them up.
        engine_.finish = true;
        engine_.hang = false;
        controller_.reset();
        FreeLanguage();
    }

    void WriteLanguage(const std::string& settings) {
        // The settings are appended behind the [STARTER] keys and so belong to that section. Each
        // one needs its own line end: "BACKUP_FLAG_STOP=TRUE\r\n" becomes one more key there. A
        // second call writes the file anew and loads it again, so settings of an earlier case do
        // not carry over.
        WriteFile(dir_ / "Language.ini",
                  test::EngineLanguageIni() + "[STARTER]\r\nBACKUP_COUNTER=" + Totals() +
                      "\r\nBACKUP_FLAG_FILE=" + (dir_ / "flags") + "\r\n" + settings);
        ASSERT_TRUE(LoadLanguage(dir_.path()));
    }
    void WriteScript(const std::string& content) { WriteFile(dir_ / "daily.script", content); }
    // A job line over dir_/<src> and dir_/<dst>, logging to dir_/<log> when given.
    std::string Job(const std::string& src, const std::string& dst, const std::string& log = "") {
        // The line brings its own CRLF, so scripts are made by joining results: Job("src", "dst",
        // "a.log") + Job("src2", "dst2", "b.log") is a script of two jobs. An empty log name
        // leaves /L: out altogether.
        std::string line = "/S:" + (dir_ / src) + " /D:" + (dir_ / dst);
        if (!log.empty()) line += " /L:" + (dir_ / log);
        return line + "\r\n";
    }
    // The same path is given to BACKUP_COUNTER in WriteLanguage. Inside the fixture and its tests
    // this name hides the type Totals, which is why they write halvora::Totals for the type.
    std::string Totals() const { return dir_ / "share/total.txt"; }
    std::string Flag(const char* name) const { return dir_ / ("flags/" + std::string(name)); }
    // A log that was never made reads as "<no file>", which keeps it apart from one that is there
    // but empty.
    std::string Log(const std::string& name) const {
        return test::Exists(dir_ / name) ? ReadFile(dir_ / name) : std::string("<no file>");
    }
    // The exact tail of a log: a line holding one blank, then the outcome's text and the number of
    // errors. Tests compare it with ends_with, so anything written after the end lines fails them
    // as well.
    static std::string EndLines(const char* outcome, int errors) {
        return " \r\n " + LangText("LOGING", outcome) + " " + std::to_string(errors) + "\r\n";
    }
    static size_t Count(const std::string& text, const std::string& part) {
        size_t n = 0;
        // The search goes on one character after the last hit, so overlapping hits count too: "aa"
        // is found twice in "aaa".
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
            ++n;
        }
        return n;
    }

    // Puts a new run together, in state Created. An empty `work` leaves the controller with the
    // real copy engine, while engine_.Work() gives it the fake one. The result refers to
    // controller_ and is void after the next Make or a reset.
    RunController& Make(CopyWork work = {}, RunOptions options = Unattended()) {
        // The old controller goes first, because it refers to the run state and the observer that
        // are replaced below.
        controller_.reset();
        observer_ = std::make_unique<test::RecordingObserver>();
        // The new observer starts with no close requests. A count kept from the run before would
        // make Tick pass over the new run's request, and the run would never be told that its
        // thread finished.
        closeRequestsSeen_ = 0;
        view_.moves.clear();
        // A run leaves its ending in these three fields, and tests read them afterwards.
        // Uncleared, a stopped run would mark the next one as stopped before it began.
        params_.Finished = false;
        params_.UserStopped = false;
        params_.Interrupted = false;
        run_ = std::make_unique<BackupRunState>(params_, clock_);
        run_->ComputerName = "PC07";
        run_->ExeDir = dir_.path() + "/";
        controller_ =
            std::make_unique<RunController>(*run_, platform_, view_, options, std::move(work));
        return *controller_;
    }
    // Uses EXPECT, since gtest's ASSERT macros need a function that returns void and this one
    // returns a reference. A run that did not start is therefore reported here, but the test goes
    // on.
    RunController& Started(CopyWork work = {}, RunOptions options = Unattended()) {
        RunController& c = Make(std::move(work), options);
        EXPECT_TRUE(c.Prepare());
        EXPECT_TRUE(c.Start(*observer_));
        return c;
    }
    static RunOptions Unattended() {
        RunOptions options;
        options.onScreen = false;
        options.nonInteractive = true;
        return options;
    }
    // One look of the UI thread: the thread's close request is carried out
    // later, as the window does it, and the controller is polled.
    void Tick() {
        // The observer counts requests and this side counts those carried out, so each request
        // leads to one ThreadFinished. If two were waiting, this look would serve the first and
        // the next look the second.
        if (observer_->CloseRequests() > closeRequestsSeen_) {
            ++closeRequestsSeen_;
            controller_->ThreadFinished();
        }
        controller_->Poll();
    }
    bool DriveTo(RunState state) {
        // Tick runs between the looks at the state. Without it neither Poll nor ThreadFinished
        // would be called and a run could not get to Closed. False comes back when 20 s pass
        // first, so callers must check it.
        return test::WaitUntil([&] { return controller_->State() == state; }, 20s, [&] { Tick(); });
    }
    void ExpectOnlyAllowedMoves() const {
        for (const auto& [from, to] : view_.moves) {
            EXPECT_TRUE(RunController::MoveAllowed(from, to))
                << RunStateName(from) << " -> " << RunStateName(to);
        }
    }
    // Runs the script to its end once, counting the gate passes `counts`
    // accepts, then puts the trees, the logs, the totals and the flags back.
    int CountPasses(std::function<bool(const BackupRunState&)> counts,
                    const std::vector<std::string>& made) {
        PassLatch counter;
        RunController& c = Make();
        EXPECT_TRUE(c.Prepare());
        // Zero means that the thread is never held. The number counted is of use only if a second
        // run of the same script makes the same passes, which is why all that this run made is
        // removed below.
        counter.Arm(c.Gate(), *run_, 0, std::move(counts));
        c.Start(*observer_);
        EXPECT_TRUE(DriveTo(RunState::Closed));
        // The controller goes before the files do, and before `counter`, which its gate's hook
        // still points to, leaves the scope.
        controller_.reset();
        for (const std::string& path : made) fs::remove_all(dir_ / path);
        fs::remove_all(dir_ / "share");
        fs::remove_all(dir_ / "flags");
        return counter.Passes();
    }

    test::TempDir dir_;
    TRunParams params_;
    FixedClock clock_{1765929600};
    test::FakePlatform platform_;
    test::FakeEngine engine_;
    RecordingView view_;
    std::unique_ptr<test::RecordingObserver> observer_;
    int closeRequestsSeen_ = 0;
    std::unique_ptr<BackupRunState> run_;
    // Declared last and so destroyed first, while the run state, platform, view, observer and temp
    // folder it works with still exist. Keep new members that a controller refers to above this
    // one.
    std::unique_ptr<RunController> controller_;
};

// ---- The moves, on the fake engine -------------------------------------

TEST_F(RunControllerTest, EveryMoveOfAStartedRun) {
    WriteScript(Job("src", "dst"));
    using S = RunState;
    // `drive` takes a running run to the point of interest, and the loop below checks where it
    // ends. With `end` at Running the outcome is not looked at. A failed ASSERT in `drive` leaves
    // the lambda only, so the loop still makes its own checks.
    struct Case {
        const char* name;
        std::function<void(RunController&)> drive;
        S end;
        RunOutcome outcome;  // when the run is closed
    };
    const std::vector<Case> cases = {
        {"pause, then resume",
         [&](RunController& c) {
             ASSERT_TRUE(c.Pause());
             ASSERT_TRUE(DriveTo(S::Paused));
             // The count of blocks is taken once Paused is reached and compared again after 20 ms.
             // A thread that ran on behind the state would have raised it.
             long halted = engine_.blocks;
             std::this_thread::sleep_for(20ms);
             EXPECT_EQ(engine_.blocks, halted) << "the thread stands while paused";
             EXPECT_EQ(c.JobCaption(), LangText("MAIN_FORM", "INFO_2") + " 1 " +
                                           LangText("MAIN_FORM", "INFO_2_A") + " 1");
             ASSERT_TRUE(c.Resume());
             EXPECT_TRUE(engine_.Running());
         },
         S::Running,
         {}},
        {"resume before the thread stood",
         [&](RunController& c) {
             ASSERT_TRUE(engine_.Hang());
             ASSERT_TRUE(c.Pause());
             // A hung thread cannot get to its gate, so the pause stays asked for but not yet in
             // force. Resume must take it back from Pausing as well as from Paused.
             EXPECT_EQ(c.State(), S::Pausing);
             ASSERT_TRUE(c.Resume());
             engine_.hang = false;
             EXPECT_TRUE(engine_.Running());
         },
         S::Running,
         {}},
        {"stop answered no",
         [&](RunController& c) {
             ASSERT_TRUE(c.Stop());
             ASSERT_TRUE(DriveTo(S::StopQuestion));
             ASSERT_TRUE(c.AnswerStop(false));
             EXPECT_TRUE(engine_.Running());
         },
         S::Running,
         {}},
        {"stop answered yes",
         [&](RunController& c) {
             ASSERT_TRUE(c.Stop());
             // The question is open only when the thread stands at its gate. Until then the state
             // is StopPending, so the answer has to wait for this move.
             ASSERT_TRUE(DriveTo(S::StopQuestion));
             ASSERT_TRUE(c.AnswerStop(true));
         },
         S::Closed, RunOutcome::StoppedByUser},
        {"interrupt while running",
         [&](RunController& c) { ASSERT_TRUE(c.Interrupt(InterruptCause::Signal)); }, S::Closed,
         RunOutcome::Interrupted},
        {"interrupt while pausing",
         [&](RunController& c) {
             ASSERT_TRUE(engine_.Hang());
             ASSERT_TRUE(c.Pause());
             ASSERT_TRUE(c.Interrupt(InterruptCause::WindowClosed));
             // An interruption moves the state at once, but the run cannot close while the thread
             // is at work. Lifting the hang afterwards lets the thread reach its gate and the
             // loop's DriveTo reach Closed.
             EXPECT_EQ(c.State(), S::Closing) << "the thread has not reached its gate yet";
             engine_.hang = false;
         },
         S::Closed, RunOutcome::Interrupted},
        {"interrupt while paused",
         [&](RunController& c) {
             ASSERT_TRUE(c.Pause());
             ASSERT_TRUE(DriveTo(S::Paused));
             ASSERT_TRUE(c.Interrupt(InterruptCause::WindowClosed));
         },
         S::Closed, RunOutcome::Interrupted},
        {"interrupt while the stop waits for the thread",
         [&](RunController& c) {
             ASSERT_TRUE(engine_.Hang());
             ASSERT_TRUE(c.Stop());
             EXPECT_EQ(c.State(), S::StopPending);
             ASSERT_TRUE(c.Interrupt(InterruptCause::Signal));
             engine_.hang = false;
         },
         S::Closed, RunOutcome::Interrupted},
        {"interrupt while the stop question is open",
         [&](RunController& c) {
             ASSERT_TRUE(c.Stop());
             ASSERT_TRUE(DriveTo(S::StopQuestion));
             ASSERT_TRUE(c.Interrupt(InterruptCause::Signal));
             EXPECT_FALSE(c.AnswerStop(true)) << "the question no longer counts";
         },
         S::Closed, RunOutcome::Interrupted},
        {"the thread finishes", [&](RunController&) { engine_.finish = true; }, S::Closed,
         RunOutcome::Completed},
        {"the thread finishes before the pause reaches it",
         [&](RunController& c) {
             ASSERT_TRUE(engine_.Hang());
             ASSERT_TRUE(c.Pause());
             // Set before the hang is lifted, so the thread finds the end waiting when it is let
             // go. The other way round it could stand at the gate first and the case would end in
             // Paused.
             engine_.finish = true;
             engine_.hang = false;
         },
         S::Closed, RunOutcome::Completed},
        {"the thread finishes before the stop question is asked",
         [&](RunController& c) {
             // A stop that was asked for but never answered does not count as one: the work was
             // done before the question could come up, so the outcome is Completed and not
             // StoppedByUser.
             ASSERT_TRUE(engine_.Hang());
             ASSERT_TRUE(c.Stop());
             engine_.finish = true;
             engine_.hang = false;
         },
         S::Closed, RunOutcome::Completed},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // The cases share one fake engine, and the case before has left `finish` set. Uncleared,
        // the new thread would end before `drive` could do anything with it.
        engine_.finish = false;
        engine_.hang = false;
        RunController& c = Started(engine_.Work());
        ASSERT_EQ(c.State(), S::Running);
        ASSERT_TRUE(engine_.Running());
        k.drive(c);
        if (k.end == S::Closed) {
            ASSERT_TRUE(DriveTo(S::Closed)) << RunStateName(c.State());
            EXPECT_EQ(c.Outcome(), k.outcome);
            EXPECT_FALSE(c.CopyThreadStuck());
        } else {
            EXPECT_EQ(c.State(), k.end);
        }
        ExpectOnlyAllowedMoves();
        // Cases that end in Running still have a thread at work, which must be allowed to finish
        // before its controller is destroyed.
        engine_.finish = true;
        controller_.reset();
    }
}

TEST_F(RunControllerTest, MovesThatDoNotFitTheStateChangeNothing) {
    WriteScript(Job("src", "dst"));
    RunController& c = Make(engine_.Work());
    EXPECT_FALSE(c.Start(*observer_)) << "nothing was prepared";
    // A run that was never started has nothing to pause or interrupt. The refused calls must leave
    // it in Created, so that Prepare and Start still work afterwards.
    EXPECT_FALSE(c.Pause());
    EXPECT_FALSE(c.Interrupt(InterruptCause::Signal));
    EXPECT_EQ(c.State(), RunState::Created);
    ASSERT_TRUE(c.Prepare());
    ASSERT_TRUE(c.Start(*observer_));
    EXPECT_FALSE(c.Start(*observer_));
    EXPECT_FALSE(c.Resume());
    EXPECT_FALSE(c.AnswerStop(true));
    ASSERT_TRUE(c.Pause());
    ASSERT_TRUE(DriveTo(RunState::Paused));
    EXPECT_FALSE(c.Stop()) << "Stop is disabled while paused";
    EXPECT_FALSE(c.Pause());
    EXPECT_EQ(c.State(), RunState::Paused);
    ASSERT_TRUE(c.Interrupt(InterruptCause::WindowClosed));
    ASSERT_TRUE(DriveTo(RunState::Closed));
    // Closed and Refused are final. The table itself is asked here, and the calls below show that
    // the methods keep to it on a run that is really closed.
    for (RunState to : {RunState::Running, RunState::Closing, RunState::Created}) {
        EXPECT_FALSE(RunController::MoveAllowed(RunState::Closed, to));
        EXPECT_FALSE(RunController::MoveAllowed(RunState::Refused, to));
    }
    EXPECT_FALSE(c.Interrupt(InterruptCause::Signal));
    EXPECT_FALSE(c.Resume());
    EXPECT_FALSE(c.ThreadFinished());
    EXPECT_EQ(c.State(), RunState::Closed);
    EXPECT_TRUE(engine_.unwound) << "a standing thread is stopped, never resumed";
    ExpectOnlyAllowedMoves();
}

TEST_F(RunControllerTest, PrepareRefusesWithoutStartingOrWritingAnything) {
    // `flagKept` tells whether the error flag is there after Prepare. False covers two situations:
    // none was put there, or Prepare took it away, as in "flag without stop", where an old flag
    // does not hold up the run and is cleared.
    struct Case {
        const char* name;
        std::string script;  // empty: no script file
        bool flagPresent;
        std::string settings;
        PrepareResult::Kind kind;
        const char* warning;
        bool flagKept;
    };
    const std::string job = Job("src", "dst");
    const std::vector<Case> cases = {
        {"no usable job", "just text\r\n", false, "", PrepareResult::Kind::NoUsableJob, "WARNING_5",
         false},
        // The script is read before the flags are looked at.
        {"no job and a flag", "/S:" + (dir_ / "src") + "\r\n", true, "BACKUP_FLAG_STOP=TRUE\r\n",
         PrepareResult::Kind::NoUsableJob, "WARNING_5", true},
        {"flag stop", job, true, "BACKUP_FLAG_STOP=TRUE\r\n", PrepareResult::Kind::FlagStop,
         "WARNING_3", true},
        {"flag without stop", job, true, "", PrepareResult::Kind::Ready, nullptr, false},
        {"script gone", "", false, "", PrepareResult::Kind::ScriptCannotOpen, "WARNING_4", false},
        // Zero-filled blocks after a crash: not one line of it is trusted.
        {"damaged script", job + std::string(512, '\0') + job, false, "",
         PrepareResult::Kind::ScriptDamaged, "WARNING_6", false},
        {"damaged script and a flag", job + std::string(1, '\0'), true, "BACKUP_FLAG_STOP=TRUE\r\n",
         PrepareResult::Kind::ScriptDamaged, "WARNING_6", true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        WriteLanguage(k.settings);
        fs::remove_all(dir_ / "flags");
        if (k.flagPresent) WriteFile(Flag(kFlagErrorFile), "");
        // An empty `script` thus leaves no file at all, which gives the ScriptCannotOpen case.
        // Removing a file that is not there is no error for fs::remove.
        fs::remove(dir_ / "daily.script");
        if (!k.script.empty()) WriteScript(k.script);
        RunController& c = Make(engine_.Work());
        PrepareResult result = c.Prepare();
        EXPECT_EQ(result.kind, k.kind);
        if (k.warning != nullptr) {
            EXPECT_EQ(result.message, LangText("MAIN_FORM", k.warning));
            EXPECT_EQ(c.State(), RunState::Refused);
            EXPECT_EQ(c.Result(), ExitStatus::Refused);
            EXPECT_FALSE(c.Start(*observer_));
        } else {
            EXPECT_EQ(c.State(), RunState::Prepared);
        }
        EXPECT_FALSE(c.PowerOffAllowed());
        // The engine is shared by all the cases, so the zero holds for those before as well: no
        // Prepare, refused or not, has set the copy thread to work.
        EXPECT_EQ(engine_.blocks, 0);
        EXPECT_EQ(test::Exists(Flag(kFlagErrorFile)), k.flagKept);
        controller_.reset();
        // Looked at after the controller is gone, so that closing down a run that never started is
        // shown to write no totals and no ok flag either.
        EXPECT_FALSE(test::Exists(Totals()));
        EXPECT_FALSE(test::Exists(Flag(kFlagOk)));
    }
}

TEST_F(RunControllerTest, ACopyBufferThatCannotBeHadRefusesTheRun) {
    WriteScript(Job("src", "dst"));
    // Must be set before Make, which builds the run state from these parameters. The refusal comes
    // from Prepare, before any thread exists, and its message names the /MEM: switch so that the
    // user knows what to change.
    params_.BufferSize = 0;
    RunController& c = Make(engine_.Work());
    PrepareResult result = c.Prepare();
    EXPECT_EQ(result.kind, PrepareResult::Kind::NoCopyBuffer);
    EXPECT_NE(result.message.find("/MEM:"), std::string::npos);
    EXPECT_EQ(c.Result(), ExitStatus::Refused);
}

// ---- How a run ends, on real trees ----------------------------------------

// The exit status table of the README and the power-off rule: only a run
// that ended by itself powers off, with or without errors.
TEST_F(RunControllerTest, ExitStatusFlagsAndPowerOffByHowTheRunEnded) {
    WriteLanguage("BACKUP_FLAG_CREATE_ALL=TRUE\r\n");
    WriteFile(dir_ / "src/a.txt", "aaa");
    WriteFile(dir_ / "src/sub/b.txt", "bb");
    WriteFile(dir_ / "same/c.txt", "c");
    enum class End { Itself, StopYes, Interrupt };
    struct Case {
        const char* name;
        std::string script;
        End end;
        ExitStatus status;
        bool powerOff;
        const char* flag;
        const char* logEnd;  // nullptr: no end lines
    };
    const std::vector<Case> cases = {
        {"ended by itself", Job("src", "dst", "pc.log"), End::Itself, ExitStatus::Success, true,
         kFlagOk, "LOG_MSG_3_A"},
        // A folder copied onto itself is refused with an error.
        {"ended by itself with errors", Job("same", "same", "pc.log"), End::Itself,
         ExitStatus::RunWithErrors, true, kFlagErrorFile, "LOG_MSG_3_C"},
        {"stopped by the user", Job("src", "dst", "pc.log"), End::StopYes, ExitStatus::Stopped,
         false, kFlagErrorUser, "LOG_MSG_3_B"},
        {"interrupted", Job("src", "dst", "pc.log"), End::Interrupt, ExitStatus::Stopped, false,
         kFlagErrorUser, nullptr},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // The copy and the log are removed so that each case starts afresh, but the flags folder
        // is left. The first case leaves the ok flag and the second expects the error flag alone,
        // so a run must also clear what an earlier one left.
        fs::remove_all(dir_ / "dst");
        fs::remove(dir_ / "pc.log");
        WriteScript(k.script);
        RunController& c = Make();
        ASSERT_TRUE(c.Prepare());
        // Held in the copy phase, after the log's header.
        PassLatch latch;
        if (k.end != End::Itself) {
            latch.Arm(c.Gate(), *run_, 1, [](const BackupRunState& run) { return run.Phase == 2; });
        }
        c.Start(*observer_);
        if (k.end != End::Itself) {
            ASSERT_TRUE(latch.WaitReached());
            if (k.end == End::StopYes) {
                // Asked while the thread is still held, and released only then. On a tree of two
                // small files a released thread could finish before the request arrived, and the
                // run would count as ended by itself.
                c.Stop();
                latch.Release();
                ASSERT_TRUE(DriveTo(RunState::StopQuestion));
                c.AnswerStop(true);
            } else {
                c.Interrupt(InterruptCause::Signal);
                latch.Release();
            }
        }
        ASSERT_TRUE(DriveTo(RunState::Closed));
        EXPECT_EQ(c.Result(), k.status);
        EXPECT_EQ(c.PowerOffAllowed(), k.powerOff);
        // Just one of the three flags may be there. A stop by the user and an interruption share
        // kFlagErrorUser and the same exit status. They differ in the log, where only the answered
        // stop writes end lines.
        for (const char* flag : {kFlagOk, kFlagErrorFile, kFlagErrorUser}) {
            EXPECT_EQ(test::Exists(Flag(flag)), std::string(flag) == k.flag) << flag;
        }
        std::string log = Log("pc.log");
        if (k.logEnd != nullptr) {
            EXPECT_TRUE(log.ends_with(EndLines(k.logEnd, static_cast<int>(c.Errors().size()))))
                << log;
            EXPECT_EQ(Count(log, "Errors:"), 1u) << log;
        } else {
            EXPECT_EQ(log.find("Errors:"), std::string::npos) << log;
        }
        // The ending is also left in the parameters, and the three marks exclude each other: an
        // interrupted run is neither stopped by the user nor finished.
        EXPECT_EQ(params_.UserStopped, k.end == End::StopYes);
        EXPECT_EQ(params_.Interrupted, k.end == End::Interrupt);
        EXPECT_EQ(params_.Finished, k.end == End::Itself);
        ExpectOnlyAllowedMoves();
    }
}

TEST_F(RunControllerTest, TheCloseCountsAndLogsWhatWasCopiedBeforeAnInterruption) {
    // Figures from earlier runs: 10 in the first line and 4 files in the second. The five files of
    // 5 bytes are too small to move the first figure, so a run that copied 3 of them must leave 10
    // and 7.
    WriteFile(Totals(), "10\r\n4\r\n");
    for (int i = 0; i < 5; ++i) WriteFile(dir_ / ("src/f" + std::to_string(i)), "12345");
    // The script's last line has no /L:, so AnyLog is clear: the pending
    // entries of the logging job are flushed all the same.
    WriteScript(Job("src", "dst", "pc.log") + "/S:" + (dir_ / "src2") + " /D:" + (dir_ / "dst2") +
                " /L: \r\n");
    RunController& c = Make();
    ASSERT_TRUE(c.Prepare());
    // Guards the set-up: were AnyLog set here, the test would pass without showing that the
    // entries of the first job's log are flushed.
    ASSERT_FALSE(run_->Settings.AnyLog);
    PassLatch latch;
    // Some files into the copy phase.
    latch.Arm(c.Gate(), *run_, 6, [](const BackupRunState& run) { return run.Phase == 2; });
    c.Start(*observer_);
    ASSERT_TRUE(latch.WaitReached());
    c.Interrupt(InterruptCause::WindowClosed);
    latch.Release();
    ASSERT_TRUE(DriveTo(RunState::Closed));

    EXPECT_EQ(c.Outcome(), RunOutcome::Interrupted);
    // Both limits matter. With no file copied there would be nothing to count or log, and with all
    // five copied the interruption would not have cut the job short.
    ASSERT_GE(run_->CopiedFiles, 1u);
    ASSERT_LT(run_->CopiedFiles, 5u);
    EXPECT_EQ(ReadFile(Totals()), "10\r\n" + std::to_string(4 + run_->CopiedFiles) + "\r\n");
    std::string log = Log("pc.log");
    EXPECT_EQ(Count(log, LangText("LOGING", "LOG_VALUE_4_A")), run_->CopiedFiles) << log;
    EXPECT_EQ(log.find("Errors:"), std::string::npos) << log;
    EXPECT_FALSE(c.ErrorListWanted());
}

// ---- The two faults of the old window-driven close -------------------

// An interruption that arrives after the copy thread passed its last safe
// point of a job does not reach that job: it ends as it would have anyway.
TEST_F(RunControllerTest, AnInterruptAfterTheLastGateOfAJobLetsThatJobEnd) {
    WriteFile(dir_ / "src/a.txt", "aaa");
    WriteFile(dir_ / "src/sub/b.txt", "bb");
    WriteFile(dir_ / "src2/c.txt", "c");
    struct Case {
        const char* name;
        std::string script;
        int job;  // the job after whose last gate the interruption comes; 0: the last job
        RunOutcome outcome;
        ExitStatus status;
        bool powerOff;
        const char* firstLogEnd;  // the end lines of job 1's log; nullptr: none
        const char* secondLog;    // the log of job 2, when it has its own
    };
    const std::vector<Case> cases = {
        {"the last job of the run", Job("src", "dst", "a.log"), 0, RunOutcome::Completed,
         ExitStatus::Success, true, "LOG_MSG_3_A", nullptr},
        {"job 1 of 2, separate logs", Job("src", "dst", "a.log") + Job("src2", "dst2", "b.log"), 1,
         RunOutcome::Interrupted, ExitStatus::Stopped, false, "LOG_MSG_3_A", "b.log"},
        // The group of jobs sharing the log is not ended by an interruption.
        {"job 1 of 2, one log", Job("src", "dst", "a.log") + Job("src2", "dst2", "a.log"), 1,
         RunOutcome::Interrupted, ExitStatus::Stopped, false, nullptr, nullptr},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        WriteScript(k.script);
        // Left empty for job 0, so that all passes of the run count and the last of them is the
        // last of the last job. For job 1 only passes made during that job count.
        std::function<bool(const BackupRunState&)> counts;
        if (k.job != 0)
            counts = [job = k.job](const BackupRunState& run) { return InJob(run, job); };
        const std::vector<std::string> made = {"dst", "dst2", "a.log", "b.log"};
        // A trial run finds the number of the last gate, so the test need not know how many gates
        // the engine has. The real run below is held at just that pass, with no gate left before
        // the job's end.
        int last = CountPasses(counts, made);
        ASSERT_GT(last, 2);

        RunController& c = Make();
        ASSERT_TRUE(c.Prepare());
        PassLatch latch;
        latch.Arm(c.Gate(), *run_, last, counts);
        c.Start(*observer_);
        ASSERT_TRUE(latch.WaitReached());
        // The interruption is accepted in all three cases, yet the first still ends as Completed:
        // the thread meets no further gate and finishes its work. With a second job to come, the
        // gate that begins it stops the run.
        ASSERT_TRUE(c.Interrupt(InterruptCause::Signal));
        latch.Release();
        ASSERT_TRUE(DriveTo(RunState::Closed));

        EXPECT_EQ(c.Outcome(), k.outcome);
        EXPECT_EQ(c.Result(), k.status);
        EXPECT_EQ(c.PowerOffAllowed(), k.powerOff);
        EXPECT_EQ(test::Exists(Flag(kFlagOk)), k.outcome == RunOutcome::Completed);
        std::string first = Log("a.log");
        EXPECT_NE(first.find(" - " + LangText("LOGING", "LOG_MSG_2") + " 1/"), std::string::npos)
            << first;
        // With separate logs, job 1 is complete and its log gets its end lines with 0 errors. With
        // a shared log the group still lacks job 2, so the log stops without them.
        if (k.firstLogEnd != nullptr) {
            EXPECT_TRUE(first.ends_with(EndLines(k.firstLogEnd, 0))) << first;
            EXPECT_EQ(Count(first, "Errors:"), 1u) << first;
        } else {
            EXPECT_EQ(Count(first, "Errors:"), 0u) << first;
        }
        EXPECT_EQ(first.find(LangText("LOGING", "LOG_MSG_3_B")), std::string::npos) << first;
        EXPECT_EQ(first.find(" - " + LangText("LOGING", "LOG_MSG_2") + " 2/2"), std::string::npos)
            << "job 2 never began: " << first;
        if (k.secondLog != nullptr) {
            EXPECT_FALSE(test::Exists(dir_ / k.secondLog));
        }
        EXPECT_FALSE(test::Exists(dir_ / "dst2"));
        for (const std::string& path : made) fs::remove_all(dir_ / path);
    }
}

// A Stop while the source is being measured, before the job's log has its
// header: no end lines without a header. In a group that job 1 began, the
// Stop ends the group.
TEST_F(RunControllerTest, AStopWhileMeasuringEndsOnlyALogThatWasBegun) {
    WriteFile(dir_ / "src/a.txt", "aaa");
    WriteFile(dir_ / "src2/x/c.txt", "c");
    WriteFile(dir_ / "src2/d.txt", "d");
    struct Case {
        const char* name;
        std::string script;
        int job;               // stopped in this job
        int phase;             // at a gate in this phase
        int nth;               // the nth gate of that job in that phase
        std::string expected;  // job 1's log, or "<no file>"
    };
    // Phase 1 is the measuring and phase 2 the copy. "ends" is only a mark for a log that must
    // close with the Stop's end lines; the text itself is checked piece by piece below.
    const std::vector<Case> cases = {
        {"one job", Job("src", "dst", "a.log"), 1, 1, 1, "<no file>"},
        {"job 2 of 2 sharing job 1's log",
         Job("src", "dst", "a.log") + Job("src2", "dst2", "a.log"), 2, 1, 1, "ends"},
        {"job 2 of 3 in its copy, all sharing one log",
         Job("src", "dst", "a.log") + Job("src2", "dst2", "a.log") + Job("src", "dst3", "a.log"), 2,
         2, 2, "ends"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        WriteScript(k.script);
        RunController& c = Make();
        ASSERT_TRUE(c.Prepare());
        PassLatch latch;
        // The gate that begins a job still sees the phase of the job before.
        latch.Arm(c.Gate(), *run_, k.nth, [&k](const BackupRunState& run) {
            return run.CurrentJob == k.job && run.Phase == k.phase;
        });
        c.Start(*observer_);
        ASSERT_TRUE(latch.WaitReached());
        ASSERT_TRUE(c.Stop());
        latch.Release();
        ASSERT_TRUE(DriveTo(RunState::StopQuestion));
        // The question came up in the phase the test aimed at, so the Stop was met there and not
        // in a later phase.
        EXPECT_EQ(run_->Phase, k.phase);
        ASSERT_TRUE(c.AnswerStop(true));
        ASSERT_TRUE(DriveTo(RunState::Closed));
        EXPECT_EQ(c.Result(), ExitStatus::Stopped);

        std::string log = Log("a.log");
        if (k.expected == "<no file>") {
            EXPECT_EQ(log, k.expected);
        } else {
            EXPECT_TRUE(log.starts_with(" \r\n")) << log;
            EXPECT_TRUE(log.ends_with(EndLines("LOG_MSG_3_B", 0))) << log;
            // Job 1 of a shared log writes no end lines of its own, so the only ones are those of
            // the Stop. A second set would mean that the group was ended twice.
            EXPECT_EQ(Count(log, "Errors:"), 1u) << log;
            EXPECT_EQ(Count(log, " - " + LangText("LOGING", "LOG_MSG_2") + " 1/"), 1u) << log;
            EXPECT_EQ(log.find(" - " + LangText("LOGING", "LOG_MSG_2") + " 3/"), std::string::npos)
                << log;
        }
        EXPECT_FALSE(test::Exists(dir_ / "dst3"));
        for (const char* path : {"dst", "dst2", "dst3", "a.log"}) fs::remove_all(dir_ / path);
    }
}

// A large deletion stands at the gate between its entries: a Stop acts
// there at once, and what is left of the tree stays, without an error.
TEST_F(RunControllerTest, AStopActsInsideALargeDeletion) {
    WriteFile(dir_ / "src/keep.txt", "k");
    for (int i = 0; i < 200; ++i) WriteFile(dir_ / ("dst/old/f" + std::to_string(i)), "x");
    // Phase 3, the deletion, needs /SYNC. The source has no folder "old", so the whole folder with
    // its 200 files is due to go.
    WriteScript("/S:" + (dir_ / "src") + " /D:" + (dir_ / "dst") + " /SYNC /L:" + (dir_ / "a.log") +
                "\r\n");
    RunController& c = Make();
    ASSERT_TRUE(c.Prepare());
    PassLatch latch;
    // The synchronise walk's own gates are few; the tenth is inside old/.
    latch.Arm(c.Gate(), *run_, 10, [](const BackupRunState& run) { return run.Phase == 3; });
    c.Start(*observer_);
    ASSERT_TRUE(latch.WaitReached());
    ASSERT_TRUE(c.Stop());
    latch.Release();
    ASSERT_TRUE(DriveTo(RunState::StopQuestion));
    size_t left = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir_ / "dst/old")) ++left;
    // The thread was held at the tenth pass, when only a few of the 200 files can be gone. The
    // wide limit leaves room for gates outside the folder, while a deletion that ran on after the
    // Stop would leave far fewer.
    EXPECT_GT(left, 100u) << "the deletion stood where it was";
    ASSERT_TRUE(c.AnswerStop(true));
    ASSERT_TRUE(DriveTo(RunState::Closed));
    // gtest evaluates the streamed message only when the check fails, so front() is not reached on
    // an empty list.
    EXPECT_TRUE(c.Errors().empty()) << c.Errors().front().Message;
    EXPECT_TRUE(test::Exists(dir_ / "dst/old"));
    EXPECT_TRUE(Log("a.log").ends_with(EndLines("LOG_MSG_3_B", 0))) << Log("a.log");
}

// ---- Bounds and the unattended run -------------------------------------

TEST_F(RunControllerTest, AThreadThatNeverReachesItsGateEndsTheRunAfterTheBound) {
    WriteLanguage("BACKUP_FLAG_CREATE_ALL=TRUE\r\n");
    WriteScript(Job("src", "dst"));
    RunOptions options = Unattended();
    // Far below the 20 s of DriveTo, so the run closes by this bound and not by the test giving
    // up. The hung thread never gets to a gate, and the state goes from the pending stop to Closed
    // without a question.
    options.haltBound = 50ms;
    RunController& c = Started(engine_.Work(), options);
    ASSERT_TRUE(engine_.Hang());
    // The Stop question would be asked with the thread still at work.
    ASSERT_TRUE(c.Stop());
    ASSERT_TRUE(DriveTo(RunState::Closed));
    EXPECT_TRUE(c.CopyThreadStuck());
    // Nobody answered a question, but the run was cut short and counts as stopped, with the user
    // flag and no power-off. The thread may still be writing, which is why the totals are left
    // out.
    EXPECT_EQ(c.Result(), ExitStatus::Stopped);
    EXPECT_FALSE(c.PowerOffAllowed());
    EXPECT_FALSE(c.ErrorListWanted());
    EXPECT_FALSE(test::Exists(Totals())) << "the counters may still change: not read";
    EXPECT_TRUE(test::Exists(Flag(kFlagErrorUser)));
    EXPECT_FALSE(test::Exists(Flag(kFlagOk)));
    ExpectOnlyAllowedMoves();
    engine_.hang = false;  // so the test can end the thread
}

// Another run (here: of computer PC99) holds the totals lock while this one
// closes. The wait is bounded, and a termination signal ends it at once.
TEST_F(RunControllerTest, TheTotalsLockOfAnotherRunIsWaitedForWithinBounds) {
    WriteLanguage("BACKUP_FLAG_CREATE_ALL=TRUE\r\n");
    WriteScript(Job("src", "dst"));
    enum class Signal { None, DuringTheCopy, DuringTheWait };
    struct Case {
        const char* name;
        int releaseAfterMs;  // the other run lets the lock go; -1: never
        std::chrono::milliseconds lockWait;
        Signal signal;
        bool counted;
        ExitStatus status;
        const char* error;  // the error list's one entry, if any
    };
    const std::vector<Case> cases = {
        {"let go in time", 300, 20s, Signal::None, true, ExitStatus::Success, nullptr},
        {"held all along", -1, 300ms, Signal::None, false, ExitStatus::RunWithErrors,
         "ERROR_COUNTER_LOCK"},
        // Nobody waits 30 s for the end of a session.
        {"signal during the wait", -1, 60s, Signal::DuringTheWait, false, ExitStatus::Stopped,
         nullptr},
        // The run ends by the signal already; a lock held for a moment is still
        // waited for, so the copied files are counted.
        {"signal during the copy, held a moment", 300, 60s, Signal::DuringTheCopy, true,
         ExitStatus::Stopped, nullptr},
        {"signal during the copy, held on", -1, 60s, Signal::DuringTheCopy, false,
         ExitStatus::Stopped, "ERROR_COUNTER_LOCK"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        WriteFile(Totals(), "10\r\n4\r\n");
        fs::remove_all(dir_ / "flags");
        // The options hold a pointer to this flag, which lives for one round of the loop. The
        // controller is therefore reset at the end of the round, before the flag goes.
        std::atomic<bool> terminationRequested{false};
        RunOptions options = Unattended();
        options.totalsLockWait = k.lockWait;
        options.terminationRequested = &terminationRequested;

        ShareLock other;
        ShareLockOptions otherOptions;
        otherOptions.ComputerName = "PC99";
        // Taken before the run starts, so the run is certain to find the lock held when it closes.
        // The name PC99 differs from the PC07 that Make gives to the run itself.
        ASSERT_EQ(other.Acquire(ShareLock::LockPathFor(Totals()), otherOptions),
                  ShareLockResult::Acquired);

        engine_.finish = false;
        RunController& c = Started(engine_.Work(), options);
        ASSERT_TRUE(engine_.Running());
        if (k.signal == Signal::DuringTheCopy) {
            // A signal reaches the run in two ways: this flag, which the wait for the lock looks
            // at, and the interruption, which ends the copy. When the signal comes during the
            // wait, the helper sets the flag alone.
            terminationRequested = true;
            c.Interrupt(InterruptCause::Signal);
        } else {
            engine_.finish = true;
        }
        // A second thread is needed because this one is busy in DriveTo, where the run closes and
        // waits for the lock. In "signal during the wait" the flag is raised after 300 ms, and the
        // run must not sit out its 60 s.
        std::thread helper([&] {
            if (k.signal == Signal::DuringTheWait) {
                std::this_thread::sleep_for(300ms);
                terminationRequested = true;
            }
            if (k.releaseAfterMs >= 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(k.releaseAfterMs));
                other.Release();
            }
        });
        // The wait ends well within the 20 s DriveTo allows.
        bool closed = DriveTo(RunState::Closed);
        // Joined before the assertion, which returns on failure: destroying a std::thread that was
        // not joined ends the whole process.
        helper.join();
        ASSERT_TRUE(closed);

        EXPECT_EQ(c.Result(), k.status);
        EXPECT_EQ(c.PowerOffAllowed(), k.status != ExitStatus::Stopped);
        EXPECT_EQ(params_.Interrupted, k.status == ExitStatus::Stopped);
        // The expected sum comes from the same function with the run's own counters, since the
        // fake engine's number of blocks differs from run to run. Where the lock was not had, the
        // file must still hold the old 10 and 4.
        halvora::Totals sum = AddRunToTotals({10, 4}, run_->CopiedBytes, run_->CopiedFiles);
        std::string expected =
            k.counted ? std::to_string(sum.Megabytes) + "\r\n" + std::to_string(sum.Files) + "\r\n"
                      : "10\r\n4\r\n";
        EXPECT_EQ(ReadFile(Totals()), expected);
        // A lock that could not be had is an error of its own, even in a run that a signal ended
        // during the copy. A signal that breaks off the wait itself adds no entry.
        if (k.error != nullptr) {
            ASSERT_EQ(c.Errors().size(), 1u);
            EXPECT_EQ(c.Errors()[0].Path, Totals());
            EXPECT_EQ(c.Errors()[0].Message, LangText("LOGING", k.error));
            if (k.status == ExitStatus::RunWithErrors) {
                EXPECT_TRUE(test::Exists(Flag(kFlagErrorFile)));
            }
        } else {
            EXPECT_TRUE(c.Errors().empty());
        }
        EXPECT_EQ(test::Exists(Flag(kFlagErrorUser)), k.status == ExitStatus::Stopped);
        if (k.signal != Signal::None) {
            EXPECT_FALSE(c.ErrorListWanted());
        }
        controller_.reset();
        // In the cases where the helper kept the lock, this is what lets it go. The lock file must
        // then be gone, so neither the other run nor this one leaves it behind on the share.
        other.Release();
        EXPECT_FALSE(test::Exists(ShareLock::LockPathFor(Totals())));
    }
}

// Every way the totals update fails is an error of its own: the run is never
// a clean one (status 1, the error flag, no ok flag), and its figures wait on
// this computer until a run can add them.
TEST_F(RunControllerTest, ARunWhoseFiguresAreNotAddedIsNeverACleanRun) {
    WriteLanguage("BACKUP_FLAG_CREATE_ALL=TRUE\r\n");
    WriteScript(Job("src", "dst"));
    struct Case {
        const char* name;
        std::string obstacle;  // a pipe put there
        const char* key;
    } cases[] = {
        {"the lock is no lock", ShareLock::LockPathFor(Totals()), "ERROR_COUNTER_LOCK_REFUSED"},
        {"the applied record is no file", Totals() + ".applied", "ERROR_COUNTER_READ"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        WriteFile(Totals(), "10\r\n4\r\n");
        fs::remove_all(dir_ / "flags");
        // mkfifo fails when the name is taken, and the round before may have left a file there.
        fs::remove(k.obstacle);
        ASSERT_EQ(::mkfifo(k.obstacle.c_str(), 0644), 0);
        RunOptions options = Unattended();
        // Both runs of a round are given this folder. The first leaves its figures there when the
        // totals cannot be updated, and the second finds them.
        options.pendingFolder = dir_ / "state";
        // A run that copied a few files before it ends.
        engine_.finish = false;
        // The count goes on from run to run. Not set back, it would satisfy the wait for 25 blocks
        // at once, and the run could end with nothing copied.
        engine_.blocks = 0;
        RunController& failed = Started(engine_.Work(), options);
        ASSERT_TRUE(test::WaitUntil([&] { return engine_.blocks >= 25; }));
        engine_.finish = true;
        ASSERT_TRUE(DriveTo(RunState::Closed));
        // Worked out now, because the next Make replaces the run state and its counters. This is
        // the sum the totals should have reached, and the next run's figures are added to it
        // below.
        const halvora::Totals first = AddRunToTotals({10, 4}, run_->CopiedBytes, run_->CopiedFiles);
        ASSERT_GT(first.Files, 4) << "the run must have figures to lose";
        EXPECT_EQ(failed.Result(), ExitStatus::RunWithErrors);
        ASSERT_EQ(failed.Errors().size(), 1u);
        EXPECT_EQ(failed.Errors()[0].Message, LangText("LOGING", k.key));
        EXPECT_EQ(failed.Errors()[0].Path, Totals());
        EXPECT_TRUE(test::Exists(Flag(kFlagErrorFile)));
        EXPECT_FALSE(test::Exists(Flag(kFlagOk)));
        EXPECT_EQ(ReadFile(Totals()), "10\r\n4\r\n");
        controller_.reset();

        // Once the way is free, the next run adds its own figures and the kept ones.
        ::unlink(k.obstacle.c_str());
        engine_.finish = false;
        engine_.blocks = 0;
        RunController& next = Started(engine_.Work(), options);
        ASSERT_TRUE(test::WaitUntil([&] { return engine_.blocks >= 25; }));
        engine_.finish = true;
        ASSERT_TRUE(DriveTo(RunState::Closed));
        EXPECT_EQ(next.Result(), ExitStatus::Success);
        EXPECT_TRUE(test::Exists(Flag(kFlagOk)));
        // Checks that nothing is lost or added twice. With 4 files at the start, 3 from the failed
        // run and 2 from this one, the file must say 9, not 6.
        const halvora::Totals both = AddRunToTotals(first, run_->CopiedBytes, run_->CopiedFiles);
        EXPECT_EQ(ReadFile(Totals()), FormatTotals(both));
        controller_.reset();
        std::vector<PendingCount> left;
        ASSERT_TRUE(PendingCounts(dir_ / "state").For(Totals(), left));
        // Figures that stayed here after being added would be counted again by the run after this
        // one.
        EXPECT_TRUE(left.empty());
    }
}

TEST_F(RunControllerTest, ATotalsPathThatIsNoRegularFileIsLeftAloneAndReported) {
    WriteScript(Job("src", "dst"));
    // A folder stands where the totals file should be. Besides the error, the checks want it kept
    // and still empty, so the run may neither replace it nor put a file of its own inside.
    fs::create_directories(Totals());
    engine_.finish = true;
    RunController& c = Started(engine_.Work());
    ASSERT_TRUE(DriveTo(RunState::Closed));
    EXPECT_EQ(c.Result(), ExitStatus::RunWithErrors);
    ASSERT_EQ(c.Errors().size(), 1u);
    EXPECT_EQ(c.Errors()[0].Message, LangText("LOGING", "ERROR_COUNTER_FILE"));
    EXPECT_TRUE(fs::is_directory(Totals()));
    EXPECT_TRUE(fs::is_empty(Totals()));
}

TEST_F(RunControllerTest, TheFinalPauseIsKeptOnlyWhereSomebodyWatches) {
    WriteScript(Job("src", "dst"));
    struct Case {
        bool onScreen;
        bool nonInteractive;
        long long pauseMs;
    };
    for (const Case& k : {Case{true, false, 200}, Case{false, false, 0}, Case{true, true, 0},
                          Case{false, true, 0}}) {
        SCOPED_TRACE(std::to_string(k.onScreen) + std::to_string(k.nonInteractive));
        // -1 stands for "not told yet", as 0 is one of the values expected. Without this the
        // number from the case before would end the wait at once.
        engine_.finalPauseMs = -1;
        RunOptions options;
        options.onScreen = k.onScreen;
        options.nonInteractive = k.nonInteractive;
        Started(engine_.Work(), options);
        ASSERT_TRUE(test::WaitUntil([&] { return engine_.finalPauseMs >= 0; }));
        EXPECT_EQ(engine_.finalPauseMs, k.pauseMs);
        controller_.reset();
    }
}

TEST_F(RunControllerTest, TheErrorListIsWantedWhereSomebodyCanCloseIt) {
    WriteScript(Job("src", "dst"));
    // One error at the end of the copy, so that there is a list to show and only the options, the
    // countdown and the signal decide whether it is wanted.
    engine_.errorsAtEnd = {{"/src/a.doc", "/dst/a.doc", "<E2>"}};
    struct Case {
        const char* name;
        bool onScreen;
        bool nonInteractive;
        const char* countdown;
        bool signal;  // a signal arrives while the run closes
        bool wanted;
    };
    // The list is wanted when somebody is there to close it or when a countdown will. On a screen
    // with nobody attending, "0" would leave it open for good, while "30" closes it. A signal
    // overrules both.
    const std::vector<Case> cases = {
        {"attended", true, false, "0", false, true},
        {"unattended, no countdown", true, true, "0", false, false},
        {"unattended with a countdown", true, true, "30", false, true},
        {"no screen, no countdown", false, false, "0", false, false},
        {"no screen with a countdown", false, false, "30", false, true},
        {"after a signal", true, false, "30", true, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        WriteLanguage(std::string("CLOSE_ERRORS_DIALOG=") + k.countdown + "\r\n");
        RunOptions options = Unattended();
        options.onScreen = k.onScreen;
        options.nonInteractive = k.nonInteractive;
        engine_.finish = false;
        RunController& c = Started(engine_.Work(), options);
        ASSERT_TRUE(engine_.Running());
        engine_.finish = true;
        ASSERT_TRUE(DriveTo(RunState::Closed));
        // Sent when the run is already Closed, where an interruption no longer moves the state. It
        // still turns the error list away, while the result stays RunWithErrors and the one error
        // stays on record.
        if (k.signal) c.Interrupt(InterruptCause::Signal);
        EXPECT_EQ(c.Result(), ExitStatus::RunWithErrors);
        EXPECT_EQ(c.ErrorListWanted(), k.wanted);
        ASSERT_EQ(c.Errors().size(), 1u);
        // The next round loads the language file again with another countdown, so this run's
        // controller is taken down first.
        controller_.reset();
    }
}

}  // namespace
}  // namespace halvora
