// The script editor window under the offscreen platform. Dialogs are
// answered through the wrappers; the window is driven without a modal loop
// (PrepareNew/PrepareOpen and show), except where the modal start itself is
// what is tested.

#include "administrator/gui/new_script_form.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <filesystem>

#include "administrator/core/script_editor_texts.h"
#include "administrator/core/script_writer.h"
#include "administrator/gui/file_dialogs.h"
#include "administrator/gui/main_form.h"
#include "common/core/language.h"
#include "common/gui/message_box.h"
#include "tests/administrator/admin_window_support.h"
#include "tests/administrator/window_text_keys.h"

namespace halvora::admin {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Drives the script editor through its fields, buttons and popup actions and checks the job list,
// the questions it asks and the script files it writes and reads. The fields describe one job;
// PopupBACKUP and PopupSYNC add it as a row, and Button3 saves the rows. Answers for dialogs and
// boxes have to be queued before the click that needs them, and their static records are emptied
// in SetUp. An editor deletes itself after a successful save or a failed open, so pending
// deletions are run before a test checks that it is gone.
QString Text(const char* key) { return MessageBoxes::FromLocal(LangText("ADMINISTRATOR", key)); }

// The row has to exist, since topLevelItem returns null past the end; the tests assert the row
// count first. The cells are source, destination, the text for the check box, log file and filter.
QStringList Row(QTreeWidget* list, int row) {
    QStringList cells;
    for (int column = 0; column < 5; ++column) cells << list->topLevelItem(row)->text(column);
    return cells;
}

// Starts each test with one empty, visible editor. The QPointer turns null when the editor
// releases itself, so the fixture does not delete it twice.
class ScriptEditor : public ::testing::Test {
protected:
    void SetUp() override {
        platform.programFolder = halvora::test::BinDir() + "/";
        ASSERT_TRUE(LoadAdministratorLanguage(platform));
        MessageBoxes::ClearForTest();
        FileDialogs::ClearForTest();
        form = new TNewScript_Form(platform);
        // Readies the editor without a modal loop, which would keep SetUp from returning.
        form->PrepareNew();
        form->show();
    }
    void TearDown() override {
        // Deleting null does nothing, so this also holds after a save has released the editor. The
        // next line removes editors that wait for a deferred deletion, while the texts are still
        // loaded.
        delete form.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        FreeLanguage();
    }

    // Leaving out the log empties Edit3, so the path of an earlier job does not slip into the next
    // one.
    void Fill(const QString& source, const QString& destination, const QString& log = {}) {
        form->Edit1->setText(source);
        form->Edit2->setText(destination);
        form->Edit3->setText(log);
    }
    void Select(int row) { form->ListView->setCurrentItem(form->ListView->topLevelItem(row)); }

    test::RecordingTestPlatform platform;
    QPointer<TNewScript_Form> form;
    halvora::test::TempDir dir;
};

TEST_F(ScriptEditor, AFreshEditorHasNothingToSave) {
    EXPECT_EQ(form->windowTitle(), Text("FORM_1_TITLE"));
    // The design size is the least; a larger font may need more.
    EXPECT_GE(form->width(), 510);
    EXPECT_GE(form->height(), 403);
    EXPECT_EQ(form->ListView->topLevelItemCount(), 0);
    EXPECT_EQ(form->ListView->headerItem()->text(4), Text("FORM_1_LISTVIEW_5"));
    EXPECT_FALSE(form->CheckBox1->isChecked());
    EXPECT_TRUE(form->RadioButton1->isChecked());
    // The first filter choice takes all files, so the extension list and the button for its
    // defaults are off. Button3 is off because saving needs at least one row.
    EXPECT_FALSE(form->Edit4->isEnabled());
    EXPECT_FALSE(form->Button6->isEnabled());
    EXPECT_FALSE(form->Button3->isEnabled());
    EXPECT_EQ(form->PopupSYNC->text(), Text("FORM_1_POPUPSYNC"));
    for (QLineEdit* edit : {form->Edit1, form->Edit2, form->Edit3, form->Edit4})
        EXPECT_TRUE(edit->text().isEmpty());
}

TEST_F(ScriptEditor, AddingAndRemovingJobsKeepsSavingPossibleExactlyWithRows) {
    Fill(QStringLiteral("/home/ann"), QStringLiteral("/srv/backup/"));
    form->CheckBox1->setChecked(true);
    form->PopupBACKUP->trigger();
    ASSERT_EQ(form->ListView->topLevelItemCount(), 1);
    EXPECT_TRUE(form->Button3->isEnabled());
    EXPECT_EQ(Row(form->ListView, 0),
              (QStringList{QStringLiteral("/home/ann"), QStringLiteral("/srv/backup/"),
                           Text("FORM_1_CHECK"), QString(), Text("FORM_1_EXT_ALLnote")}));
    // The fields stay for the next job.
    EXPECT_EQ(form->Edit1->text(), QStringLiteral("/home/ann"));

    form->CheckBox1->setChecked(false);
    form->RadioButton2->click();
    form->Edit4->setText(QStringLiteral("tmp"));
    form->Edit3->setText(QStringLiteral("/var/log/ann.log"));
    // A synchronising job into the first job's folder, confirmed.
    MessageBoxes::QueueAnswers({true});
    // Both jobs go to /srv/backup/ and this one synchronises, so a question comes first; the
    // queued yes lets the row in.
    form->PopupSYNC->trigger();
    ASSERT_EQ(form->ListView->topLevelItemCount(), 2);
    // The last cell joins the note for the filter and the typed list, so here it ends in tmp.
    EXPECT_EQ(Row(form->ListView, 1),
              (QStringList{QStringLiteral("/home/ann"), QStringLiteral("/srv/backup/"),
                           Text("FORM_1_UNCHECK"), QStringLiteral("/var/log/ann.log"),
                           Text("FORM_1_EXT_EXCEPTnote") + QLatin1String("tmp")}));
    // No column shows whether a job synchronises, so this is read from Jobs, which has the order
    // of the rows.
    EXPECT_TRUE(form->Jobs()[1].Sync);
    EXPECT_FALSE(form->Jobs()[0].Sync);

    // Remove with nothing selected does nothing.
    form->ListView->clearSelection();
    // clearSelection alone can leave a current item behind, so that is taken away as well.
    form->ListView->setCurrentItem(nullptr);
    form->Button2->click();
    EXPECT_EQ(form->ListView->topLevelItemCount(), 2);

    Select(0);
    form->Button2->click();
    ASSERT_EQ(form->ListView->topLevelItemCount(), 1);
    // With row 0 gone, the synchronising job moves up to index 0 in the list and in Jobs alike.
    EXPECT_TRUE(form->Jobs()[0].Sync);
    EXPECT_TRUE(form->Button3->isEnabled());
    Select(0);
    form->Button2->click();
    EXPECT_EQ(form->ListView->topLevelItemCount(), 0);
    EXPECT_FALSE(form->Button3->isEnabled());
}

TEST_F(ScriptEditor, DoubleClickLoadsTheRowBackIntoTheFields) {
    Fill(QStringLiteral("/data"), QStringLiteral("/b/$COMPUTERNAME$/"), QStringLiteral("/l.log"));
    form->CheckBox1->setChecked(true);
    form->RadioButton3->click();
    form->Edit4->setText(QStringLiteral("doc xls"));
    form->PopupBACKUP->trigger();
    // The fields are set to other values first, so what is checked after the load can only come
    // from the row.
    Fill(QString(), QString());
    form->CheckBox1->setChecked(false);
    form->RadioButton1->click();
    form->Edit4->setText(QStringLiteral("stays until loaded"));

    // With no row selected nothing changes.
    form->ListView->setCurrentItem(nullptr);
    // The handler is given no item; it goes by the current row of the list.
    form->ListViewDblClick();
    EXPECT_TRUE(form->Edit1->text().isEmpty());

    Select(0);
    form->ListViewDblClick();
    EXPECT_EQ(form->Edit1->text(), QStringLiteral("/data"));
    EXPECT_EQ(form->Edit2->text(), QStringLiteral("/b/$COMPUTERNAME$/"));
    EXPECT_EQ(form->Edit3->text(), QStringLiteral("/l.log"));
    EXPECT_TRUE(form->CheckBox1->isChecked());
    EXPECT_TRUE(form->RadioButton3->isChecked());
    EXPECT_EQ(form->Edit4->text(), QStringLiteral("doc xls"));
    EXPECT_TRUE(form->Edit4->isEnabled());
    EXPECT_TRUE(form->Button6->isEnabled());
    // Loading copies the row and leaves it in the list, so adding the fields again would make a
    // second row.
    EXPECT_EQ(form->ListView->topLevelItemCount(), 1);
}

TEST_F(ScriptEditor, FilterChoiceEnablesTheListAndFillsTheDefaults) {
    struct Case {
        QRadioButton* radio;
        bool enabled;
        QString defaults;
    };
    // RadioButton1 is checked from the start, so it comes last: clicked first, it would change
    // nothing.
    const Case cases[] = {
        {form->RadioButton2, true, Text("FORM_1_EXT_EXCEPT")},
        {form->RadioButton3, true, Text("FORM_1_EXT_BACKUP")},
        {form->RadioButton1, false, QString()},
    };
    for (const Case& c : cases) {
        // Choosing a filter must leave the typed list alone; only the button for the defaults
        // replaces it.
        form->Edit4->setText(QStringLiteral("kept"));
        c.radio->click();
        EXPECT_EQ(form->Edit4->isEnabled(), c.enabled) << c.radio->objectName().toStdString();
        EXPECT_EQ(form->Button6->isEnabled(), c.enabled);
        EXPECT_EQ(form->Edit4->text(), QStringLiteral("kept"));
        // Called directly because with RadioButton1 the button is disabled and its click() would
        // do nothing. For that choice the handler empties the field.
        form->Button6Click();
        EXPECT_EQ(form->Edit4->text(), c.defaults);
    }
    // Were this text empty, the comparison in the loop would also pass with no defaults filled in.
    EXPECT_FALSE(Text("FORM_1_EXT_EXCEPT").isEmpty());
}

TEST_F(ScriptEditor, ComputerNameButtonAppendsThePlaceholder) {
    form->Edit2->setText(QStringLiteral("/srv/backup/"));
    form->Button4->click();
    EXPECT_EQ(form->Edit2->text(), QStringLiteral("/srv/backup/$COMPUTERNAME$/"));
    form->Edit2->setText(QStringLiteral("/srv/b"));
    form->Button4->click();
    // The placeholder is put at the end as it stands. No slash is added before it, so /srv/b turns
    // into a folder name that starts with b.
    EXPECT_EQ(form->Edit2->text(), QStringLiteral("/srv/b$COMPUTERNAME$/"));
}

TEST_F(ScriptEditor, AJobTheRuntimeWouldMisreadIsRefusedWithTheReason) {
    // In a script line a blank and a slash begin the next option, as in "/S:/data /D:/b", so this
    // source would be cut off after "My Docs".
    Fill(QStringLiteral("/home/ann/My Docs /old"), QStringLiteral("/srv/b"));
    // Only the difference counts, so beeps from building the window do not matter.
    int beeps = platform.beeps;
    form->PopupBACKUP->trigger();
    EXPECT_EQ(form->ListView->topLevelItemCount(), 0);
    ASSERT_EQ(MessageBoxes::ShownTexts().size(), 1);
    EXPECT_THAT(MessageBoxes::ShownTexts()[0].toStdString(),
                HasSubstr(Text("FORM_1_REFUSED").toStdString()));
    EXPECT_THAT(MessageBoxes::ShownTexts()[0].toStdString(), HasSubstr("My Docs /old"));
    EXPECT_EQ(platform.beeps, beeps + 1);
    EXPECT_FALSE(form->Button3->isEnabled());
}

TEST_F(ScriptEditor, EmptyOrOverlappingFoldersAreAskedAbout) {
    struct Case {
        QString source;
        QString destination;
        const char* question;
    };
    const Case cases[] = {
        {QString(), QStringLiteral("/srv/b"), "FORM_1_ASK_EMPTY"},
        {QStringLiteral("/home/ann"), QString(), "FORM_1_ASK_EMPTY"},
        {QStringLiteral("/home/ann"), QStringLiteral("/home/ann/backup"), "FORM_1_ASK_OVERLAP"},
    };
    // The list is not emptied between the cases, so the expected count runs on: 1, 2 and 3 after
    // the three yes answers.
    int rows = 0;
    for (const Case& c : cases) {
        // No comes first and must leave the count alone; yes then adds the very same job.
        for (bool yes : {false, true}) {
            MessageBoxes::ClearForTest();
            MessageBoxes::QueueAnswers({yes});
            Fill(c.source, c.destination);
            form->PopupBACKUP->trigger();
            EXPECT_THAT(MessageBoxes::ShownTexts(), ElementsAre(Text(c.question)));
            if (yes) ++rows;
            EXPECT_EQ(form->ListView->topLevelItemCount(), rows) << c.question << yes;
        }
    }
    // An ordinary job asks nothing.
    MessageBoxes::ClearForTest();
    // The first case left a row that also goes to /srv/b. Two plain backups share the folder here
    // without a question; the tests that mix in a synchronising job get one.
    Fill(QStringLiteral("/home/ann"), QStringLiteral("/srv/b"));
    form->PopupBACKUP->trigger();
    EXPECT_THAT(MessageBoxes::ShownTexts(), IsEmpty());
    EXPECT_EQ(form->ListView->topLevelItemCount(), rows + 1);
}

TEST_F(ScriptEditor, SavingWritesTheScriptAndClosesTheEditor) {
    Fill(QStringLiteral("/data"), QStringLiteral("/b/$COMPUTERNAME$/"));
    form->RadioButton2->click();
    form->Edit4->setText(QStringLiteral("tmp"));
    form->PopupSYNC->trigger();
    // Edit4 still holds tmp, but with all files chosen the second line is written without
    // /FILES_SKIP.
    form->RadioButton1->click();
    MessageBoxes::QueueAnswers({true});  // both jobs into one folder, confirmed
    form->PopupBACKUP->trigger();
    // Drops the question from the record, so only the box about saving is compared below.
    MessageBoxes::ClearForTest();

    const QString path = QString::fromStdString(dir / "office.script");
    FileDialogs::QueueAnswers({path});
    form->Button3->click();
    // An empty log still gives "/L:" and a blank, so the second line ends in a blank before CR LF.
    // /SYNC stands only in the line added through PopupSYNC.
    EXPECT_EQ(halvora::test::ReadFile(dir / "office.script"),
              "/S:/data /D:/b/$COMPUTERNAME$/ /A:FALSE /SYNC /L: /FILES_SKIP:tmp\r\n"
              "/S:/data /D:/b/$COMPUTERNAME$/ /A:FALSE /L: \r\n");
    EXPECT_THAT(MessageBoxes::ShownTexts(), ElementsAre(Text("FORM_1_SAVED")));
    ASSERT_EQ(FileDialogs::Requests().size(), 1);
    FileDialogRequest asked = FileDialogs::Requests()[0];
    EXPECT_EQ(asked.kind, FileDialogRequest::Kind::SaveFile);
    EXPECT_EQ(asked.title, Text("FORM_1_SAVEDIALOG"));
    EXPECT_EQ(asked.defaultSuffix, QStringLiteral("script"));
    EXPECT_EQ(asked.filter, QStringLiteral("*.script|*.script|*.*|*.*"));
    EXPECT_TRUE(asked.proposed.isEmpty());
    EXPECT_TRUE(asked.confirmOverwrite);
    // Closed and released.
    EXPECT_TRUE(test::WaitFor([&] { return form.isNull(); }));
}

TEST_F(ScriptEditor, AFailedSaveIsReportedAndTheEditorStaysWithItsList) {
    Fill(QStringLiteral("/data"), QStringLiteral("/b"));
    form->PopupBACKUP->trigger();
    // A folder that already bears the chosen name makes the save fail with EISDIR, whatever rights
    // the tests run with.
    std::filesystem::create_directories(dir / "in the way.script");
    const QString blocked = QString::fromStdString(dir / "in the way.script");
    const QString cancel;
    FileDialogs::QueueAnswers({blocked, cancel});
    form->Button3->click();
    ASSERT_EQ(MessageBoxes::ShownTexts().size(), 1);
    const std::string shown = MessageBoxes::ShownTexts()[0].toStdString();
    EXPECT_THAT(shown, HasSubstr(Text("FORM_1_SAVE_FAILED").toStdString()));
    EXPECT_THAT(shown, HasSubstr(blocked.toStdString()));
    EXPECT_THAT(shown, HasSubstr(std::strerror(EISDIR)));
    // The failed save must not leave a file inside that folder either.
    EXPECT_TRUE(std::filesystem::is_empty(dir / "in the way.script"));

    // Runs pending deletions: had the failed save released the editor, the pointer would be null
    // now.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(form.isNull());
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->ListView->topLevelItemCount(), 1);
    // The next save proposes the name chosen last; cancelling writes nothing.
    form->Button3->click();
    ASSERT_EQ(FileDialogs::Requests().size(), 2);
    EXPECT_EQ(FileDialogs::Requests()[1].proposed, blocked);
    // Still the one box of the failed save; cancelling shows none.
    EXPECT_EQ(MessageBoxes::ShownTexts().size(), 1);
    EXPECT_TRUE(form->isVisible());
}

TEST_F(ScriptEditor, OpeningAScriptFillsTheListReadyToSave) {
    // Only the second line becomes a job. Its "/s:" and "True" are accepted although the editor
    // writes them in capitals; the third line starts with a blank and is skipped, as is the
    // comment line.
    halvora::test::WriteFile(dir / "old.script",
                             "; written by hand\r\n"
                             "/s:/home/ann /D:/srv/b /A:True /SYNC /L:/var/log/a.log "
                             "/FILES_ONLY:doc\r\n"
                             " /S:/skipped /D:/x /A:FALSE /L: \r\n");
    FileDialogs::QueueAnswers({QString::fromStdString(dir / "old.script")});
    auto* opened = new TNewScript_Form(platform);
    ASSERT_TRUE(opened->PrepareOpen());
    opened->show();
    ASSERT_EQ(opened->ListView->topLevelItemCount(), 1);
    EXPECT_EQ(Row(opened->ListView, 0),
              (QStringList{QStringLiteral("/home/ann"), QStringLiteral("/srv/b"),
                           Text("FORM_1_CHECK"), QStringLiteral("/var/log/a.log"),
                           Text("FORM_1_EXT_BACKUPnote") + QLatin1String("doc")}));
    EXPECT_TRUE(opened->Jobs()[0].Sync);
    EXPECT_TRUE(opened->Button3->isEnabled());
    EXPECT_EQ(FileDialogs::Requests()[0].title, Text("FORM_1_LOADDIALOG"));

    // Saved again in the editor's own form; the other lines are dropped.
    FileDialogs::QueueAnswers({QString::fromStdString(dir / "new.script")});
    opened->Button3->click();
    // "/s:" has become "/S:" and "True" has become "TRUE", while the paths and the filter are
    // unchanged.
    EXPECT_EQ(halvora::test::ReadFile(dir / "new.script"),
              "/S:/home/ann /D:/srv/b /A:TRUE /SYNC /L:/var/log/a.log /FILES_ONLY:doc\r\n");
    // The name of the opened script was not proposed.
    EXPECT_TRUE(FileDialogs::Requests()[1].proposed.isEmpty());
    // The saved editor is deleted by now, so the plain pointer must not be used after this.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(ScriptEditor, AScriptThatCannotBeReadIsReportedAndNoWindowStays) {
    // The length is given because the text holds a zero byte, where a plain literal would end: 5
    // characters of "/S:/a" and 3 more bytes make 8.
    halvora::test::WriteFile(dir / "binary.script", std::string("/S:/a\0\1\2", 8));
    struct Case {
        std::string file;
        const char* key;
    };
    for (const Case& c : {Case{dir / "missing.script", "FORM_1_OPEN_FAILED"},
                          Case{dir / "binary.script", "FORM_1_DAMAGED"}}) {
        MessageBoxes::ClearForTest();
        FileDialogs::QueueAnswers({QString::fromStdString(c.file)});
        QPointer<TNewScript_Form> editor = new TNewScript_Form(platform);
        // Runs the whole modal start. It returns here without anyone closing a window, because the
        // editor is not shown for a file it cannot read.
        editor->StartOpen();
        ASSERT_EQ(MessageBoxes::ShownTexts().size(), 1) << c.file;
        EXPECT_THAT(MessageBoxes::ShownTexts()[0].toStdString(),
                    HasSubstr(Text(c.key).toStdString()));
        EXPECT_THAT(MessageBoxes::ShownTexts()[0].toStdString(), HasSubstr(c.file));
        // The editor asks for its own deletion, which is run here before the pointer is checked.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(editor.isNull());
    }
}

TEST_F(ScriptEditor, TheSourceCellIsEditedInPlaceWithTheSameChecks) {
    Fill(QStringLiteral("/data"), QStringLiteral("/b"));
    form->PopupBACKUP->trigger();
    QTreeWidgetItem* item = form->ListView->topLevelItem(0);
    // Setting the text raises the same change signal as an edit finished by hand, so the check
    // runs without opening a cell editor.
    item->setText(0, QStringLiteral("/home/ann"));
    EXPECT_EQ(form->Jobs()[0].Source, "/home/ann");
    item->setText(0, QStringLiteral("/home/ann /old"));
    EXPECT_EQ(form->Jobs()[0].Source, "/home/ann");
    // The refused text is taken back from the cell too, so the list and Jobs agree. Putting the
    // old text back brings up no second box.
    EXPECT_EQ(item->text(0), QStringLiteral("/home/ann"));
    EXPECT_EQ(MessageBoxes::ShownTexts().size(), 1);
    // Only the source cell opens an editor.
    EXPECT_TRUE(item->flags() & Qt::ItemIsEditable);
    // The editable flag holds for the whole row, so the delegate has to keep the other columns
    // closed by returning no editor.
    EXPECT_EQ(form->ListView->itemDelegate()->createEditor(form->ListView, {},
                                                           form->ListView->model()->index(0, 1)),
              nullptr);
}

TEST_F(ScriptEditor, BrowsingFillsTheFieldsAndHelpOpensTheScriptPage) {
    // Used up in the order of the four clicks; the empty third answer is the cancelled browse.
    FileDialogs::QueueAnswers({QStringLiteral("/home/ann"), QStringLiteral("/srv/b"), QString(),
                               QStringLiteral("/var/log/x.log")});
    form->TransparentButton1->click();
    form->TransparentButton2->click();
    form->TransparentButton2->click();  // cancelled: the field keeps its path
    form->TransparentButton3->click();
    EXPECT_EQ(form->Edit1->text(), QStringLiteral("/home/ann"));
    EXPECT_EQ(form->Edit2->text(), QStringLiteral("/srv/b"));
    EXPECT_EQ(form->Edit3->text(), QStringLiteral("/var/log/x.log"));
    QList<FileDialogRequest> asked = FileDialogs::Requests();
    ASSERT_EQ(asked.size(), 4);
    EXPECT_EQ(asked[0].kind, FileDialogRequest::Kind::Folder);
    // The second browse starts where the first ended.
    EXPECT_EQ(asked[1].proposed, QStringLiteral("/home/ann"));
    EXPECT_EQ(asked[3].kind, FileDialogRequest::Kind::OpenFile);
    EXPECT_EQ(asked[3].title, Text("FORM_1_BROWSELOG"));
    EXPECT_EQ(asked[3].filter, QStringLiteral("*.log|*.log|*.*|*.*"));
    EXPECT_EQ(asked[3].defaultSuffix, QStringLiteral("log"));

    form->Button5->click();
    EXPECT_THAT(platform.opened, ElementsAre(halvora::test::BinDir() + "/HELP/deploy1.htm"));
}

TEST_F(ScriptEditor, PathBytesThatAreNoUtf8SurviveTheWindow) {
    // The byte E9 is é in Latin-1 but no valid UTF-8 before a slash, while the last folder is
    // "été" in proper UTF-8. The window has to show the good part correctly and still keep the odd
    // byte.
    const std::string latin1 = "/srv/caf\xE9/\xC3\xA9t\xC3\xA9";
    halvora::test::WriteFile(dir / "latin.script", "/S:" + latin1 + " /D:/b /A:FALSE /L: \r\n");
    FileDialogs::QueueAnswers({QString::fromStdString(dir / "latin.script")});
    auto* opened = new TNewScript_Form(platform);
    ASSERT_TRUE(opened->PrepareOpen());
    opened->show();
    opened->ListView->setCurrentItem(opened->ListView->topLevelItem(0));
    opened->ListViewDblClick();
    // The path has now gone from the file into a job, from there into the field and back into a
    // second job, which must hold the same bytes.
    opened->PopupBACKUP->trigger();
    ASSERT_EQ(opened->Jobs().size(), 2u);
    EXPECT_EQ(opened->Jobs()[1].Source, latin1);
    EXPECT_EQ(opened->Edit1->text().right(3), QStringLiteral("été"));
    // This editor is neither saved nor closed, so it does not release itself.
    delete opened;
}

TEST_F(ScriptEditor, EveryKeyReadIsListedForTheWindow) {
    // The editor from SetUp was built with the full language; the new one is built after the short
    // table has been loaded. The steps that follow aim to bring up each text once, refusals and
    // failures included.
    delete form.data();
    ASSERT_TRUE(test::LoadListedTextsOnly(test::ScriptEditorKeys(), dir / "texts"));
    form = new TNewScript_Form(platform);
    form->PrepareNew();
    form->show();
    // The blank and slash in the source bring up the refusal.
    Fill(QStringLiteral("/a /b"), QStringLiteral(""));
    form->PopupBACKUP->trigger();
    // One yes is for the empty source, the other for a destination inside its source.
    MessageBoxes::QueueAnswers({true, true});
    Fill(QString(), QStringLiteral("/b"));
    form->PopupBACKUP->trigger();
    Fill(QStringLiteral("/a"), QStringLiteral("/a/b"));
    form->PopupSYNC->trigger();
    for (QRadioButton* radio : {form->RadioButton2, form->RadioButton3}) {
        radio->click();
        form->Button6Click();
        form->PopupBACKUP->trigger();
    }
    // A folder, a log file and two save names. The first save name is an existing folder, so that
    // save fails and the editor stays open for the second.
    FileDialogs::QueueAnswers({QStringLiteral("/x"), QStringLiteral("/x.log"),
                               QString::fromStdString(dir.path()),
                               QString::fromStdString(dir / "ok.script")});
    form->TransparentButton1->click();
    form->TransparentButton3->click();
    form->Button3->click();  // fails: a folder
    form->Button3->click();
    FileDialogs::QueueAnswers({QString::fromStdString(dir / "missing.script")});
    // Brings up the text for a file that cannot be opened. Its deferred deletion is left to
    // TearDown.
    TNewScript_Form* failing = new TNewScript_Form(platform);
    failing->StartOpen();
    EXPECT_THAT(test::MissingTextsShown(), IsEmpty());
}

// The main window's script menu: a fresh editor for every use.
class ScriptMenu : public ScriptEditor {};

TEST_F(ScriptMenu, EachEntryOpensAFreshEditorAndACancelledOpenLeavesNone) {
    TForm1 main(platform);
    main.show();
    std::vector<int> rowsSeen;
    std::vector<TNewScript_Form*> seen;
    auto inspectAndClose = [&](bool addRow) {
        // Has to be set up before a menu entry is triggered: the trigger returns only when the
        // editor closes, and the timer fires inside that loop. addRow is copied because the
        // parameter is gone by the time the inner lambda runs.
        QTimer::singleShot(0, [&, addRow] {
            auto* editor = qobject_cast<TNewScript_Form*>(QApplication::activeModalWidget());
            if (editor == nullptr) return;
            seen.push_back(editor);
            rowsSeen.push_back(editor->ListView->topLevelItemCount());
            // The row is left unsaved, so an editor used again would show 1 row instead of 0 the
            // next time.
            if (addRow) {
                editor->Edit1->setText(QStringLiteral("/a"));
                editor->Edit2->setText(QStringLiteral("/b"));
                editor->PopupBACKUP->trigger();
            }
            editor->close();
        });
    };
    inspectAndClose(true);
    main.Button_1_Popup_A->trigger();
    inspectAndClose(false);
    main.Button_1_Popup_A->trigger();
    EXPECT_THAT(rowsSeen, ElementsAre(0, 0));

    halvora::test::WriteFile(dir / "two.script",
                             "/S:/a /D:/b /A:FALSE /L: \r\n/S:/c /D:/d /A:FALSE /L: \r\n");
    FileDialogs::QueueAnswers({QString::fromStdString(dir / "two.script")});
    inspectAndClose(false);
    main.Button_1_Popup_B->trigger();
    EXPECT_THAT(rowsSeen, ElementsAre(0, 0, 2));

    // Cancelled: no editor is shown, none is left.
    FileDialogs::QueueAnswers({QString()});
    // No inspection is set up this time: the entry has to return by itself, as there would be
    // nothing to close an editor that did open.
    main.Button_1_Popup_B->trigger();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(rowsSeen.size(), 3u);
    // An editor left over could be a child of the main window or a window of its own, so both
    // places are searched.
    EXPECT_EQ(main.findChildren<TNewScript_Form*>().size(), 0);
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget == form.data()) continue;  // the fixture's own
        EXPECT_EQ(qobject_cast<TNewScript_Form*>(widget), nullptr);
    }
}

}  // namespace
}  // namespace halvora::admin
