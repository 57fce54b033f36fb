// The backup window as the view of its run, driven under the offscreen
// platform with a small fake copy engine: what it shows, what it enables, and
// that it hands clicks, ticks and closes to the run controller. How runs end
// is the controller's and is tested there.

#include "runtime/gui/backup_form.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QIcon>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <thread>

#include "common/core/language.h"
#include "common/gui/message_box.h"
#include "resources/pictures.h"
#include "tests/common/picture_buttons.h"
#include "tests/runtime/launched_window.h"
#include "tests/runtime/run_test_fakes.h"
#include "tests/runtime/window_test_support.h"
#include "tests/support/temp_dir.h"

namespace halvora {
namespace {

using namespace std::chrono_literals;

using test::FakeEngine;
using test::FakePlatform;

class BackupFormTest : public ::testing::Test {
protected:
    void SetUp() override {
        MessageBoxes::ClearForTest();
        platform_.folder = dir_.path() + "/";
        WriteLanguage("");
        // Job 1 logs; job 2, the last line, has an empty /L:, so AnyLog is clear.
        test::WriteFile(ScriptPath(), "/S:" + (dir_ / "src") + " /D:" + (dir_ / "dst") +
                                          " /L:" + LogPath() + "\r\n/S:" + (dir_ / "src2") +
                                          " /D:" + (dir_ / "dst2") + " /A:FALSE /L: \r\n");
    }
    void TearDown() override {
        engine_.finish = true;
        engine_.hang = false;
        // The window before the run it shows.
        form_.reset();
        launch_.reset();
        FreeLanguage();
    }

    // The launch reads it again; the texts are also wanted before it.
    void WriteLanguage(const std::string& settings) {
        test::WriteFile(dir_ / "Language.ini",
                        test::DeliveredLanguageIniWith("BACKUP_COUNTER=" + TotalsPath() +
                                                       "\r\nBACKUP_FLAG_FILE=" + (dir_ / "flags") +
                                                       "\r\n" + settings));
        ASSERT_TRUE(LoadLanguage(dir_.path()));
    }
    std::string ScriptPath() const { return dir_ / "Daily.SCRIPT"; }
    std::string LogPath() const { return dir_ / "logs/pc07.log"; }
    std::string TotalsPath() const { return dir_ / "share/total.txt"; }
    std::string Flag(const char* name) const { return dir_ / ("flags/" + std::string(name)); }

    // As the program does it: the run is launched (prepared, and started
    // unless refused) before its window exists.
    RunController& Launch() {
        form_.reset();
        launch_ = test::LaunchForWindow(ScriptPath(), moreArgs_, platform_, clock_, engine_,
                                        dir_ / "pending");
        EXPECT_EQ(launch_->kind, RunLaunch::Kind::Backup);
        return *launch_->controller;
    }
    TBackupForm& Attach() {
        form_ = test::WindowOf(*launch_, platform_);
        return *form_;
    }
    TBackupForm& Create() {
        Launch();
        return Attach();
    }
    // Created, shown, and the copy's first reports shown.
    TBackupForm& Start() {
        TBackupForm& form = Create();
        EXPECT_EQ(form.FormShow(), TBackupForm::Creation::Started);
        form.show();
        EXPECT_TRUE(engine_.Running());
        form.ShowReports();
        return form;
    }
    TRunParams& Params() { return launch_->params; }
    BackupRunState& Run() { return *launch_->run; }
    // The totals' first line after adding bytes to an old value: the sum is
    // rounded, halves to the even neighbour.
    static std::string Megabytes(std::uint64_t bytes, std::uint64_t old = 0) {
        return std::to_string(static_cast<std::uint64_t>(
            std::nearbyint(static_cast<double>(bytes) / 1e6 + static_cast<double>(old))));
    }
    std::string Label1() const { return form_->Label1->text().toStdString(); }
    std::string Label2() const { return form_->Label2->text().toStdString(); }
    static std::string Text(const char* key) { return LangText("MAIN_FORM", key); }
    static bool ShowsGlyph(QPushButton* button, const char* name) {
        QImage expected = QImage(HalvoraPicturePath(name)).convertToFormat(QImage::Format_ARGB32);
        QImage shown =
            button->icon().pixmap(QSize(17, 17)).toImage().convertToFormat(QImage::Format_ARGB32);
        return !expected.isNull() && shown == expected;
    }
    // Image1 holds the picture of that name (decoded when first shown).
    bool ShowsPicture(const char* name) const {
        QImage expected = QImage(HalvoraPicturePath(name)).convertToFormat(QImage::Format_ARGB32);
        QImage shown = form_->Image1->pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
        return !expected.isNull() && shown == expected;
    }
    bool ShownText(const std::string& text) const {
        return MessageBoxes::ShownTexts().contains(MessageBoxes::FromLocal(text));
    }

    test::TempDir dir_;
    std::vector<std::string> moreArgs_;
    FixedClock clock_{1765929600};
    FakePlatform platform_;
    FakeEngine engine_;
    std::unique_ptr<RunLaunch> launch_;
    std::unique_ptr<TBackupForm> form_;
};

TEST_F(BackupFormTest, CreationShowsTheStartTextsAndStartsTheCopy) {
    TBackupForm& form = Create();
    ASSERT_EQ(form.FormShow(), TBackupForm::Creation::Started);
    // Before any report of the thread is carried out.
    EXPECT_EQ(form.windowTitle().toStdString(), "Halvora.lite (daily.script)");
    // No program-wide display name: window managers would append it to the
    // error list's caption.
    EXPECT_EQ(QApplication::applicationDisplayName(), QApplication::applicationName());
    EXPECT_EQ(Label1(), Text("INFO_1"));
    EXPECT_EQ(Label2(), Text("INFO_1_A"));
    EXPECT_EQ(form.StopButton->toolTip().toStdString(), Text("STOP_BUTTON"));
    EXPECT_EQ(form.PauseButton->toolTip().toStdString(), Text("PAUSE_BUTTON"));
    EXPECT_TRUE(ShowsGlyph(form.PauseButton, "Pause"));
    EXPECT_TRUE(ShowsGlyph(form.StopButton, "Stop"));
    EXPECT_TRUE(ShowsPicture("AnimBrowse_1"));
    EXPECT_FALSE(form.windowIcon().isNull());
    EXPECT_TRUE(form.Timer->isActive());
    EXPECT_EQ(form.Timer->interval(), 80);
    EXPECT_EQ(form.AnimationCounter, 0);
    EXPECT_EQ(Run().CycleFolders[1], LangText("CYCLE", "SUNDAY"));
    EXPECT_EQ(Run().JobCount(), 2);
    EXPECT_EQ(Run().Buffer.size(), kDefaultBufferSize);
    EXPECT_TRUE(engine_.Running());

    // A fixed window without close box, with Stop focused. (Qt adds the
    // system menu hint to the minimise button.)
    EXPECT_EQ(form.size(), QSize(427, 124));
    EXPECT_EQ(form.minimumSize(), form.maximumSize());
    EXPECT_FALSE(form.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_EQ(form.focusWidget(), form.StopButton);
    EXPECT_EQ(form.Image1->geometry(), QRect(12, 8, 80, 40));
    EXPECT_EQ(form.ProgressBar2->geometry(), QRect(12, 79, 317, 16));
    EXPECT_EQ(form.ProgressBar1->geometry(), QRect(12, 101, 317, 16));
    EXPECT_EQ(form.PauseButton->geometry(), QRect(340, 84, 29, 29));
    EXPECT_EQ(form.StopButton->geometry(), QRect(370, 84, 47, 29));

    // The copy started before the window took these texts: its first
    // report, the job caption, still replaces INFO_1.
    const std::string caption = Text("INFO_2") + " 1 " + Text("INFO_2_A") + " 2";
    EXPECT_TRUE(test::WaitFor([&] { return Label1() == caption; })) << Label1();
}

TEST_F(BackupFormTest, ARefusalIsShownAndNothingStarts) {
    WriteLanguage("BACKUP_FLAG_STOP=TRUE\r\n");
    test::WriteFile(Flag("hv_error_file.flag"), "");
    int beeps = platform_.beeps;
    TBackupForm& form = Create();
    EXPECT_EQ(form.FormShow(), TBackupForm::Creation::Refused);
    EXPECT_EQ(platform_.beeps, beeps + 1);
    ASSERT_EQ(MessageBoxes::ShownTexts().size(), 1);
    EXPECT_TRUE(ShownText(Text("WARNING_3")));
    EXPECT_FALSE(form.windowIcon().isNull()) << "the box takes the window's icon";
    EXPECT_FALSE(form.Timer->isActive());
    EXPECT_EQ(form.Result(), ExitStatus::Refused);
    EXPECT_EQ(engine_.blocks, 0);
}

// The window attaches to the run where it stands, however far the copy has
// gone before the window library was loaded.
TEST_F(BackupFormTest, TheWindowShowsARunThatEndedBeforeItExisted) {
    RunController& controller = Launch();
    ASSERT_EQ(controller.State(), RunState::Running);
    ASSERT_TRUE(engine_.Running());
    // The copy's job caption and its close request come before any window.
    engine_.finish = true;
    ASSERT_TRUE(test::WaitUntil([&] { return controller.Gate().IsFinished(); }));
    // Taken now: the close releases the texts.
    const std::string caption = Text("INFO_2") + " 1 " + Text("INFO_2_A") + " 2";
    const std::string closing = Text("INFO_4");

    TBackupForm& form = Attach();
    ASSERT_EQ(form.FormShow(), TBackupForm::Creation::Started);
    form.show();
    ASSERT_TRUE(test::WaitFor([&] { return !form.isVisible(); }));
    EXPECT_EQ(form.Result(), ExitStatus::Success);
    EXPECT_EQ(controller.State(), RunState::Closed);
    EXPECT_TRUE(test::Exists(Flag("hv_ok.flag")));
    // The held reports were shown in their order, the close last.
    EXPECT_EQ(Label1(), caption);
    EXPECT_EQ(Label2(), closing);
}

TEST_F(BackupFormTest, TheWindowTakesOverARunningCopyAndItsStop) {
    RunController& controller = Launch();
    ASSERT_TRUE(engine_.Running());
    TBackupForm& form = Attach();
    ASSERT_EQ(form.FormShow(), TBackupForm::Creation::Started);
    form.show();
    EXPECT_TRUE(form.Timer->isActive());
    const std::string caption = Text("INFO_2") + " 1 " + Text("INFO_2_A") + " 2";
    EXPECT_TRUE(test::WaitFor([&] { return Label1() == caption; })) << Label1();
    // The paths reported from now on reach the window.
    EXPECT_TRUE(test::WaitFor([&] { return Label2().find("src") != std::string::npos; }))
        << Label2();
    const std::string question = Text("WARNING_1");
    MessageBoxes::QueueAnswers({true});
    QTest::mouseClick(form.StopButton, Qt::LeftButton);
    ASSERT_TRUE(test::WaitFor([&] { return !form.isVisible(); }));
    EXPECT_TRUE(ShownText(question));
    EXPECT_EQ(form.Result(), ExitStatus::Stopped);
    EXPECT_EQ(controller.State(), RunState::Closed);
}

TEST_F(BackupFormTest, AnimationFollowsThePhaseWithOneSharedCounter) {
    TBackupForm& form = Start();
    form.Timer->stop();  // the test ticks by hand
    launch_->progress.PhaseChanged(1);
    form.ShowReports();
    form.AnimationCounter = 0;
    std::vector<std::string> frames;
    for (int i = 0; i < 10; ++i) {
        form.TimerTimer();
        frames.push_back(form.ShownFrame());
    }
    EXPECT_EQ(frames.front(), "AnimBrowse_1");
    EXPECT_EQ(frames[1], "AnimBrowse_1");
    EXPECT_EQ(frames.back(), "AnimBrowse_9");
    EXPECT_TRUE(ShowsPicture("AnimBrowse_9"));
    EXPECT_EQ(form.AnimationCounter, 0);

    // Copy: the first two ticks keep the browse picture.
    launch_->progress.PhaseChanged(2);
    form.ShowReports();
    EXPECT_EQ(form.Phase(), 2);
    form.TimerTimer();
    form.TimerTimer();
    EXPECT_EQ(form.ShownFrame(), "AnimBrowse_9");
    for (int n = 1; n <= 9; ++n) {
        form.TimerTimer();
        EXPECT_EQ(form.ShownFrame(), "AnimCopy_" + std::to_string(n));
        EXPECT_TRUE(ShowsPicture(form.ShownFrame().c_str())) << form.ShownFrame();
    }
    form.TimerTimer();
    EXPECT_EQ(form.AnimationCounter, 12);
    EXPECT_EQ(form.ShownFrame(), "AnimCopy_9");

    // Synchronise starts while the counter stands at 12: one tick keeps the
    // picture and brings the counter back to 0, then the sync frames run.
    launch_->progress.PhaseChanged(3);
    form.ShowReports();
    form.TimerTimer();
    EXPECT_EQ(form.AnimationCounter, 0);
    EXPECT_EQ(form.ShownFrame(), "AnimCopy_9");
    form.TimerTimer();
    EXPECT_EQ(form.ShownFrame(), "AnimSync_1");
    form.TimerTimer();
    form.TimerTimer();
    EXPECT_EQ(form.ShownFrame(), "AnimSync_2");
    EXPECT_TRUE(ShowsPicture("AnimSync_2"));
}

TEST_F(BackupFormTest, ReportsAreShownAtTheWindowsNextLook) {
    TBackupForm& form = Start();
    // The fake engine's own reports would mix in.
    ASSERT_TRUE(engine_.Hang());
    form.ShowReports();
    form.Timer->stop();
    RunProgress& progress = launch_->progress;

    progress.JobCaption("Backing up: job 2 of 2");
    progress.StatusLine(Text("INFO_2_B"));
    EXPECT_NE(Label1(), "Backing up: job 2 of 2") << "shown by the window, never by the report";
    form.ShowReports();
    EXPECT_EQ(Label1(), "Backing up: job 2 of 2");
    EXPECT_EQ(Label2(), Text("INFO_2_B"));

    // Only the latest path is shown, shortened to 400 pixels in the label's
    // font, and the bars' latest values.
    std::string deep = "/home/ann";
    for (int i = 0; i < 12; ++i) deep += "/folder number " + std::to_string(i);
    progress.CurrentPath(deep + "/first.txt");
    progress.CurrentPath(deep + "/latest.txt");
    progress.Progress(40, std::nullopt);
    progress.Progress(std::nullopt, 7);
    progress.Progress(55, std::nullopt);
    form.ShowReports();
    EXPECT_TRUE(form.Label2->text().startsWith(QStringLiteral("/.../"))) << Label2();
    EXPECT_TRUE(form.Label2->text().endsWith(QStringLiteral("/latest.txt"))) << Label2();
    EXPECT_LE(form.Label2->fontMetrics().horizontalAdvance(form.Label2->text()), 400);
    EXPECT_EQ(form.ProgressBar2->value(), 55);
    EXPECT_EQ(form.ProgressBar1->value(), 7);

    // A status line replaces a path that was not shown yet.
    progress.CurrentPath("/home/ann/x.txt");
    progress.StatusLine(Text("INFO_2_C"));
    form.ShowReports();
    EXPECT_EQ(Label2(), Text("INFO_2_C"));

    // The window looks on a timer of its own, also while the animation stands.
    progress.StatusLine("seen by the timer");
    EXPECT_TRUE(test::WaitFor([&] { return Label2() == "seen by the timer"; })) << Label2();
    EXPECT_FALSE(form.Timer->isActive());
}

TEST_F(BackupFormTest, PauseHaltsTheCopyAndResumeRestoresTheJobCaption) {
    TBackupForm& form = Start();
    const std::string caption = Text("INFO_2") + " 1 " + Text("INFO_2_A") + " 2";
    EXPECT_EQ(Label1(), caption);

    QTest::mouseClick(form.PauseButton, Qt::LeftButton);
    EXPECT_TRUE(form.Paused());
    EXPECT_FALSE(form.Timer->isActive());
    EXPECT_TRUE(ShowsGlyph(form.PauseButton, "Play"));
    EXPECT_EQ(Label1(), Text("INFO_3"));
    EXPECT_FALSE(form.StopButton->isEnabled());
    ASSERT_TRUE(test::WaitFor([&] { return form.Controller().State() == RunState::Paused; }));
    long halted = engine_.blocks;
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(engine_.blocks, halted) << "the thread stands while paused";

    // Stop is disabled while paused, and a late caption does not hide INFO_3.
    form.StopButtonClick();
    launch_->progress.JobCaption("late caption");
    form.ShowReports();
    EXPECT_TRUE(MessageBoxes::ShownTexts().isEmpty());
    EXPECT_EQ(Label1(), Text("INFO_3"));

    QTest::mouseClick(form.PauseButton, Qt::LeftButton);
    EXPECT_FALSE(form.Paused());
    EXPECT_EQ(Label1(), caption);
    EXPECT_TRUE(form.StopButton->isEnabled());
    EXPECT_TRUE(form.Timer->isActive());
    EXPECT_TRUE(ShowsGlyph(form.PauseButton, "Pause"));
    EXPECT_TRUE(engine_.Running());
    EXPECT_TRUE(form.isVisible());
}

TEST_F(BackupFormTest, StopAnsweredNoGoesOn) {
    TBackupForm& form = Start();
    int beeps = platform_.beeps;
    MessageBoxes::QueueAnswers({false});
    QTest::mouseClick(form.StopButton, Qt::LeftButton);
    ASSERT_TRUE(test::WaitFor([&] { return ShownText(Text("WARNING_1")); }));
    ASSERT_TRUE(test::WaitFor([&] { return form.Controller().State() == RunState::Running; }));
    EXPECT_EQ(platform_.beeps, beeps + 1);
    EXPECT_FALSE(Params().UserStopped);
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(form.Timer->isActive());
    EXPECT_TRUE(engine_.Running());
}

TEST_F(BackupFormTest, StopAnsweredYesClosesTheWindowAsAStoppedRun) {
    TBackupForm& form = Start();
    MessageBoxes::QueueAnswers({true});
    form.StopButtonClick();
    ASSERT_TRUE(test::WaitFor([&] { return !form.isVisible(); }));
    EXPECT_TRUE(Params().UserStopped);
    EXPECT_EQ(form.Result(), ExitStatus::Stopped);
    EXPECT_EQ(form.result(), static_cast<int>(ExitStatus::Stopped));
    EXPECT_TRUE(engine_.unwound) << "the halted thread was stopped and joined, never resumed";
}

// While the copy thread goes on to its next safe point, the window goes on
// working: nothing waits on the UI thread, the animation stands.
TEST_F(BackupFormTest, AHaltKeepsTheWindowResponsive) {
    TBackupForm& form = Start();
    ASSERT_TRUE(engine_.Hang());
    QTest::mouseClick(form.StopButton, Qt::LeftButton);
    EXPECT_EQ(form.Controller().State(), RunState::StopPending);
    EXPECT_FALSE(form.Timer->isActive());
    launch_->progress.JobCaption("still carried out");
    form.ShowReports();
    EXPECT_EQ(Label1(), "still carried out");
    EXPECT_TRUE(MessageBoxes::ShownTexts().isEmpty()) << "no question before the thread stands";

    MessageBoxes::QueueAnswers({false});
    engine_.hang = false;
    ASSERT_TRUE(test::WaitFor([&] { return ShownText(Text("WARNING_1")); }));
    ASSERT_TRUE(test::WaitFor([&] { return form.Controller().State() == RunState::Running; }));
    EXPECT_TRUE(form.Timer->isActive());
}

TEST_F(BackupFormTest, CompletedRunClosesTheWindowAndReleasesTheTexts) {
    TBackupForm& form = Start();
    engine_.finish = true;
    ASSERT_TRUE(test::WaitFor([&] { return !form.isVisible(); }));
    EXPECT_EQ(form.Result(), ExitStatus::Success);
    EXPECT_EQ(form.result(), static_cast<int>(ExitStatus::Success));
    EXPECT_TRUE(test::Exists(Flag("hv_ok.flag")));
    EXPECT_EQ(LangText("MAIN_FORM", "INFO_4").find("PARROR"), 0u)
        << "the language file is released as the last step";
}

TEST_F(BackupFormTest, ErrorsAreListedAfterTotalsAndFlagsWereWritten) {
    WriteLanguage("BACKUP_FLAG_CREATE_ALL=TRUE\r\nCLOSE_ERRORS_DIALOG=30\r\n");
    engine_.errorsAtEnd = {{"/src/a.doc", "/dst/a.doc", LangText("LOGING", "ERROR_2")},
                           {"/dst/gone", "", LangText("LOGING", "ERROR_7")}};
    TBackupForm& form = Start();
    int beeps = platform_.beeps;

    bool seen = false;
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        auto* list = qobject_cast<TError_Form*>(QApplication::activeModalWidget());
        if (list == nullptr || seen) return;
        seen = true;
        EXPECT_TRUE(test::Exists(TotalsPath()));
        EXPECT_TRUE(test::Exists(Flag("hv_error_file.flag")));
        EXPECT_EQ(platform_.beeps, beeps + 1);
        EXPECT_EQ(form.Label2->text().toStdString(), Text("INFO_4"));
        EXPECT_TRUE(list->CountdownRunning());
        ASSERT_EQ(list->ListView->topLevelItemCount(), 2);
        EXPECT_EQ(list->ListView->topLevelItem(0)->text(2).toStdString(), "/dst/a.doc");
        EXPECT_EQ(list->ListView->topLevelItem(1)->text(2).toStdString(), "");
        list->Button1Click();
    });
    probe.start(5);
    engine_.finish = true;
    ASSERT_TRUE(test::WaitFor([&] { return !form.isVisible(); }));
    EXPECT_TRUE(seen);
    EXPECT_EQ(form.Result(), ExitStatus::RunWithErrors);
}

TEST_F(BackupFormTest, UnattendedRunWithoutCountdownSkipsTheList) {
    // The test main sets HALVORA_NONINTERACTIVE=1; CLOSE_ERRORS_DIALOG is 0.
    engine_.errorsAtEnd = {{"/src/a.doc", "/dst/a.doc", LangText("LOGING", "ERROR_2")}};
    TBackupForm& form = Start();
    bool listShown = false;
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (auto* list = qobject_cast<TError_Form*>(QApplication::activeModalWidget())) {
            listShown = true;
            list->close();
        }
    });
    probe.start(5);
    engine_.finish = true;
    ASSERT_TRUE(test::WaitFor([&] { return !form.isVisible(); }));
    EXPECT_FALSE(listShown);
    EXPECT_EQ(form.Result(), ExitStatus::RunWithErrors);
}

TEST_F(BackupFormTest, ClosesFromOutsideEndTheRun) {
    struct Case {
        const char* name;
        std::function<void(TBackupForm&)> before;
        std::function<void(TBackupForm&)> close;
    };
    const std::vector<Case> cases = {
        {"a signal while running", [](TBackupForm&) {},
         [](TBackupForm& form) { form.InterruptedClose(); }},
        {"the program's own close while paused", [](TBackupForm& form) { form.PauseButtonClick(); },
         [](TBackupForm& form) { form.FormCloseQuery(); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        engine_.unwound = false;
        TBackupForm& form = Start();
        k.before(form);
        k.close(form);
        ASSERT_TRUE(test::WaitFor([&] { return !form.isVisible(); }));
        EXPECT_EQ(form.Result(), ExitStatus::Stopped);
        EXPECT_TRUE(Params().Interrupted);
        EXPECT_FALSE(Params().UserStopped);
        EXPECT_TRUE(engine_.unwound);
    }
}

// The window manager's close box and Alt+F4 reach the window as a close
// request: it is asked like Stop, in a box titled with the window's caption.
// (Under a real window manager: runtime_close_box_e2e_test.)
TEST_F(BackupFormTest, TheCloseBoxAsksLikeStop) {
    moreArgs_ = {"/BACKUP_SHUTDOWN"};
    TBackupForm& form = Start();
    int beeps = platform_.beeps;
    // Read now: the close releases the texts.
    const QString question = MessageBoxes::FromLocal(Text("WARNING_1"));

    MessageBoxes::QueueAnswers({false});
    form.close();
    ASSERT_TRUE(test::WaitFor([&] { return ShownText(Text("WARNING_1")); }));
    ASSERT_TRUE(test::WaitFor([&] { return form.Controller().State() == RunState::Running; }));
    EXPECT_EQ(MessageBoxes::ShownTitles().back(), form.windowTitle());
    EXPECT_EQ(platform_.beeps, beeps + 1);
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(form.Timer->isActive());
    EXPECT_TRUE(engine_.Running());
    EXPECT_FALSE(Params().UserStopped);

    MessageBoxes::QueueAnswers({true});
    form.close();
    ASSERT_TRUE(test::WaitFor([&] { return !form.isVisible(); }));
    EXPECT_EQ(MessageBoxes::ShownTexts().count(question), 2);
    EXPECT_TRUE(Params().UserStopped);
    EXPECT_FALSE(Params().Interrupted);
    EXPECT_EQ(form.Result(), ExitStatus::Stopped);
    EXPECT_FALSE(form.Controller().PowerOffAllowed());
    EXPECT_TRUE(engine_.unwound);
}

// Stop is disabled while paused, and so is the close box.
TEST_F(BackupFormTest, TheCloseBoxDoesNothingWhilePaused) {
    TBackupForm& form = Start();
    form.PauseButtonClick();
    ASSERT_TRUE(test::WaitFor([&] { return form.Controller().State() == RunState::Paused; }));
    form.close();
    QCoreApplication::processEvents();
    EXPECT_TRUE(MessageBoxes::ShownTexts().isEmpty());
    EXPECT_EQ(form.Controller().State(), RunState::Paused);
    EXPECT_TRUE(form.isVisible());
}

TEST_F(BackupFormTest, OffersMinimiseButNotMaximise) {
    Qt::WindowFlags flags = Create().windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(flags.testFlag(Qt::CustomizeWindowHint)) << "else Qt adds the usual buttons";
}

// At the sizes users choose nothing is cut: the paused text's second line,
// the underscores of a file name in the status line. The lower controls
// move down and the window grows as much as that needs (by the time the
// window is first shown).
TEST_F(BackupFormTest, TextsFitAnyReasonableFont) {
    const QFont original = QApplication::font();
    for (int points : {9, 11, 14}) {
        SCOPED_TRACE(std::to_string(points) + " pt");
        QFont font = original;
        font.setPointSize(points);
        QApplication::setFont(font);
        form_.reset();
        TBackupForm& form = Start();
        for (const std::string& text :
             {Text("INFO_1"), Text("INFO_3"), Text("INFO_2") + " 12 " + Text("INFO_2_A") + " 12"}) {
            form.Label1->setText(QString::fromStdString(text));
            EXPECT_GE(form.Label1->height(), form.Label1->heightForWidth(form.Label1->width()))
                << text;
        }
        form.Label2->setText(QStringLiteral("/home/ann/quarterly_report_2026.ods"));
        EXPECT_GE(form.Label2->height(), form.Label2->sizeHint().height());
        EXPECT_GE(form.Label2->height(), form.Label2->fontMetrics().height());

        // Top to bottom without overlap, all inside the window.
        EXPECT_LT(form.Image1->geometry().bottom(), form.Label2->y());
        EXPECT_LT(form.Label1->geometry().bottom(), form.Label2->y());
        EXPECT_LT(form.Label2->geometry().bottom(), form.ProgressBar2->y());
        EXPECT_LT(form.ProgressBar2->geometry().bottom(), form.ProgressBar1->y());
        EXPECT_LT(form.Label2->geometry().bottom(), form.StopButton->y());
        EXPECT_EQ(form.PauseButton->y(), form.StopButton->y());
        EXPECT_LT(form.ProgressBar1->geometry().bottom(), form.height());
        EXPECT_LT(form.StopButton->geometry().bottom(), form.height());
        EXPECT_EQ(form.width(), 427);
        EXPECT_EQ(form.minimumSize(), form.maximumSize());
    }
    QApplication::setFont(original);
}

// A font that fits the described places keeps them exactly.
TEST_F(BackupFormTest, ASmallFontKeepsTheDescribedPlaces) {
    const QFont original = QApplication::font();
    QFont font = original;
    font.setPixelSize(10);
    QApplication::setFont(font);
    TBackupForm& form = Start();
    EXPECT_EQ(form.size(), QSize(427, 124));
    EXPECT_EQ(form.Label1->geometry(), QRect(96, 16, 321, 32));
    EXPECT_EQ(form.Label2->geometry(), QRect(12, 56, 405, 13));
    EXPECT_EQ(form.ProgressBar2->geometry(), QRect(12, 79, 317, 16));
    EXPECT_EQ(form.ProgressBar1->geometry(), QRect(12, 101, 317, 16));
    EXPECT_EQ(form.PauseButton->geometry(), QRect(340, 84, 29, 29));
    EXPECT_EQ(form.StopButton->geometry(), QRect(370, 84, 47, 29));
    QApplication::setFont(original);
}

// A status text longer than the line ends in "..." and is whole in the tooltip.
TEST_F(BackupFormTest, ALongStatusLineIsCutVisiblyAndWholeInTheTooltip) {
    TBackupForm& form = Start();
    // Its paths would replace the line.
    ASSERT_TRUE(engine_.Hang());
    form.ShowReports();
    const std::string longText(400, 'w');
    launch_->progress.StatusLine(longText);
    form.ShowReports();
    EXPECT_EQ(form.Label2->toolTip().size(), 400);
    EXPECT_TRUE(form.Label2->text().endsWith(QChar(0x2026)));
    EXPECT_LE(form.Label2->fontMetrics().horizontalAdvance(form.Label2->text()),
              form.Label2->width());
    launch_->progress.StatusLine("short");
    form.ShowReports();
    EXPECT_EQ(form.Label2->text(), QLatin1String("short"));
    EXPECT_TRUE(form.Label2->toolTip().isEmpty());
}

TEST_F(BackupFormTest, EveryPictureOnlyButtonHasAnAccessibleName) {
    TBackupForm& form = Create();
    ASSERT_EQ(form.FormShow(), TBackupForm::Creation::Started);
    const std::map<QString, QString> expected = {
        {QStringLiteral("PauseButton"), MessageBoxes::FromLocal(Text("PAUSE_BUTTON"))},
        {QStringLiteral("StopButton"), MessageBoxes::FromLocal(Text("STOP_BUTTON"))}};
    EXPECT_EQ(test::PictureOnlyButtons(&form), expected);
    for (const auto& [button, name] : expected) {
        EXPECT_FALSE(name.isEmpty() || name.contains(QLatin1String("PARROR")))
            << button.toStdString();
    }
}

TEST_F(BackupFormTest, EscapeDoesNotCloseTheWindow) {
    TBackupForm& form = Start();
    QTest::keyClick(&form, Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(engine_.Running());
}

TEST_F(BackupFormTest, PictureClickOpensTheAboutPage) {
    TBackupForm& form = Start();
    QTest::mouseClick(form.Image1, Qt::LeftButton);
    ASSERT_EQ(platform_.opened.size(), 1u);
    EXPECT_EQ(platform_.opened[0], dir_.path() + "/HELP/About.htm");
}

}  // namespace
}  // namespace halvora
