// The wizards' pages say what happened: where a file was written (its whole
// path), or that nothing was written, where and why, with Back to correct it;
// a name without a folder lands in the home folder, and the security wizard
// says why its list of scripts is empty.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <cstdlib>

#include "administrator/gui/file_dialogs.h"
#include "administrator/gui/input_boxes.h"
#include "administrator/gui/main_form.h"
#include "administrator/gui/new_netlogon_form.h"
#include "administrator/gui/new_security_form.h"
#include "common/core/language.h"
#include "common/gui/message_box.h"
#include "tests/administrator/wizard_test_support.h"
#include "tests/support/temp_dir.h"

namespace halvora::admin {
namespace {

// Expected wordings are looked up in the loaded language rather than typed into the tests, so a
// changed translation does not break them. It needs a loaded language, which the fixture's SetUp
// provides.
QString Text(const char* key) { return MessageBoxes::FromLocal(LangText("ADMINISTRATOR", key)); }
QString Q(const std::string& path) { return QString::fromLocal8Bit(path.c_str()); }

// HOME pointed into the test's folder while the test runs.
class HomeInside {
public:
    // The old value is copied before setenv runs, because the pointer from getenv need not stay
    // valid once the variable is changed. The final 1 makes setenv replace an existing HOME.
    explicit HomeInside(const std::string& home) {
        if (const char* old = std::getenv("HOME")) old_ = old;
        ::setenv("HOME", home.c_str(), 1);
    }
    // Being a destructor, this also runs when a fatal assertion leaves the test early, so later
    // tests in the process do not inherit a home folder that is about to vanish.
    ~HomeInside() { ::setenv("HOME", old_.c_str(), 1); }

private:
    std::string old_;
};

class ResultPages : public ::testing::Test {
protected:
    void SetUp() override {
        platform.programFolder = halvora::test::BinDir() + "/";
        // A fatal failure here makes gtest skip the test body, though TearDown still runs; that is
        // why TearDown checks both pointers before using them.
        ASSERT_TRUE(LoadAdministratorLanguage(platform));
        MessageBoxes::ClearForTest();
        FileDialogs::ClearForTest();
        InputBoxes::ClearForTest();
        ::mkdir((dir / "home").c_str(), 0755);
    }
    // Windows are closed first, then their pending deletions are run, and the language is freed
    // last, so no wizard outlives the texts it shows.
    void TearDown() override {
        if (launcher) launcher->close();
        if (security) security->close();
        test::ProcessDeletions();
        FreeLanguage();
    }
    // Steps count from 1, so StepCount() is also the number of the last panel. The label is found
    // by its object name, and findChild gives null when no such label exists, which the first test
    // checks before using it.
    QLabel* Note(StepWizardFrame* wizard) {
        return wizard->StepPanel(wizard->StepCount())
            ->findChild<QLabel*>(QStringLiteral("ResultNote"));
    }
    // The launcher wizard on its output step, a batch file chosen.
    void LauncherAtOutput() {
        launcher = new TNewNetlogon_Form(platform);
        launcher->show();
        launcher->Step_Next();
        launcher->Edit_1_Step_2->setText(QStringLiteral("C:\\Halvora\\Backup.exe"));
        launcher->Edit_2_Step_2->setText(QStringLiteral("C:\\Halvora\\daily.script"));
        // Three presses, for steps 2, 3 and 4, lead from step 2 to step 5. The two paths have to
        // be filled in before the first of them.
        for (int step = 2; step < 5; ++step) launcher->Step_Next();
        // A fatal assertion in a helper returns from the helper alone; the calling test carries on
        // with its next statement.
        ASSERT_EQ(test::ShownStep(*launcher), 5);
    }

    test::WizardTestPlatform platform;
    halvora::test::TempDir dir;
    QPointer<TNewNetlogon_Form> launcher;
    QPointer<TNewSecurity_Form> security;
};

TEST_F(ResultPages, AFailedWriteNamesThePathAndTheReasonAndBackLeadsToTheOutputStep) {
    LauncherAtOutput();
    // The parent folder is never created, so opening the file fails with the system's "No such
    // file or directory", the reason expected on the page below.
    const std::string missing = dir / "no such folder/NetLogon.bat";
    launcher->Edit_1_Step_5->setText(Q(missing));
    launcher->Step_Next();
    // A failed write still moves on to the result page; the failure is told there and not on the
    // output step.
    ASSERT_EQ(test::ShownStep(*launcher), 6);
    QLabel* note = Note(launcher);
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(note->isVisible());
    EXPECT_TRUE(note->text().contains(Q(missing))) << note->text().toStdString();
    EXPECT_TRUE(note->text().contains(QStringLiteral("No such file or directory")))
        << note->text().toStdString();
    EXPECT_EQ(launcher->Label1->text(), Text("WIZARD_FAILED_TITLE"));
    // Fatal, because click() on a disabled button does nothing and the steps below would then fail
    // for a misleading reason.
    ASSERT_TRUE(launcher->Button1->isEnabled());

    launcher->Button1->click();
    ASSERT_EQ(test::ShownStep(*launcher), 5);
    EXPECT_EQ(launcher->Edit_1_Step_5->text(), Q(missing)) << "nothing to type again";
    EXPECT_EQ(launcher->Button2->text(), Text("FORM_2_BUTTON_2"));

    const std::string good = dir / "NetLogon.bat";
    launcher->Edit_1_Step_5->setText(Q(good));
    launcher->Step_Next();
    ASSERT_EQ(test::ShownStep(*launcher), 6);
    EXPECT_TRUE(halvora::test::Exists(good));
    // The label fetched after the first attempt is read again, so this also requires the wizard to
    // reuse its result label and replace the failure text in it.
    EXPECT_EQ(note->text(), Text("WIZARD_WRITTEN").arg(Q(good)));
    EXPECT_FALSE(launcher->Button1->isEnabled()) << "a written file is done with";
    EXPECT_EQ(launcher->Button2->text(), Text("FORM_2_BUTTON_DONE"));
}

TEST_F(ResultPages, ANameWithoutAFolderIsWrittenIntoTheHomeFolderAndTheStepSaysSo) {
    // Set before the wizard is built, so the wizard meets this HOME whenever it looks. It is put
    // back at the end of the test body, before TearDown closes the window.
    HomeInside home(dir / "home");
    LauncherAtOutput();
    // Nothing was typed in this field: the bare name is the wizard's own proposal, and pressing
    // Next with it unchanged is the case under test.
    EXPECT_EQ(launcher->Edit_1_Step_5->text(), QStringLiteral("NetLogon.bat"));
    EXPECT_TRUE(launcher->Label_3_Step_5->isVisible());
    EXPECT_TRUE(launcher->Label_3_Step_5->text().contains(Q(dir / "home")));
    launcher->Step_Next();
    const std::string written = dir / "home/NetLogon.bat";
    EXPECT_TRUE(halvora::test::Exists(written));
    EXPECT_EQ(Note(launcher)->text(), Text("WIZARD_WRITTEN").arg(Q(written)));
}

TEST_F(ResultPages, AnEmptyOrMissingScriptsFolderIsNamedOnTheScriptsStep) {
    ::mkdir((dir / "empty").c_str(), 0755);
    halvora::test::WriteFile(dir / "full/daily.script", "/S:/a /D:/b\r\n");
    // An empty `said` stands for the good case: the label stays hidden and the one script is
    // listed. Otherwise it holds the exact text expected, and the list must be empty.
    struct Case {
        std::string folder;
        QString said;
    };
    // The first folder exists without scripts, the second is never created, and the third holds
    // one file with the .script ending. The first two must give different messages.
    const std::vector<Case> cases = {
        {dir / "empty",
         Text("FORM_3_SCRIPTS_EMPTY").arg(Q(dir / "empty"), QStringLiteral("script"))},
        {dir / "mispelt", Text("FORM_3_SCRIPTS_MISSING").arg(Q(dir / "mispelt"))},
        {dir / "full", QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        security = new TNewSecurity_Form(platform);
        security->show();
        security->Edit_2_Step_1->setText(Q(dir / "Language.ini"));
        // Presses on steps 1, 2 and 3 lead to step 4, where the scripts folder is entered. The
        // next press opens step 5, where the message and the list are checked.
        for (int step = 1; step < 4; ++step) security->Step_Next();
        security->Edit_2_Step_4->setText(Q(c.folder));
        security->Step_Next();
        ASSERT_EQ(test::ShownStep(*security), 5);
        EXPECT_EQ(security->Label_5_Step_5->isVisible(), !c.said.isEmpty());
        if (!c.said.isEmpty()) {
            EXPECT_EQ(security->Label_5_Step_5->text(), c.said);
        }
        EXPECT_EQ(security->ComboBox_1_Step_5->count(), c.said.isEmpty() ? 1 : 0);
        // The window has to be gone before the next round assigns a new one to `security`;
        // TearDown closes just the window the pointer holds at the end.
        security->close();
        test::ProcessDeletions();
    }
}

}  // namespace
}  // namespace halvora::admin
