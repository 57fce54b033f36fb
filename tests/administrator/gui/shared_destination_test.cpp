// The editor and jobs that share a destination: a synchronising job next to
// another job's backup would delete it, so the editor asks, No being the
// answer of Enter; the kind of each job is written in the list.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTreeWidget>

#include "administrator/gui/file_dialogs.h"
#include "administrator/gui/main_form.h"
#include "administrator/gui/new_script_form.h"
#include "common/core/language.h"
#include "common/gui/message_box.h"
#include "tests/administrator/wizard_test_support.h"
#include "tests/support/temp_dir.h"

namespace halvora::admin {
namespace {

// Looked up when called, so it gives the wording of the language that SetUp loaded; the expected
// questions are built from the same entries the editor uses.
QString Text(const char* key) { return MessageBoxes::FromLocal(LangText("ADMINISTRATOR", key)); }
// Paths are bytes in the local encoding and are converted once here, so fields and expected texts
// get the same string.
QString Q(const std::string& path) { return QString::fromLocal8Bit(path.c_str()); }

class SharedDestination : public ::testing::Test {
protected:
    void SetUp() override {
        platform.programFolder = halvora::test::BinDir() + "/";
        ASSERT_TRUE(LoadAdministratorLanguage(platform));
        MessageBoxes::ClearForTest();
        FileDialogs::ClearForTest();
        editor = new TNewScript_Form(platform);
        // Puts the editor into the state for a new script before it is shown. The test that builds
        // its own editors has to repeat both calls.
        editor->PrepareNew();
        editor->show();
        // Lets the window finish appearing before a test works with its fields and the focus.
        QApplication::processEvents();
    }
    void TearDown() override {
        // Runs before the language is freed. Deleting is harmless if the window is already gone,
        // since the pointer is then null.
        delete editor.data();
        FreeLanguage();
    }
    // The first job, then only the source changed, as the fields keep their
    // values for the next job.
    void TwoJobsIntoOneFolder(QAction* secondKind) {
        // The first job is a backup of docs into backup, and the assertion makes sure it was added
        // before the second is tried. The destination field is left alone, so the second job, with
        // mail as its source, goes into the same folder.
        editor->Edit1->setText(Q(dir / "docs"));
        editor->Edit2->setText(Q(dir / "backup"));
        editor->PopupBACKUP->trigger();
        ASSERT_EQ(editor->Jobs().size(), 1u);
        editor->Edit1->setText(Q(dir / "mail"));
        secondKind->trigger();
    }

    test::WizardTestPlatform platform;
    halvora::test::TempDir dir;
    QPointer<TNewScript_Form> editor;
};

TEST_F(SharedDestination, ASynchronisingJobIntoAnotherJobsBackupIsAskedAboutAndRefusedByDefault) {
    // No answer is queued, so the message box gives its default, which here is No.
    TwoJobsIntoOneFolder(editor->PopupSYNC);
    ASSERT_EQ(MessageBoxes::ShownTexts().size(), 1);
    const QString question = MessageBoxes::ShownTexts().at(0);
    // The new job is named first, with the number 2 it would have had in the list, then the job it
    // endangers, number 1. In each name the number is filled in first, then source and destination
    // in a single arg call, so a percent sign in the first path is not taken for a placeholder.
    const QString expected =
        Text("FORM_1_ASK_SYNC_OVERLAP")
            .arg(Text("FORM_1_JOB_NAMED").arg(2).arg(Q(dir / "mail"), Q(dir / "backup")),
                 Text("FORM_1_JOB_NAMED").arg(1).arg(Q(dir / "docs"), Q(dir / "backup")));
    EXPECT_EQ(question, expected);
    // Still the first job alone: the question comes before the job is added, so a No has nothing
    // to take back.
    EXPECT_EQ(editor->Jobs().size(), 1u) << "No, the default answer, adds nothing";
    EXPECT_EQ(editor->Edit1->text(), Q(dir / "mail")) << "the fields stay for another try";
}

TEST_F(SharedDestination, YesAddsTheJobAndOtherCombinationsAskNothing) {
    struct Case {
        const char* name;
        bool secondSync;
        std::string secondDestination;
        bool asked;
    };
    // Only the last case asks: it synchronises, and backup/mail lies inside the first job's backup
    // folder, so an equal path is not required. The first shares the folder but does not
    // synchronise; the second synchronises into a folder apart.
    const std::vector<Case> cases = {
        {"a backup job beside a backup job", false, dir / "backup", false},
        {"a synchronising job beside it", true, dir / "elsewhere", false},
        {"a synchronising job inside the first backup", true, dir / "backup/mail", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MessageBoxes::ClearForTest();
        // Each case starts with an editor that has no jobs, so the count of 2 at the end is made
        // up of this round's jobs alone.
        delete editor.data();
        editor = new TNewScript_Form(platform);
        editor->PrepareNew();
        editor->show();
        editor->Edit1->setText(Q(dir / "docs"));
        editor->Edit2->setText(Q(dir / "backup"));
        editor->PopupBACKUP->trigger();
        editor->Edit1->setText(Q(dir / "mail"));
        editor->Edit2->setText(Q(c.secondDestination));
        // Yes is queued in each case, so the second job is added whether or not a question comes.
        // The number of boxes shown tells the cases apart.
        MessageBoxes::QueueAnswers({true});
        (c.secondSync ? editor->PopupSYNC : editor->PopupBACKUP)->trigger();
        EXPECT_EQ(MessageBoxes::ShownTexts().size(), c.asked ? 1 : 0);
        EXPECT_EQ(editor->Jobs().size(), 2u);
    }
}

TEST_F(SharedDestination, TheKindIsWrittenInTheListAndTheDestinationIsReadyToBeReplaced) {
    editor->Edit1->setText(Q(dir / "docs"));
    // The two destinations lie side by side, neither inside the other, so the synchronising job
    // raises no question and both jobs reach the list.
    editor->Edit2->setText(Q(dir / "backup/docs"));
    editor->PopupSYNC->trigger();
    editor->Edit1->setText(Q(dir / "mail"));
    editor->Edit2->setText(Q(dir / "backup/mail"));
    editor->PopupBACKUP->trigger();
    ASSERT_EQ(editor->ListView->topLevelItemCount(), 2);
    // Columns count from 0, so 5 is the sixth, which matches the 6 in its key.
    EXPECT_EQ(editor->ListView->headerItem()->text(5), Text("FORM_1_LISTVIEW_6"));
    EXPECT_EQ(editor->ListView->topLevelItem(0)->text(5), Text("FORM_1_KIND_SYNC"));
    EXPECT_EQ(editor->ListView->topLevelItem(1)->text(5), Text("FORM_1_KIND_BACKUP"));
    // The fields keep their values; typing replaces the destination.
    EXPECT_EQ(editor->Edit1->text(), Q(dir / "mail"));
    EXPECT_TRUE(editor->Edit2->hasFocus() || QApplication::focusWidget() == editor->Edit2);
    // The whole destination is selected after adding a job, so the first key typed replaces it.
    // The next job then does not go into the same folder by oversight.
    EXPECT_EQ(editor->Edit2->selectedText(), Q(dir / "backup/mail"));
}

}  // namespace
}  // namespace halvora::admin
