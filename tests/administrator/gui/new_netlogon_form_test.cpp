// The logon launcher wizard under the offscreen platform: the steps, the
// refusals, the output name rule and the files it writes.

#include "administrator/gui/new_netlogon_form.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>

#include "administrator/gui/file_dialogs.h"
#include "administrator/gui/main_form.h"
#include "common/core/language.h"
#include "tests/administrator/window_text_keys.h"
#include "tests/administrator/wizard_test_support.h"

namespace halvora::admin {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Walks the launcher wizard from step to step by clicking its own buttons and checks the pages,
// the refusals, the default names and the files it writes. GoTo does the walking and fills in the
// paths that steps 2 and 5 need; the tests then change single choices and read the result. File
// dialogs and message boxes are answered from queues and leave a record, both static, so SetUp
// empties them. The launcher is written on the way from step 5 to 6, and closing the wizard
// deletes it.
QString Text(const std::string& key) { return MessageBoxes::FromLocal(AdminText(key)); }

// Step 2 takes a Windows path for the batch and registry kinds without looking for the program, so
// it need not exist where the tests run.
constexpr const char* kWindowsRuntime = "C:\\Halvora\\halvora.exe";

class NetlogonWizard : public ::testing::Test {
protected:
    void SetUp() override {
        platform_.programFolder = halvora::test::BinDir() + "/";
        ASSERT_TRUE(LoadLanguage(halvora::test::BinDir()));
        MessageBoxes::ClearForTest();
        FileDialogs::ClearForTest();
        runtime_ = dir_ / "bin/halvora";
        // The autostart kind demands a program that exists, so the runtime is a real file.
        halvora::test::WriteFile(runtime_, "#!/bin/sh\n");
        wizard_ = new TNewNetlogon_Form(platform_);
        wizard_->show();
    }
    void TearDown() override {
        // A wizard that was finished or closed has already deleted itself and left the pointer
        // null, so only a living one is deleted. The language goes after it.
        if (wizard_) delete wizard_.data();
        FreeLanguage();
    }

    void Next() { wizard_->Button2->click(); }
    void Back() { wizard_->Button1->click(); }
    // From step 1 with the given kind to the given step, with both paths filled.
    void GoTo(int step, QRadioButton* kind = nullptr) {
        // Without a kind the choice already made stays. The loop only goes forward: called for the
        // present step or an earlier one, it clicks nothing.
        if (kind) kind->click();
        while (wizard_->Step() < step) {
            if (wizard_->Step() == 2) {
                // Batch and registry files name the program as Windows sees it.
                const bool windows = !wizard_->RadioButton_3_Step_1->isChecked();
                wizard_->Edit_1_Step_2->setText(
                    QString::fromStdString(windows ? kWindowsRuntime : runtime_));
                // The blank in the name matters: it makes the batch file quote the script, and the
                // test of the last step looks for this name in the output.
                wizard_->Edit_2_Step_2->setText(QStringLiteral("/srv/scripts/Daily job.script"));
            }
            // Never a file in the working folder: the default names are bare.
            if (wizard_->Step() == 5 &&
                !wizard_->Edit_1_Step_5->text().contains(QLatin1Char('/'))) {
                // NetLogon.bat, for example, becomes a path in the test's own folder; a name that
                // already holds a slash is left as the test set it.
                wizard_->Edit_1_Step_5->setText(
                    QString::fromStdString(dir_ / wizard_->Edit_1_Step_5->text().toStdString()));
            }
            const int before = wizard_->Step();
            Next();
            // A refused step ends the loop here, which would otherwise click forever, and prints
            // the boxes shown. The assertion returns from GoTo only; the test that called it goes
            // on.
            ASSERT_EQ(wizard_->Step(), before + 1)
                << MessageBoxes::ShownTexts().join(QLatin1Char('|')).toStdString();
        }
    }
    QString PageShown() const { return wizard_->WebBrowser_Step_6->source().fileName(); }

    halvora::test::TempDir dir_;
    test::WizardTestPlatform platform_;
    std::string runtime_;
    // Turns null by itself when the wizard is deleted, which is how the tests see that closing
    // released it.
    QPointer<TNewNetlogon_Form> wizard_;
};

TEST_F(NetlogonWizard, ShownWithTheInitialStatesAndTexts) {
    EXPECT_EQ(wizard_->Step(), 1);
    EXPECT_EQ(test::ShownStep(*wizard_), 1);
    EXPECT_FALSE(wizard_->Button1->isEnabled());
    EXPECT_EQ(wizard_->windowTitle(), Text("FORM_2_TITLE"));
    EXPECT_EQ(wizard_->Label1->text(), Text("FORM_2_LABEL_1_STEP_1"));
    EXPECT_EQ(wizard_->Label2->text(), Text("FORM_2_LABEL_2_STEP_1"));
    EXPECT_EQ(wizard_->RadioButton_3_Step_1->text(), Text("FORM_2_RB_3_STEP_1"));
    // The array counts from 0 and the names from 1, so index 6 is CheckBox_7_Step_3 with the text
    // of CK_7.
    EXPECT_EQ(wizard_->CheckBox_Step_3[6]->text(), Text("FORM_2_CK_7_STEP_3"));
    EXPECT_EQ(wizard_->CheckBox_Step_3[6]->objectName(), QStringLiteral("CheckBox_7_Step_3"));
    EXPECT_TRUE(wizard_->RadioButton_1_Step_1->isChecked());
    EXPECT_TRUE(wizard_->RadioButton_1_Step_1->font().bold());
    EXPECT_TRUE(wizard_->Edit_1_Step_2->text().isEmpty());
    EXPECT_TRUE(wizard_->RadioButton_1_Step_3->isChecked());
    // The first choice of step 3 means all days, so the single days start unticked and cannot be
    // clicked.
    for (QCheckBox* day : wizard_->CheckBox_Step_3) {
        EXPECT_FALSE(day->isChecked());
        EXPECT_FALSE(day->isEnabled());
    }
    EXPECT_EQ(wizard_->Spin_1_Step_4->value(), 8192);
    EXPECT_EQ(wizard_->Spin_2_Step_4->value(), 10);
    EXPECT_FALSE(wizard_->Spin_1_Step_4->isEnabled());
    EXPECT_FALSE(wizard_->Spin_2_Step_4->isEnabled());
    EXPECT_FALSE(Text("FORM_2_LABEL_1_STEP_1").contains(QLatin1String("PARROR")));
}

// One try at leaving step 2. The table is built before a fixture exists, so paths inside the
// test's folder cannot be written in it; they are given as words starting with @, which the test
// resolves.
struct RefusalCase {
    const char* name;
    int kind;             // 1 batch, 2 registry, 3 autostart
    const char* runtime;  // "@" for the test's existing runtime, "@dir" for a folder,
                          // "@percent" for an existing runtime in a folder holding "%"
    const char* script;
    const char* warning;         // nullptr: step 3 is reached
    const char* path = "";       // %1 of the warning: "@" for the runtime given
    const char* character = "";  // %2 of the warning
};

class StepTwo : public NetlogonWizard, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(StepTwo, RefusesWhatCannotMakeAWorkingFile) {
    const RefusalCase& c = GetParam();
    QRadioButton* kinds[] = {wizard_->RadioButton_1_Step_1, wizard_->RadioButton_2_Step_1,
                             wizard_->RadioButton_3_Step_1};
    // kind counts from 1 and the array from 0: kind 3 clicks RadioButton_3_Step_1.
    kinds[c.kind - 1]->click();
    Next();
    std::string runtime = c.runtime;
    if (runtime == "@") runtime = runtime_;
    if (runtime == "@dir") runtime = dir_.path();
    if (runtime == "@percent") {
        // The program is really written under "50% off", so the refusal comes from the percent
        // sign and not from a missing file.
        runtime = dir_ / "50% off/halvora";
        halvora::test::WriteFile(runtime, "#!/bin/sh\n");
    }
    wizard_->Edit_1_Step_2->setText(QString::fromStdString(runtime));
    // The cases hold UTF-8 bytes. The pair C4 8C is the letter Č, which exists neither in code
    // page 850 nor in 1252.
    wizard_->Edit_2_Step_2->setText(QString::fromUtf8(c.script));
    Next();
    if (c.warning == nullptr) {
        EXPECT_EQ(wizard_->Step(), 3);
        EXPECT_THAT(MessageBoxes::ShownTexts(), IsEmpty());
        return;
    }
    EXPECT_EQ(wizard_->Step(), 2);
    EXPECT_EQ(test::ShownStep(*wizard_), 2);
    EXPECT_TRUE(wizard_->Button1->isEnabled());
    EXPECT_EQ(wizard_->Label1->text(), Text("FORM_2_LABEL_1_STEP_2"));
    // %1 is filled in first, so a path holding %2 or %3 would be changed again by the later
    // replacements; "50% off" holds neither.
    QString shown = Text(c.warning);
    shown.replace(QStringLiteral("%1"),
                  QString::fromUtf8(std::string(c.path) == "@" ? runtime.c_str() : c.path));
    shown.replace(QStringLiteral("%2"), QString::fromUtf8(c.character));
    // cmd reads a batch file in the OEM code page paired with 1252.
    shown.replace(QStringLiteral("%3"),
                  c.kind == 1 ? QStringLiteral("850") : QStringLiteral("1252"));
    // Exactly one box, even for BothEmpty, where both fields are at fault.
    EXPECT_THAT(MessageBoxes::ShownTexts(), ElementsAre(shown));
    EXPECT_THAT(platform_.beepsBeforeBox, ElementsAre(0));
}

// The nullptr cases show what is let through: a batch or registry program need not exist here,
// while autostart needs an existing file that is not a folder. The case name becomes part of the
// test name, so it has to be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, StepTwo,
    ::testing::Values(
        RefusalCase{"BothEmpty", 1, "", "", "FORM_2_WARNING_1"},
        RefusalCase{"NoScript", 2, "@", "", "FORM_2_WARNING_1"},
        RefusalCase{"NoRuntime", 3, "", "/srv/a.script", "FORM_2_WARNING_1"},
        RefusalCase{"BatchRuntimeNeedNotExist", 1, "C:\\nowhere\\halvora.exe", "S:\\a.script",
                    nullptr},
        RefusalCase{"RegistryRuntimeNeedNotExist", 2, "\\\\server\\apps\\halvora.exe", "s",
                    nullptr},
        RefusalCase{"BatchRuntimeOfThisComputer", 1, "@", "S:\\a.script",
                    "FORM_2_WARNING_WINDOWS_PATH", "@"},
        RefusalCase{"RegistryLinuxRuntime", 2, "/nowhere/halvora", "s",
                    "FORM_2_WARNING_WINDOWS_PATH", "@"},
        RefusalCase{"BatchScriptOutsideTheCodePage", 1, "C:\\B\\R.EXE", "S:\\\xC4\x8C.script",
                    "FORM_2_WARNING_CODE_PAGE", "S:\\\xC4\x8C.script", "\"\xC4\x8C\""},
        RefusalCase{"RegistryQuoteInScript", 2, "C:\\B\\R.EXE", "S:\\a\".script",
                    "FORM_2_WARNING_CHARACTER", "S:\\a\".script", "\"\"\""},
        RefusalCase{"AutostartRuntimeInPercentFolder", 3, "@percent", "/srv/a.script",
                    "FORM_2_WARNING_PERCENT", "@", "\"%\""},
        RefusalCase{"AutostartRuntimeMissing", 3, "/nowhere/halvora", "/srv/a.script",
                    "FORM_2_WARNING_2"},
        RefusalCase{"AutostartRuntimeIsAFolder", 3, "@dir", "/srv/a.script", "FORM_2_WARNING_2"},
        RefusalCase{"AutostartRuntimeExists", 3, "@", "/srv/a.script", nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(NetlogonWizard, BackAndNextThroughEveryStep) {
    GoTo(5);
    for (int step = 4; step >= 1; --step) {
        Back();
        EXPECT_EQ(test::ShownStep(*wizard_), step);
        EXPECT_EQ(wizard_->Button1->isEnabled(), step > 1);
        EXPECT_EQ(wizard_->Label1->text(), Text("FORM_2_LABEL_1_STEP_" + std::to_string(step)));
    }
    // On step 1 the button is disabled, and click() on a disabled button does nothing, so the step
    // stays 1.
    Back();
    EXPECT_EQ(wizard_->Step(), 1);
    // This time the last step is reached, which writes a launcher; GoTo has moved its default name
    // into the test's folder.
    GoTo(6);
    EXPECT_EQ(test::ShownStep(*wizard_), 6);
    EXPECT_FALSE(wizard_->Button1->isEnabled());
    EXPECT_EQ(wizard_->Button2->text(), Text("FORM_2_BUTTON_DONE"));
    EXPECT_EQ(wizard_->Label2->text(), Text("FORM_2_LABEL_2_STEP_6"));
}

TEST_F(NetlogonWizard, OutputNameKeptBackToFourResetBackToThree) {
    GoTo(4);
    // The default is in place on step 4 already, one step before the page that shows it.
    EXPECT_EQ(wizard_->Edit_1_Step_5->text(), QStringLiteral("NetLogon.bat"));
    Next();
    const QString chosen = QString::fromStdString(dir_ / "logon/start.bat");
    FileDialogs::QueueAnswers({chosen});
    wizard_->FileOpenButton_1_Step_5->click();
    EXPECT_EQ(wizard_->Edit_1_Step_5->text(), chosen);

    // From 5 to 4 and forward again: step 3 is not touched, so the chosen path survives.
    Back();
    Next();
    EXPECT_EQ(wizard_->Edit_1_Step_5->text(), chosen);

    // Back to 3 and forward to 4: coming from step 3 puts the default back in place of the chosen
    // path.
    Back();
    Back();
    Next();
    EXPECT_EQ(wizard_->Edit_1_Step_5->text(), QStringLiteral("NetLogon.bat"));

    // The default follows the kind chosen since.
    for (int i = 0; i < 3; ++i) Back();
    wizard_->RadioButton_3_Step_1->click();
    GoTo(4);
    EXPECT_EQ(wizard_->Edit_1_Step_5->text(), QStringLiteral("halvora-backup.desktop"));
}

TEST_F(NetlogonWizard, DayAndSpecialSettingBoxes) {
    GoTo(3);
    wizard_->RadioButton_2_Step_3->click();
    for (QCheckBox* day : wizard_->CheckBox_Step_3) EXPECT_TRUE(day->isEnabled());
    wizard_->CheckBox_Step_3[0]->click();
    wizard_->CheckBox_Step_3[6]->click();
    wizard_->RadioButton_1_Step_3->click();
    for (QCheckBox* day : wizard_->CheckBox_Step_3) EXPECT_FALSE(day->isEnabled());
    EXPECT_TRUE(wizard_->CheckBox_Step_3[0]->isChecked());  // ticks stay
    // Boxes 0 and 6 are still ticked but do not count while the first choice is on.
    EXPECT_EQ(DaySwitch(wizard_->Choices()), "/DAY:ALL");
    wizard_->RadioButton_2_Step_3->click();
    // Box 0 gives 2 and box 6 gives 1, written in the order of the boxes: 21, not 12.
    EXPECT_EQ(DaySwitch(wizard_->Choices()), "/DAY:21");

    Next();
    wizard_->CheckBox_2_Step_4->click();
    wizard_->CheckBox_3_Step_4->click();
    // Only CheckBox_1_Step_4 governs the two number fields; the other two boxes leave them
    // disabled.
    EXPECT_FALSE(wizard_->Spin_1_Step_4->isEnabled());
    wizard_->CheckBox_1_Step_4->click();
    EXPECT_TRUE(wizard_->Spin_1_Step_4->isEnabled());
    EXPECT_TRUE(wizard_->Spin_2_Step_4->isEnabled());
    wizard_->Spin_1_Step_4->stepUp();
    // One step is 1024, so 8192 becomes 9216.
    EXPECT_EQ(wizard_->Spin_1_Step_4->value(), 8192 + 1024);
    wizard_->CheckBox_1_Step_4->click();
    EXPECT_FALSE(wizard_->Spin_2_Step_4->isEnabled());
}

// goodFolder decides whether the folder of the output exists, and with it which page step 6 must
// show.
struct WriteCase {
    const char* name;
    int kind;
    bool goodFolder;
    const char* page;
};

class LastStep : public NetlogonWizard, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(LastStep, WritesOnceShowsTheResultAndDoneCloses) {
    const WriteCase& c = GetParam();
    QRadioButton* kinds[] = {wizard_->RadioButton_1_Step_1, wizard_->RadioButton_2_Step_1,
                             wizard_->RadioButton_3_Step_1};
    GoTo(5, kinds[c.kind - 1]);
    // Only "out" is created below; "missing" stays absent, so the write there has to fail.
    const std::string out = c.goodFolder ? dir_ / "out/launcher" : dir_ / "missing/launcher";
    ::mkdir((dir_ / "out").c_str(), 0755);
    wizard_->Edit_1_Step_5->setText(QString::fromStdString(out));
    Next();
    // The outcome of the write picks the page: for a batch file bat_ok.htm or bat_err.htm.
    EXPECT_EQ(PageShown(), QString::fromUtf8(c.page));
    EXPECT_FALSE(wizard_->WebBrowser_Step_6->toPlainText().isEmpty());
    EXPECT_EQ(halvora::test::Exists(out), c.goodFolder);
    if (c.goodFolder) {
        EXPECT_NE(halvora::test::ReadFile(out).find("Daily job.script"), std::string::npos);
    }
    // On step 6 Button2 closes the wizard. The deletion is deferred, so pending deletions are run
    // before the pointer is looked at.
    wizard_->Button2->click();
    test::ProcessDeletions();
    EXPECT_TRUE(wizard_.isNull());
}

INSTANTIATE_TEST_SUITE_P(Cases, LastStep,
                         ::testing::Values(WriteCase{"BatchOk", 1, true, "bat_ok.htm"},
                                           WriteCase{"BatchError", 1, false, "bat_err.htm"},
                                           WriteCase{"RegistryOk", 2, true, "reg_ok.htm"},
                                           WriteCase{"RegistryError", 2, false, "reg_err.htm"},
                                           WriteCase{"AutostartOk", 3, true, "xdg_ok.htm"},
                                           WriteCase{"AutostartError", 3, false, "xdg_err.htm"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(NetlogonWizard, TheFileHoldsTheChoices) {
    GoTo(3);
    wizard_->RadioButton_2_Step_3->click();
    wizard_->CheckBox_Step_3[0]->click();
    // Box 0 stands for 2 and box 4 for 6, which makes /DAY:26 in the file.
    wizard_->CheckBox_Step_3[4]->click();
    Next();
    wizard_->CheckBox_1_Step_4->click();
    wizard_->CheckBox_2_Step_4->click();
    wizard_->CheckBox_3_Step_4->click();
    // From the initial 10 to 9, the /WAIT value expected below; the other field keeps its 8192 for
    // /MEM.
    wizard_->Spin_2_Step_4->stepDown();
    Next();
    // GoTo is not used for this step, so the bare default has to be replaced here, or the file
    // would land in the working folder.
    wizard_->Edit_1_Step_5->setText(QString::fromStdString(dir_ / "NetLogon.bat"));
    Next();
    // Lines end in CR LF. The script's path has a blank and is quoted; the runtime's path has none
    // and stays bare. The std::string is needed because two char pointers cannot be added.
    EXPECT_EQ(halvora::test::ReadFile(dir_ / "NetLogon.bat"),
              std::string("@ECHO OFF\r\nSTART ") + kWindowsRuntime +
                  " /BACKUP_SHUTDOWN \"/srv/scripts/Daily job.script\" /DAY:26 /CYCLE /MEM:8192 "
                  "/WAIT:9\r\nEXIT\r\n");
}

TEST_F(NetlogonWizard, NothingIsWrittenWhenClosedBeforeTheLastStep) {
    GoTo(5);
    const std::string out = dir_ / "NetLogon.bat";
    // The folder exists, so a file would turn up here if closing wrote one.
    wizard_->Edit_1_Step_5->setText(QString::fromStdString(out));
    wizard_->close();
    test::ProcessDeletions();
    EXPECT_TRUE(wizard_.isNull());
    EXPECT_FALSE(halvora::test::Exists(out));
}

TEST_F(NetlogonWizard, BrowseButtonsAskForTheFileOfTheChosenKind) {
    // An empty answer means cancelled. Answers are used in the order of the clicks; the third
    // dialog, in step 5, finds none left and counts as cancelled too.
    FileDialogs::QueueAnswers({QString(), QStringLiteral("/srv/x.script")});
    // Stops on arriving at step 2, before GoTo fills in the paths, so both fields are still empty.
    GoTo(2, wizard_->RadioButton_3_Step_1);
    wizard_->FileOpenButton_1_Step_2->click();  // cancelled
    wizard_->FileOpenButton_2_Step_2->click();
    EXPECT_TRUE(wizard_->Edit_1_Step_2->text().isEmpty());
    EXPECT_EQ(wizard_->Edit_2_Step_2->text(), QStringLiteral("/srv/x.script"));
    GoTo(5);
    EXPECT_TRUE(wizard_->Label_2_Step_5->isVisible());
    wizard_->FileOpenButton_1_Step_5->click();

    const QList<FileDialogRequest> requests = FileDialogs::Requests();
    ASSERT_EQ(requests.size(), 3);
    EXPECT_EQ(requests[0].title, Text("FORM_2_OPENDIALOG_TITLE_1"));
    // Captions and patterns in turn, separated by bars. The Linux program has no suffix, so it is
    // sought by its whole name.
    EXPECT_EQ(requests[0].filter, QStringLiteral("halvora|halvora|*|*"));
    EXPECT_EQ(requests[1].filter, QStringLiteral("*.script|*.script|*.*|*.*"));
    EXPECT_EQ(requests[1].defaultSuffix, QStringLiteral("script"));
    EXPECT_EQ(requests[2].title, Text("FORM_2_OPENDIALOG_TITLE_5"));
    EXPECT_EQ(requests[2].filter, QStringLiteral("*.desktop|*.desktop|*.*|*.*"));
    EXPECT_EQ(requests[2].proposed, QStringLiteral("halvora-backup.desktop"));
    EXPECT_FALSE(requests[2].confirmOverwrite);
    EXPECT_EQ(wizard_->Edit_1_Step_5->text(),
              QStringLiteral("halvora-backup.desktop"));  // cancelled
}

TEST_F(NetlogonWizard, WindowsKindsAskForWindowsFiles) {
    GoTo(2, wizard_->RadioButton_2_Step_1);
    // No answer is queued; what counts is the request left in the record.
    wizard_->FileOpenButton_1_Step_2->click();
    GoTo(5);
    // Checked on step 5 itself, since isVisible is false for a widget whose page is hidden.
    EXPECT_FALSE(wizard_->Label_2_Step_5->isVisible());
    wizard_->FileOpenButton_1_Step_5->click();
    const QList<FileDialogRequest> requests = FileDialogs::Requests();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0].filter, QStringLiteral("*.exe|*.exe|*.*|*.*"));
    EXPECT_EQ(requests[0].defaultSuffix, QStringLiteral("exe"));
    EXPECT_EQ(requests[1].title, Text("FORM_2_OPENDIALOG_TITLE_4"));
    EXPECT_EQ(requests[1].filter, QStringLiteral("*.reg|*.reg|*.*|*.*"));
    EXPECT_EQ(requests[1].proposed, QStringLiteral("Backup.reg"));
}

TEST_F(NetlogonWizard, EveryKeyReadIsListed) {
    // The wizard from SetUp was built with the full language; the new one gets its texts from the
    // listed keys alone.
    delete wizard_.data();
    ASSERT_TRUE(test::LoadListedTextsOnly(test::NetlogonKeys(), dir_ / "texts"));
    wizard_ = new TNewNetlogon_Form(platform_);
    wizard_->show();
    GoTo(2, wizard_->RadioButton_3_Step_1);
    // Both fields are filled but the program does not exist, which for autostart gives WARNING_2.
    wizard_->Edit_1_Step_2->setText(QStringLiteral("/nowhere"));
    wizard_->Edit_2_Step_2->setText(QStringLiteral("s"));
    Next();  // refused: WARNING_2
    Back();
    // The script field keeps its "s", so one empty field is enough for WARNING_1.
    wizard_->Edit_1_Step_2->clear();
    Next();
    Next();  // refused: WARNING_1
    // The two browse buttons of step 2 use up two of these and the first dialog of step 5 the
    // third; the dialogs after that count as cancelled.
    FileDialogs::QueueAnswers({QString(), QString(), QString()});
    wizard_->FileOpenButton_1_Step_2->click();
    wizard_->FileOpenButton_2_Step_2->click();
    GoTo(5);
    for (QRadioButton* kind : {wizard_->RadioButton_1_Step_1, wizard_->RadioButton_2_Step_1,
                               wizard_->RadioButton_3_Step_1}) {
        // The kind is switched while step 5 stays open, so the dialog texts of all three kinds are
        // read without walking back to step 1.
        kind->setChecked(true);
        wizard_->FileOpenButton_1_Step_5->click();
    }
    wizard_->Edit_1_Step_5->setText(QString::fromStdString(dir_ / "x.desktop"));
    Next();
    EXPECT_THAT(test::MissingTextsShown(), IsEmpty());
    EXPECT_THAT(MessageBoxes::ShownTexts(),
                ElementsAre(Text("FORM_2_WARNING_2"), Text("FORM_2_WARNING_1")));
}

TEST_F(NetlogonWizard, MainWindowOpensAFreshWizardEachTime) {
    TForm1 main(platform_);
    main.show();
    std::vector<QString> seen;
    QTimer watcher;
    // A click on Button_2 does not return until the wizard is closed, so the wizard is inspected
    // and closed from a timer that fires inside its event loop.
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        auto* open = qobject_cast<TNewNetlogon_Form*>(QApplication::activeModalWidget());
        if (open == nullptr || !open->isVisible()) return;
        // Step, runtime path and first kind in one string: a fresh wizard gives 1::1, with an
        // empty path between the colons and true written as 1.
        seen.push_back(QStringLiteral("%1:%2:%3")
                           .arg(open->Step())
                           .arg(open->Edit_1_Step_2->text())
                           .arg(open->RadioButton_1_Step_1->isChecked()));
        // Changes the kind, the step and a path before closing, so a wizard used again would give
        // a different string on the second click.
        open->RadioButton_2_Step_1->click();
        open->Button2->click();
        open->Edit_1_Step_2->setText(QStringLiteral("left behind"));
        open->close();
    });
    watcher.start(10);
    main.Button_2->click();
    main.Button_2->click();
    watcher.stop();
    EXPECT_THAT(seen, ElementsAre(QStringLiteral("1::1"), QStringLiteral("1::1")));
    test::ProcessDeletions();
    // The main window still lives, so a wizard kept as its child would be found here.
    EXPECT_EQ(main.findChild<TNewNetlogon_Form*>(), nullptr);
}

}  // namespace
}  // namespace halvora::admin
