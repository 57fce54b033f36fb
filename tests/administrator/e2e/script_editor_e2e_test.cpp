// From the script editor to a backup: a script written through the real
// editor window (driven by Qt Test, the way a user types and clicks) is run
// by the real runtime on a real tree.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidget>
#include <chrono>
#include <filesystem>

#include "administrator/gui/file_dialogs.h"
#include "administrator/gui/main_form.h"
#include "administrator/gui/new_script_form.h"
#include "common/core/language.h"
#include "common/core/platform.h"
#include "common/gui/message_box.h"
#include "tests/administrator/admin_window_support.h"

namespace halvora::admin {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::Not;
namespace fs = std::filesystem;

// Checks the script editor and the runtime together: jobs are entered through the editor's
// controls, saved under a file name queued for the dialog, and the saved script is then run as a
// separate process on a temporary tree. One test follows a single synchronising job in detail, the
// next a synchronising job aimed at another job's backup. The last starts the administrator
// program without its language file. In the editor tests the language is loaded before the form is
// created and freed only after the form is gone, and queued answers must be in place before the
// click that asks for them.
QString Q(const std::string& text) { return QString::fromStdString(text); }

// Gives the name the tests expect wherever the script says $COMPUTERNAME$. It goes through the
// same conversion function from the common code instead of using the raw host name.
std::string HostComputerName() {
    // The buffer starts zeroed and gethostname is given one byte less than its size, so the text
    // stays terminated even if a long name is cut.
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    return ComputerNameFromHostName(host);
}

TEST(ScriptEditorToBackup, AScriptWrittenInTheEditorIsRunByTheRuntime) {
    halvora::test::TempDir dir;
    const std::string source = dir / "office data";
    halvora::test::WriteFile(source + "/letter.txt", "Dear Ann,\n");
    // At 70000 bytes this file is larger than 64 KiB (65536 bytes), so a copy that stopped after
    // one block of that size would fail the comparison below.
    halvora::test::WriteFile(source + "/Projects/plan.odt", std::string(70000, 'p'));
    // The name holds a blank and the UTF-8 bytes of an accented letter. A hex escape takes in
    // every hex digit that follows it, so a letter from a to f or a digit placed right after \xA9
    // would need a split literal.
    halvora::test::WriteFile(source + "/Mein Ordner/\xC3\xA9t\xC3\xA9.txt", "summer");
    halvora::test::WriteFile(source + "/scratch.tmp", "temporary");
    const std::string computer = HostComputerName();
    const std::string backup = dir / ("backup/" + computer);
    // This file exists only in the backup. The synchronising job has to remove it, and the log has
    // to mention it.
    halvora::test::WriteFile(backup + "/old.txt", "gone from the source");

    // The editor, as the main window opens it, driven through its controls.
    test::RecordingTestPlatform platform;
    platform.programFolder = halvora::test::BinDir() + "/";
    ASSERT_TRUE(LoadAdministratorLanguage(platform));
    MessageBoxes::ClearForTest();
    FileDialogs::ClearForTest();
    auto* editor = new TNewScript_Form(platform);
    editor->PrepareNew();
    editor->show();
    // Key and mouse events are sent to the window from here on, so it has to be on screen first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editor));

    QTest::keyClicks(editor->Edit1, Q(source));
    QTest::keyClicks(editor->Edit2, Q(dir / "backup/"));
    // The button appends to what was typed: "backup/" becomes "backup/$COMPUTERNAME$/", as the
    // saved script shows further down.
    QTest::mouseClick(editor->Button4, Qt::LeftButton);  // + $COMPUTERNAME$/
    QTest::keyClicks(editor->Edit3, Q(dir / "logs/$COMPUTERNAME$.log"));
    QTest::mouseClick(editor->RadioButton2, Qt::LeftButton);
    QTest::keyClicks(editor->Edit4, QStringLiteral("tmp"));
    // Edit4 takes the extensions to skip. If the radio button had not enabled it, the test stops
    // here with a clear cause instead of failing later on the script's text.
    ASSERT_TRUE(editor->Edit4->isEnabled());

    // "Add job" drops the menu; the synchronising entry is chosen by keyboard.
    QTest::mouseClick(editor->Button1, Qt::LeftButton);
    // The menu may open only after the click has returned, and a key sent before it is visible
    // would not reach the chosen entry.
    ASSERT_TRUE(test::WaitFor([&] { return editor->PopupMenu->isVisible(); }, 5000));
    editor->PopupMenu->setActiveAction(editor->PopupSYNC);
    QTest::keyClick(editor->PopupMenu, Qt::Key_Return);
    ASSERT_TRUE(test::WaitFor([&] { return editor->ListView->topLevelItemCount() == 1; }, 5000));

    const std::string script = dir / "office.script";
    // The answer is queued before the click on Button3, because saving asks for the file name.
    FileDialogs::QueueAnswers({Q(script)});
    // The form goes away after saving, so from here on only the QPointer may be used to ask about
    // it; the plain pointer would dangle.
    QPointer<TNewScript_Form> watched = editor;
    QTest::mouseClick(editor->Button3, Qt::LeftButton);
    ASSERT_TRUE(test::WaitFor([&] { return watched.isNull(); }, 5000));
    // The whole file is compared, so option order, the final line break and the unreplaced
    // $COMPUTERNAME$ all count. The name is filled in only when the runtime runs the script, not
    // when the editor saves it.
    EXPECT_EQ(halvora::test::ReadFile(script),
              "/S:" + source + " /D:" + (dir / "backup/$COMPUTERNAME$/") + " /A:FALSE /SYNC /L:" +
                  (dir / "logs/$COMPUTERNAME$.log") + " /FILES_SKIP:tmp\r\n");
    FreeLanguage();

    // The real runtime, from a program folder of its own, with no effect
    // outside the temp folder.
    const std::string program = halvora::test::MakeProgramFolder(
        dir.path(),
        halvora::test::DeliveredLanguageIniWith("BACKUP_COUNTER=" + (dir / "total.txt") + "\r\n"));
    halvora::test::ProcessOptions options;
    // The run uses the plain C locale although one file has an accented name, so that name has to
    // be copied byte for byte without help from the locale.
    options.environment = {{"QT_QPA_PLATFORM", "offscreen"},
                           {"HALVORA_NONINTERACTIVE", "1"},
                           {"HALVORA_FAKE_EFFECTS", dir / "effects.log"},
                           {"LC_ALL", "C"}};
    options.workingFolder = dir.path();
    options.timeout = 120s;
    halvora::test::ProcessResult run =
        halvora::test::RunProcess({program + "/halvora", "/BACKUP", script, "/DAY:ALL"}, options);
    // A failed run ends the test here, since the file checks below would only repeat the failure.
    ASSERT_EQ(run.exitCode, 0) << run.standardError;

    EXPECT_EQ(halvora::test::ReadFile(backup + "/letter.txt"), "Dear Ann,\n");
    EXPECT_EQ(halvora::test::ReadFile(backup + "/Projects/plan.odt"), std::string(70000, 'p'));
    EXPECT_EQ(halvora::test::ReadFile(backup + "/Mein Ordner/\xC3\xA9t\xC3\xA9.txt"), "summer");
    // Two different reasons for absence: scratch.tmp was never to be copied because of
    // /FILES_SKIP:tmp, while old.txt was there before and was removed by /SYNC.
    EXPECT_FALSE(fs::exists(backup + "/scratch.tmp"));
    EXPECT_FALSE(fs::exists(backup + "/old.txt"));

    // The log's own name contains $COMPUTERNAME$ too, so finding the file under this name shows
    // that the runtime replaces it in /L: as well as in /D:.
    const std::string log = halvora::test::ReadFile(dir / ("logs/" + computer + ".log"));
    EXPECT_THAT(log, HasSubstr(computer));
    EXPECT_THAT(log, HasSubstr(source + "/letter.txt"));
    EXPECT_THAT(log, HasSubstr(source + "/Projects/plan.odt"));
    // Copied files are looked up by their source path, but the removed one by its path in the
    // backup, the only place it existed.
    EXPECT_THAT(log, HasSubstr(backup + "/old.txt"));
    EXPECT_THAT(log, Not(HasSubstr("scratch.tmp")));
    EXPECT_FALSE(halvora::test::Exists(dir / "effects.log"));
}

// The second job differs from the first only in its source and is made a
// synchronising job: the editor refuses it unless told otherwise, and a
// script that holds it all the same loses nothing of the first job's backup.
TEST(ScriptEditorToBackup, ASynchronisingJobIntoAnotherJobsBackupIsRefusedAndHarmless) {
    halvora::test::TempDir dir;
    const std::string docs = dir / "docs";
    const std::string mail = dir / "mail";
    // None of these forty letters exists in the mail folder, so a synchronisation of mail that
    // cleaned the shared target would have forty files to delete.
    for (int i = 0; i < 40; ++i) {
        halvora::test::WriteFile(docs + "/letter" + std::to_string(i) + ".txt", "letter");
    }
    halvora::test::WriteFile(mail + "/inbox.mbox", "From ann");
    const std::string backup = dir / "backup";

    test::RecordingTestPlatform platform;
    platform.programFolder = halvora::test::BinDir() + "/";
    ASSERT_TRUE(LoadAdministratorLanguage(platform));
    MessageBoxes::ClearForTest();
    FileDialogs::ClearForTest();
    auto* editor = new TNewScript_Form(platform);
    editor->PrepareNew();
    editor->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editor));
    QTest::keyClicks(editor->Edit1, Q(docs));
    QTest::keyClicks(editor->Edit2, Q(backup));
    // Triggering the action directly adds the job without opening the menu; the menu itself is
    // covered by the test above.
    editor->PopupBACKUP->trigger();
    // Only the source is replaced. Edit2 keeps its text, so both jobs share one target folder,
    // which is the conflict under test.
    editor->Edit1->clear();
    QTest::keyClicks(editor->Edit1, Q(mail));
    editor->PopupSYNC->trigger();
    // No answer was queued, so the question gets its default answer and the list keeps its single
    // job.
    ASSERT_EQ(MessageBoxes::ShownTexts().size(), 1);
    EXPECT_EQ(editor->ListView->topLevelItemCount(), 1) << "refused by the default answer";

    // Told to add it all the same, the script holds both jobs.
    MessageBoxes::QueueAnswers({true});
    // The fields still hold the refused job, so triggering again asks the same question, this time
    // with the queued yes.
    editor->PopupSYNC->trigger();
    ASSERT_EQ(editor->ListView->topLevelItemCount(), 2);
    const std::string script = dir / "office.script";
    FileDialogs::QueueAnswers({Q(script)});
    QPointer<TNewScript_Form> watched = editor;
    QTest::mouseClick(editor->Button3, Qt::LeftButton);
    ASSERT_TRUE(test::WaitFor([&] { return watched.isNull(); }, 5000));
    FreeLanguage();

    const std::string program = halvora::test::MakeProgramFolder(
        dir.path(),
        halvora::test::DeliveredLanguageIniWith("BACKUP_COUNTER=" + (dir / "total.txt") + "\r\n"));
    halvora::test::ProcessOptions options;
    options.environment = {{"QT_QPA_PLATFORM", "offscreen"},
                           {"HALVORA_NONINTERACTIVE", "1"},
                           {"HALVORA_FAKE_EFFECTS", dir / "effects.log"},
                           {"LC_ALL", "C"}};
    options.workingFolder = dir.path();
    options.timeout = 120s;
    halvora::test::ProcessResult run =
        halvora::test::RunProcess({program + "/halvora", "/BACKUP", script, "/DAY:ALL"}, options);
    // Exit codes 0 and 1 both pass: what matters here is that the files survive, not whether the
    // runtime reports the conflict.
    EXPECT_LE(run.exitCode, 1) << run.standardError;
    for (int i = 0; i < 40; ++i) {
        EXPECT_EQ(halvora::test::ReadFile(backup + "/letter" + std::to_string(i) + ".txt"),
                  "letter")
            << i;
    }
    // The second job must still do its copying; keeping the letters by skipping the job altogether
    // would not pass.
    EXPECT_EQ(halvora::test::ReadFile(backup + "/inbox.mbox"), "From ann");
}

// The program must end by itself with a message on standard error. Nobody is there to close a
// window, so a program that waited for a click would run into the timeout.
TEST(AdministratorProgram, WithoutItsLanguageFileItSaysSoAndEnds) {
    halvora::test::TempDir dir;
    const std::string program = halvora::test::MakeProgramFolder(dir.path(), "");
    // Guards the premise: if the folder helper ever supplied a language file here, the test would
    // no longer check the missing-file case.
    ASSERT_FALSE(halvora::test::Exists(program + "/Language.ini"));
    halvora::test::ProcessOptions options;
    options.environment = {{"QT_QPA_PLATFORM", "offscreen"},
                           {"HALVORA_NONINTERACTIVE", "1"},
                           {"HALVORA_FAKE_EFFECTS", dir / "effects.log"}};
    options.workingFolder = dir.path();
    options.timeout = 60s;
    halvora::test::ProcessResult run =
        halvora::test::RunProcess({program + "/halvora-admin"}, options);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_THAT(run.standardError, HasSubstr("Language error!"));
}

}  // namespace
}  // namespace halvora::admin
