// The security settings wizard driven through its seven steps offscreen.

#include "administrator/gui/new_security_form.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>
#include <filesystem>

#include "administrator/core/security_wizard_texts.h"
#include "administrator/gui/file_dialogs.h"
#include "administrator/gui/input_boxes.h"
#include "administrator/gui/main_form.h"
#include "common/core/language.h"
#include "common/core/text_file.h"
#include "common/gui/access_keys.h"
#include "common/gui/message_box.h"
#include "runtime/core/settings.h"
#include "tests/administrator/window_text_keys.h"
#include "tests/administrator/wizard_test_support.h"

namespace halvora::admin {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Expected texts come from the same loaded language file as the form's own, so a comparison checks
// which key the form uses and not its wording. It needs LoadLanguage to have run.
QString T(const std::string& key) {
    return MessageBoxes::FromLocal(LangText("ADMINISTRATOR", key));
}
QString Q(const std::string& bytes) { return QString::fromStdString(bytes); }

// Each test drives a real form by setting widgets and clicking its buttons. Message boxes, file
// dialogs and input boxes are replaced by static recorders and answer queues, so a test queues its
// answers before the click that asks for them and reads what was shown afterwards. The helpers
// below move between steps, and the assertions then look at the widgets, the recorders or the
// written target file.
class SecurityWizard : public ::testing::Test {
protected:
    void SetUp() override {
        // The trailing slash matters: the tests append "Language.ini" and "HELP/..." directly to
        // this string.
        platform.programFolder = halvora::test::BinDir() + "/";
        ASSERT_TRUE(LoadLanguage(platform.programFolder));
        // These recorders are reached through static calls, so whatever an earlier test left in
        // them would still be there. They are emptied before the form exists.
        MessageBoxes::ClearForTest();
        FileDialogs::ClearForTest();
        InputBoxes::ClearForTest();
        // Two scripts and one file with another extension: the step-5 list must come out as Daily
        // and weekly, without notes.txt.
        for (const char* name : {"weekly.script", "Daily.script", "notes.txt"}) {
            halvora::test::WriteFile(scripts + "/" + name, "/S:/a /D:/b\r\n");
        }
        wizard = new TNewSecurity_Form(platform);
        wizard->show();
    }
    void TearDown() override {
        // The pointer is null when a test has already finished the wizard, or when SetUp stopped
        // at its assertion, because googletest runs TearDown in that case too.
        if (wizard) wizard->close();
        test::ProcessDeletions();
        FreeLanguage();
    }

    void Next() { wizard->Button2->click(); }
    void Back() { wizard->Button1->click(); }
    int Step() { return test::ShownStep(*wizard); }
    // Step 1 filled with the delivered template and a target in the temp folder.
    void PassStep1() {
        // The template field keeps its prefilled value unless the test has changed it. A failing
        // ASSERT in this helper ends the helper only; the calling test goes on.
        wizard->Edit_2_Step_1->setText(Q(target));
        Next();
        ASSERT_EQ(Step(), 2);
    }
    // Moves forward only; a step already passed leaves the wizard where it is. From step 1 it goes
    // through PassStep1 first, so it overwrites the target field and ends on step 2 at least.
    // GoTo(5) on a new form passes 2, 3 and 4.
    void GoTo(int step) {
        if (Step() == 1) PassStep1();
        // A scripts folder set by the test is kept. Tests that need this field empty have to click
        // Next themselves.
        if (wizard->Edit_2_Step_4->text().isEmpty()) wizard->Edit_2_Step_4->setText(Q(scripts));
        while (Step() < step) {
            int before = Step();
            Next();
            // Also ends the loop: if a warning holds the wizard on its step, Step() would not grow
            // and the loop would run forever.
            ASSERT_EQ(Step(), before + 1);
        }
    }
    // Queues all the answers, then clicks once for each, so none is left over for a later box. In
    // the list, std::nullopt stands for a cancelled box and an empty QString for a box confirmed
    // without text.
    void AddWorkstations(std::initializer_list<std::optional<QString>> typed, bool denied) {
        InputBoxes::QueueAnswers(typed);
        for (size_t i = 0; i < typed.size(); ++i) {
            (denied ? wizard->Button_2_Step_3 : wizard->Button_1_Step_3)->click();
        }
    }
    QStringList ScriptItems() {
        QStringList items;
        for (int i = 0; i < wizard->ComboBox_1_Step_5->count(); ++i) {
            items << wizard->ComboBox_1_Step_5->itemText(i);
        }
        return items;
    }
    // Qt emits activated for a choice made by the user and not for setCurrentIndex, so the form's
    // handler is called here directly to make sure the fields follow the new index.
    void Choose(int index) {
        wizard->ComboBox_1_Step_5->setCurrentIndex(index);
        wizard->ComboBoxChange();
    }
    std::vector<std::string> TargetLines() { return SplitLines(halvora::test::ReadFile(target)); }

    // Has to stay ahead of target and scripts, which are built from it: members are initialised in
    // the order of their declaration.
    halvora::test::TempDir dir;
    // The "out" folder is not created by the fixture. Tests that expect a successful write create
    // it before the Next that leaves step 6.
    const std::string target = dir / "out/Language.ini";
    const std::string scripts = dir / "share/scripts";
    test::WizardTestPlatform platform;
    // A QPointer turns null by itself when the form is destroyed, which lets TearDown and the
    // tests see that the wizard is gone.
    QPointer<TNewSecurity_Form> wizard;
};

TEST_F(SecurityWizard, OpensOnStepOneWithTheInitialStates) {
    EXPECT_EQ(Step(), 1);
    EXPECT_EQ(wizard->windowTitle(), T("FORM_3_TITLE"));
    EXPECT_EQ(wizard->Label1->text(), T("FORM_3_LABEL_1_STEP_1"));
    EXPECT_FALSE(wizard->Button1->isEnabled());
    EXPECT_EQ(wizard->Edit_1_Step_1->text(), Q(platform.programFolder + "Language.ini"));
    EXPECT_TRUE(wizard->Edit_2_Step_1->text().isEmpty());
    for (QCheckBox* box : {wizard->CheckBox_1_Step_2, wizard->CheckBox_2_Step_2,
                           wizard->CheckBox_3_Step_2, wizard->CheckBox_2_Step_6}) {
        EXPECT_TRUE(box->isChecked()) << box->objectName().toStdString();
    }
    EXPECT_FALSE(wizard->CheckBox_3_Step_6->isChecked());
    EXPECT_EQ(wizard->Spin_1_Step_2->value(), 30);
    EXPECT_EQ(wizard->Spin_1_Step_2->maximum(), 1000);
    EXPECT_FALSE(wizard->Button_3_Step_3->isEnabled());
    EXPECT_EQ(wizard->Edit_1_Step_4->text(), QStringLiteral("script"));
    // No script list has been read yet, so there is no script these fields could belong to. The
    // two step-6 widgets below wait for CheckBox_1_Step_6 to be ticked.
    EXPECT_FALSE(wizard->Edit_1_Step_5->isEnabled());
    EXPECT_FALSE(wizard->Edit_2_Step_6->isEnabled());
    EXPECT_FALSE(wizard->FileOpenButton_2_Step_6->isEnabled());
    EXPECT_EQ(wizard->CheckBox_1_Step_2->text(), T("FORM_3_CK_1_STEP_2"));
    // The key says STEP_2 although the button belongs to step 3, so a key cannot be derived from
    // the widget's name.
    EXPECT_EQ(wizard->Button_1_Step_3->text(), T("FORM_3_BUTTON_1_STEP_2"));
}

TEST_F(SecurityWizard, StepOneKeepsSameOrEmptyPaths) {
    struct Case {
        std::string from, to;
        bool passes;
    };
    const std::string tpl = platform.programFolder + "Language.ini";
    for (const Case& c : {Case{tpl, "", false}, Case{"", target, false}, Case{tpl, tpl, false},
                          Case{dir / "A.ini", dir / "a.ini", true}}) {
        MessageBoxes::ClearForTest();
        // Each entry is the number of boxes already shown when a beep sounded. Both records are
        // emptied together, so one refusal gives exactly one box and the entry 0, meaning the beep
        // came before the box.
        platform.beepsBeforeBox.clear();
        wizard->Edit_1_Step_1->setText(Q(c.from));
        wizard->Edit_2_Step_1->setText(Q(c.to));
        Next();
        EXPECT_EQ(Step(), c.passes ? 2 : 1) << c.from << " -> " << c.to;
        if (!c.passes) {
            EXPECT_THAT(MessageBoxes::ShownTexts(), ElementsAre(T("FORM_3_WARNING_1")));
            EXPECT_THAT(platform.beepsBeforeBox, ElementsAre(0));
            EXPECT_FALSE(wizard->Button1->isEnabled());
        }
    }
}

TEST_F(SecurityWizard, FilledWizardWritesItsBlockAndShowsTheResult) {
    PassStep1();
    // The first box becomes SHUTDOWN=DENY in the file and the second, left ticked,
    // NOT_SECURE=ALLOW. The third switches the spin box, whose 45 ends up in CLOSE_ERRORS_DIALOG.
    wizard->CheckBox_1_Step_2->setChecked(false);
    wizard->CheckBox_3_Step_2->setChecked(false);
    EXPECT_FALSE(wizard->Spin_1_Step_2->isEnabled());
    wizard->CheckBox_3_Step_2->setChecked(true);
    EXPECT_TRUE(wizard->Spin_1_Step_2->isEnabled());
    wizard->Spin_1_Step_2->setValue(45);
    Next();

    // Step 3: an empty name is ignored, a name that would break the list is
    // refused with a message, a cancelled box adds nothing.
    AddWorkstations({QStringLiteral("pc01"), QString(), std::nullopt, QStringLiteral("PC 02")},
                    false);
    AddWorkstations({QStringLiteral("pc09"), QStringLiteral("pc10")}, true);
    // Six answers give one message, the one for "PC 02". The offending blank is named by its code
    // point because it could not be seen in the text.
    EXPECT_THAT(MessageBoxes::ShownTexts(),
                ElementsAre(T("FORM_3_WARNING_NAME")
                                .replace(QStringLiteral("%1"), QStringLiteral("PC 02"))
                                .replace(QStringLiteral("%2"), QStringLiteral("U+0020"))));
    // PC01, PC09 and PC10 remain, in the order typed and in capitals.
    ASSERT_EQ(wizard->ListView_1_Step_3->count(), 3);
    // The state is in the text too, not in the picture's colour alone.
    EXPECT_EQ(wizard->ListView_1_Step_3->item(0)->text(),
              QStringLiteral("PC01 (%1)").arg(T("FORM_3_ALLOWED")));
    EXPECT_EQ(wizard->ListView_1_Step_3->item(2)->text(),
              QStringLiteral("PC10 (%1)").arg(T("FORM_3_DENIED")));
    // The user role holds the state as a number, 1 for a denied workstation.
    EXPECT_EQ(wizard->ListView_1_Step_3->item(2)->data(Qt::UserRole).toInt(), 1);
    EXPECT_TRUE(wizard->Button_3_Step_3->isEnabled());
    // Removes PC10, which is why SECURE_DENY lists only PC09 in the written file.
    wizard->ListView_1_Step_3->setCurrentRow(2);
    wizard->Button_3_Step_3->click();
    Next();

    wizard->Edit_2_Step_4->setText(Q(scripts));
    wizard->Edit_3_Step_4->setText(Q(dir / "share/halvora"));
    Next();

    // Step 5: the scripts sorted as the Starter lists them; the fields edit
    // the shown script only.
    ASSERT_EQ(Step(), 5);
    EXPECT_EQ(ScriptItems(), (QStringList{QStringLiteral("Daily"), QStringLiteral("weekly")}));
    EXPECT_TRUE(wizard->Edit_1_Step_5->isEnabled());
    wizard->Edit_1_Step_5->setText(QStringLiteral("pc01;PC07"));
    wizard->CheckBox_1_Step_5->setChecked(true);
    // Changing the script stores the fields of the one being left and loads those of the new one.
    // Daily's entries must therefore not show up under weekly.
    Choose(1);
    EXPECT_TRUE(wizard->Edit_1_Step_5->text().isEmpty());
    EXPECT_FALSE(wizard->CheckBox_1_Step_5->isChecked());
    wizard->Edit_2_Step_5->setText(QStringLiteral("PC07;"));
    Choose(0);
    // Coming back shows the stored form of the list: the closing semicolon has been added, while
    // the case stays as typed, unlike the names on step 3.
    EXPECT_EQ(wizard->Edit_1_Step_5->text(), QStringLiteral("pc01;PC07;"));
    Next();

    wizard->Edit_1_Step_6->setText(Q(dir / "share/total.txt"));
    wizard->CheckBox_1_Step_6->setChecked(true);
    EXPECT_TRUE(wizard->Edit_2_Step_6->isEnabled());
    wizard->Edit_2_Step_6->setText(Q(dir / "share/flags"));
    wizard->CheckBox_3_Step_6->setChecked(true);
    // The next click writes the target, so its folder has to be there first.
    std::filesystem::create_directories(dir / "out");
    Next();

    ASSERT_EQ(Step(), 7);
    EXPECT_TRUE(wizard->LastOutcome().ok());
    EXPECT_FALSE(wizard->Button1->isEnabled());
    EXPECT_EQ(wizard->Button2->text(), T("FORM_3_BUTTON_DONE"));
    EXPECT_EQ(wizard->WebBrowser_Step_7->source().toLocalFile(),
              Q(platform.programFolder + "HELP/Messages/ini_ok.htm"));
    std::vector<std::string> lines = TargetLines();
    auto marker = std::find(lines.begin(), lines.end(), "; -- SECURITY INFORMATION --");
    ASSERT_NE(marker, lines.end());
    // The whole rest of the file is compared, so an extra, missing or reordered line fails, blank
    // lines included. Script names are in capitals within the keys, and an empty list still writes
    // its key, as in "SC_DAILY_DENY=".
    EXPECT_EQ(std::vector<std::string>(marker + 1, lines.end()),
              (std::vector<std::string>{"",
                                        "SHUTDOWN=DENY",
                                        "NOT_SECURE=ALLOW",
                                        "CLOSE_ERRORS_DIALOG=45",
                                        "SECURE_ALLOW=PC01;",
                                        "SECURE_DENY=PC09;",
                                        "",
                                        "SCRIPTS_EXTENSIONS=script",
                                        "SCRIPTS_PATH=" + scripts,
                                        "RUNTIME_PATH=" + dir / "share/halvora",
                                        "BACKUP_COUNTER=" + dir / "share/total.txt",
                                        "BACKUP_FLAG_FILE=" + dir / "share/flags",
                                        "BACKUP_FLAG_STOP=TRUE",
                                        "BACKUP_FLAG_CREATE_ALL=TRUE",
                                        "",
                                        "SC_DAILY_ALLOW=pc01;PC07;",
                                        "SC_DAILY_DENY=",
                                        "SC_DAILY_SHUTDOWN=TRUE",
                                        "",
                                        "SC_WEEKLY_ALLOW=",
                                        "SC_WEEKLY_DENY=PC07;",
                                        "SC_WEEKLY_SHUTDOWN=FALSE",
                                        ""}));
    Next();  // Done
    // Done closes the form, but the object is gone only after the pending deletions have been
    // processed.
    test::ProcessDeletions();
    EXPECT_TRUE(wizard.isNull());
}

TEST_F(SecurityWizard, BackAndNextEnableAsTheStepAllows) {
    PassStep1();
    EXPECT_TRUE(wizard->Button1->isEnabled());
    GoTo(5);
    // Typed without choosing another script afterwards: leaving step 5 must store it as well,
    // which the last line of this test checks through the "PC01;" in the table.
    wizard->Edit_1_Step_5->setText(QStringLiteral("PC01"));
    for (int step : {4, 3, 2}) {
        Back();
        EXPECT_EQ(Step(), step);
        EXPECT_TRUE(wizard->Button1->isEnabled());
        EXPECT_EQ(wizard->Label1->text(), T("FORM_3_LABEL_1_STEP_" + std::to_string(step)));
    }
    Back();
    EXPECT_EQ(Step(), 1);
    EXPECT_FALSE(wizard->Button1->isEnabled());
    // Going forward again keeps the script list and what was typed for it,
    // even with a new scripts folder: only the reload button reads it again.
    wizard->Edit_2_Step_4->setText(Q(dir / "elsewhere"));
    GoTo(5);
    EXPECT_EQ(ScriptItems().size(), 2);
    EXPECT_EQ(wizard->ScriptTable().at(0).AllowList, "PC01;");
}

// Reloading rebuilds the table from the folder and carries nothing over, not even for Daily, which
// is still there. Another sorts first, so it becomes the shown script and the field must be empty.
TEST_F(SecurityWizard, ReloadDiscardsTheRulesTypedSoFar) {
    GoTo(5);
    wizard->Edit_1_Step_5->setText(QStringLiteral("PC01"));
    wizard->CheckBox_1_Step_5->setChecked(true);
    halvora::test::WriteFile(scripts + "/Another.script", "x");
    wizard->Button_1_Step_5->click();
    EXPECT_EQ(ScriptItems(), (QStringList{QStringLiteral("Another"), QStringLiteral("Daily"),
                                          QStringLiteral("weekly")}));
    for (const TScriptSecurity& s : wizard->ScriptTable()) {
        EXPECT_EQ(s.AllowList, "") << s.ScriptName;
        EXPECT_FALSE(s.ShutdownAllowed) << s.ScriptName;
    }
    EXPECT_TRUE(wizard->Edit_1_Step_5->text().isEmpty());
}

TEST_F(SecurityWizard, EmptyScriptsFolderWarnsAndLeavesTheFieldsDisabled) {
    // GoTo is avoided here because it would fill in the scripts folder. The two clicks after step
    // 2 lead to step 4, and the last one reads the scripts with that field still empty. The
    // warning does not hold the wizard back.
    PassStep1();
    Next();
    Next();
    MessageBoxes::ClearForTest();
    Next();
    EXPECT_EQ(Step(), 5);
    EXPECT_THAT(MessageBoxes::ShownTexts(), ElementsAre(T("FORM_3_WARNING_2")));
    EXPECT_EQ(wizard->ComboBox_1_Step_5->count(), 0);
    for (QWidget* field : std::initializer_list<QWidget*>{
             wizard->Edit_1_Step_5, wizard->Edit_2_Step_5, wizard->CheckBox_1_Step_5}) {
        EXPECT_FALSE(field->isEnabled()) << field->objectName().toStdString();
    }
}

TEST_F(SecurityWizard, ScriptsThatCannotCarryRulesAreShownWithTheReason) {
    // A script's keys are built as SC_, its name and _ALLOW. This name would give the line
    // "SC_DAILY_ALLOW=PC08;_ALLOW=", which reads as a rule for the script Daily.
    halvora::test::WriteFile(scripts + "/DAILY_ALLOW=PC08;.script", "x");
    // Differs from Daily.script only in case, so both would share the SC_DAILY keys. The test
    // needs a file system that tells the two names apart; otherwise there would be three items
    // instead of four.
    halvora::test::WriteFile(scripts + "/DAILY.script", "x");
    GoTo(5);
    ASSERT_EQ(ScriptItems().size(), 4);
    EXPECT_EQ(ScriptItems().at(0),
              QStringLiteral("DAILY  (") + T("FORM_3_SCRIPT_NAME_CASE") + QStringLiteral(")"));
    // Index 2 also shows that sorting ignores case: DAILY and Daily stand together ahead of
    // DAILY_ALLOW, and weekly comes last.
    EXPECT_EQ(ScriptItems().at(2), QStringLiteral("DAILY_ALLOW=PC08;  (") +
                                       T("FORM_3_SCRIPT_NAME_CHARACTERS") + QStringLiteral(")"));
    // The unusable DAILY is the script shown first, so the fields stay locked until a usable one
    // is chosen.
    EXPECT_FALSE(wizard->Edit_1_Step_5->isEnabled());
    Choose(3);
    EXPECT_EQ(ScriptItems().at(3), QStringLiteral("weekly"));
    EXPECT_TRUE(wizard->Edit_1_Step_5->isEnabled());
}

TEST_F(SecurityWizard, FlagFilesWithoutAFolderKeepStepSix) {
    GoTo(6);
    wizard->CheckBox_1_Step_6->setChecked(true);
    MessageBoxes::ClearForTest();
    Next();
    EXPECT_EQ(Step(), 6);
    EXPECT_THAT(MessageBoxes::ShownTexts(), ElementsAre(T("FORM_3_WARNING_3")));
    // The check comes before the write, so a refused step leaves no target behind.
    EXPECT_FALSE(halvora::test::Exists(target));
    wizard->CheckBox_1_Step_6->setChecked(false);
    EXPECT_FALSE(wizard->CheckBox_2_Step_6->isEnabled());
    std::filesystem::create_directories(dir / "out");
    Next();
    EXPECT_EQ(Step(), 7);
    EXPECT_TRUE(halvora::test::Exists(target));
}

TEST_F(SecurityWizard, ListTooLongForTheReaderKeepsStepSixAndNamesIt) {
    GoTo(5);
    // Each entry has seven characters, from PC1000; and PC1007; onwards, and stays at four digits.
    // The loop still adds one at exactly 2100, so it ends with 301 different names and 2107
    // characters, the number the message must contain.
    std::string list;
    while (list.size() <= 2100) list += "PC" + std::to_string(1000 + list.size()) + ";";
    wizard->Edit_2_Step_5->setText(Q(list));
    // Step 5 accepts the list, as every name in it is valid. Its length is checked only when step
    // 6 is left and the file is about to be written.
    Next();
    MessageBoxes::ClearForTest();
    Next();
    EXPECT_EQ(Step(), 6);
    ASSERT_EQ(MessageBoxes::ShownTexts().size(), 1);
    EXPECT_TRUE(MessageBoxes::ShownTexts().at(0).contains(QStringLiteral("SC_DAILY_DENY")));
    EXPECT_TRUE(MessageBoxes::ShownTexts().at(0).contains(QString::number(list.size())));
    EXPECT_FALSE(halvora::test::Exists(target));
}

TEST_F(SecurityWizard, NamesNoComputerCanHaveAreRefusedAtTheirField) {
    // Fills both placeholders the way the form does. Where a message needs no detail, as for the
    // name that is too long, an empty string is passed.
    auto message = [](const char* key, const QString& name, const QString& detail) {
        return T(key).replace(QStringLiteral("%1"), name).replace(QStringLiteral("%2"), detail);
    };
    GoTo(3);
    // Four different refusals: a DNS name, answered with its first label in capitals as the
    // suggestion; a quotation mark, shown between quotes; a no-break space, shown as its code; and
    // a name of 16 letters, where a NetBIOS computer name has at most 15.
    AddWorkstations({QStringLiteral("pc07.office.lan"), QStringLiteral("\"PC07\""),
                     QStringLiteral("PC07\u00A0"), QStringLiteral("ABCDEFGHIJKLMNOP")},
                    true);
    EXPECT_THAT(
        MessageBoxes::ShownTexts(),
        ElementsAre(
            message("FORM_3_WARNING_NAME_DNS", QStringLiteral("pc07.office.lan"),
                    QStringLiteral("PC07")),
            message("FORM_3_WARNING_NAME", QStringLiteral("\"PC07\""), QStringLiteral("\"\"\"")),
            message("FORM_3_WARNING_NAME", QStringLiteral("PC07\u00A0"), QStringLiteral("U+00A0")),
            message("FORM_3_WARNING_NAME_LONG", QStringLiteral("ABCDEFGHIJKLMNOP"), QString())));
    // One beep ahead of each box: none had been shown at the first beep, three at the fourth.
    EXPECT_THAT(platform.beepsBeforeBox, ElementsAre(0, 1, 2, 3));
    EXPECT_EQ(wizard->ListView_1_Step_3->count(), 0);

    // A per-script field: Next stays on step 5 and shows the script whose
    // field holds the name.
    GoTo(5);
    // The bad name goes to weekly and Daily is shown again, so Next has to look through all the
    // scripts and not just the visible fields. It then switches to index 1 for the user to correct
    // it.
    Choose(1);
    wizard->Edit_2_Step_5->setText(QStringLiteral("PC01; pc07.office.lan"));
    Choose(0);
    MessageBoxes::ClearForTest();
    Next();
    EXPECT_EQ(Step(), 5);
    EXPECT_THAT(MessageBoxes::ShownTexts(),
                ElementsAre(message("FORM_3_WARNING_NAME_DNS", QStringLiteral("pc07.office.lan"),
                                    QStringLiteral("PC07"))));
    EXPECT_EQ(wizard->ComboBox_1_Step_5->currentIndex(), 1);
    EXPECT_EQ(wizard->Edit_2_Step_5->text(), QStringLiteral("PC01; pc07.office.lan;"));
    wizard->Edit_2_Step_5->setText(QStringLiteral("PC01; pc07"));
    Next();
    EXPECT_EQ(Step(), 6);
}

// The credentials file typed on step 6 is what the runtime reads from the
// written file; a login typed there instead keeps the wizard on step 6.
TEST_F(SecurityWizard, CredentialsFileTypedIsWhatTheRuntimeReads) {
    GoTo(6);
    std::filesystem::create_directories(dir / "out");
    // Three shapes of a login: a key with a value, a bare word, and a user and password joined by
    // a percent sign.
    for (const char* login : {"username=anna", "Secret1", "anna%Secret1"}) {
        MessageBoxes::ClearForTest();
        platform.beepsBeforeBox.clear();
        // keyClicks adds to the text already in the field, so the previous login has to go first.
        wizard->Edit_3_Step_6->clear();
        QTest::keyClicks(wizard->Edit_3_Step_6, QString::fromLatin1(login));
        Next();
        EXPECT_EQ(Step(), 6) << login;
        EXPECT_THAT(MessageBoxes::ShownTexts(), ElementsAre(T("FORM_3_WARNING_CREDENTIALS")));
        EXPECT_THAT(platform.beepsBeforeBox, ElementsAre(0));
        EXPECT_FALSE(halvora::test::Exists(target));
    }
    // The tilde must reach the file and the runtime's settings unchanged; the wizard does not
    // expand it.
    const QString named = QStringLiteral("~/.config/halvora/share.cred");
    wizard->Edit_3_Step_6->clear();
    QTest::keyClicks(wizard->Edit_3_Step_6, named);
    Next();
    ASSERT_EQ(Step(), 7);
    ASSERT_TRUE(wizard->LastOutcome().ok());
    std::vector<std::string> lines = TargetLines();
    // The flag box was left unticked, hence FALSE. The credentials key comes directly after this
    // line and before the blank line that opens the script rules.
    auto last = std::find(lines.begin(), lines.end(), "BACKUP_FLAG_CREATE_ALL=FALSE");
    ASSERT_NE(last, lines.end());
    EXPECT_EQ(*(last + 1), "SHARE_CREDENTIALS=" + named.toStdString());
    EXPECT_EQ(*(last + 2), "");
    EXPECT_EQ(*(last + 3), "SC_DAILY_ALLOW=");
    Next();  // Done
    test::ProcessDeletions();

    // Loading the written file replaces the delivered language texts, so the wizard is closed
    // first. From here on, T() would look up its keys in the new file.
    ASSERT_TRUE(LoadLanguage(dir / "out/"));
    EXPECT_EQ(ReadSettings(dir / "out/").ShareCredentials, named.toStdString());
}

TEST_F(SecurityWizard, NoCredentialsFileWritesNoKey) {
    std::filesystem::create_directories(dir / "out");
    GoTo(7);
    ASSERT_TRUE(wizard->LastOutcome().ok());
    for (const std::string& line : TargetLines()) {
        // An empty field leaves the key out altogether, unlike the empty script lists, whose keys
        // are still written. The runtime then reports an empty value.
        EXPECT_FALSE(line.starts_with("SHARE_CREDENTIALS")) << line;
    }
    Next();  // Done
    test::ProcessDeletions();
    ASSERT_TRUE(LoadLanguage(dir / "out/"));
    EXPECT_EQ(ReadSettings(dir / "out/").ShareCredentials, "");
}

TEST_F(SecurityWizard, SettingsAboveTheMarkerAreCommentedOutAndTheLastPageSaysSo) {
    // SECURE_DENY and NOT_SECURE are keys the wizard writes itself below the marker, so the copies
    // above it are turned into comments, even the one without a value.
    halvora::test::WriteFile(dir / "tpl.ini",
                             "[STARTER]\r\nTITLE=x\r\nSECURE_DENY=\r\nNOT_SECURE=ALLOW\r\n"
                             "; -- SECURITY INFORMATION --\r\n");
    wizard->Edit_1_Step_1->setText(Q(dir / "tpl.ini"));
    std::filesystem::create_directories(dir / "out");
    GoTo(7);
    ASSERT_TRUE(wizard->LastOutcome().ok());
    // Index 2 is the third line of the file. The message on the last page counts from one, hence
    // SECURE_DENY (3) and NOT_SECURE (4).
    EXPECT_EQ(TargetLines()[2], "; SECURE_DENY=");
    EXPECT_EQ(TargetLines()[3], "; NOT_SECURE=ALLOW");
    const QString page = wizard->WebBrowser_Step_7->toPlainText();
    EXPECT_TRUE(page.contains(
        T("FORM_3_COMMENTED_OUT")
            .replace(QStringLiteral("%1"), QStringLiteral("SECURE_DENY (3), NOT_SECURE (4)"))))
        << page.toStdString();
}

TEST_F(SecurityWizard, TemplateWithoutMarkerShowsWhyOnTheErrorPage) {
    halvora::test::WriteFile(dir / "plain.ini", "[STARTER]\r\nTITLE=x\r\n");
    // An existing target must survive the failed attempt byte for byte. The wizard still moves on
    // to step 7, where the error page opens at the section for this cause.
    halvora::test::WriteFile(target, "older settings");
    wizard->Edit_1_Step_1->setText(Q(dir / "plain.ini"));
    GoTo(7);
    EXPECT_EQ(wizard->LastOutcome().Result, SettingsFileResult::NoMarker);
    QUrl shown = wizard->WebBrowser_Step_7->source();
    EXPECT_EQ(shown.toLocalFile(), Q(platform.programFolder + "HELP/Messages/ini_err.htm"));
    EXPECT_EQ(shown.fragment(), QStringLiteral("marker"));
    EXPECT_EQ(halvora::test::ReadFile(target), "older settings");
    EXPECT_TRUE(wizard->WebBrowser_Step_7->toPlainText().contains(QStringLiteral("SECURITY")));
}

TEST_F(SecurityWizard, BrowseButtonsFillTheirFieldsAndCancelKeepsThem) {
    // One browse button with the field it fills, the kind of dialog it must ask for and the title
    // expected. Folder dialogs take their title from the field's label, without its access key
    // mark.
    struct Case {
        QToolButton* button;
        QLineEdit* field;
        FileDialogRequest::Kind kind;
        QString title;
    };
    const std::vector<Case> cases = {
        {wizard->FileOpenButton_1_Step_1, wizard->Edit_1_Step_1, FileDialogRequest::Kind::OpenFile,
         T("FORM_3_OPENDIALOG_TITLE_1")},
        {wizard->FileOpenButton_2_Step_1, wizard->Edit_2_Step_1, FileDialogRequest::Kind::OpenFile,
         T("FORM_3_OPENDIALOG_TITLE_2")},
        {wizard->FileOpenButton_1_Step_4, wizard->Edit_2_Step_4, FileDialogRequest::Kind::Folder,
         WithoutAccessKey(T("FORM_3_LB_3_STEP_4"))},
        {wizard->FileOpenButton_2_Step_4, wizard->Edit_3_Step_4, FileDialogRequest::Kind::OpenFile,
         T("FORM_3_OPENDIALOG_TITLE_3")},
        {wizard->FileOpenButton_1_Step_6, wizard->Edit_1_Step_6, FileDialogRequest::Kind::OpenFile,
         T("FORM_3_OPENDIALOG_TITLE_4")},
        {wizard->FileOpenButton_2_Step_6, wizard->Edit_2_Step_6, FileDialogRequest::Kind::Folder,
         WithoutAccessKey(T("FORM_3_LB_2_STEP_6"))},
        {wizard->FileOpenButton_3_Step_6, wizard->Edit_3_Step_6, FileDialogRequest::Kind::OpenFile,
         T("FORM_3_OPENDIALOG_TITLE_5")},
    };
    for (const Case& c : cases) {
        FileDialogs::ClearForTest();
        c.field->setText(QStringLiteral("before"));
        // The first request gets a path, the second an empty string, which means cancelled and
        // must leave the field as it was.
        FileDialogs::QueueAnswers({QStringLiteral("/chosen/path"), QString()});
        // The handler is called directly because click() does nothing on a disabled button, and
        // FileOpenButton_2_Step_6 is disabled at this point.
        wizard->BrowseClick(c.button);
        EXPECT_EQ(c.field->text(), QStringLiteral("/chosen/path"));
        wizard->BrowseClick(c.button);
        EXPECT_EQ(c.field->text(), QStringLiteral("/chosen/path"));
        ASSERT_EQ(FileDialogs::Requests().size(), 2);
        EXPECT_EQ(FileDialogs::Requests().at(0).kind, c.kind);
        EXPECT_EQ(FileDialogs::Requests().at(0).title, c.title);
    }
    EXPECT_EQ(FileDialogs::Requests().size(), 2);
}

TEST_F(SecurityWizard, EveryKeyReadIsListed) {
    // The form from SetUp took its texts from the full language file. It is replaced by one built
    // after the reduced file is loaded, so that a key absent from the list shows up as a missing
    // text.
    wizard->close();
    test::ProcessDeletions();
    ASSERT_TRUE(test::LoadListedTextsOnly(test::SecurityWizardKeys(), dir / "texts"));
    wizard = new TNewSecurity_Form(platform);
    wizard->show();
    // Together with the two scripts from SetUp these make five, and their names bring up the
    // reasons shown beside scripts that cannot carry rules.
    halvora::test::WriteFile(scripts + "/$COMPUTERNAME$.script", "x");
    halvora::test::WriteFile(scripts + "/x=y.script", "x");
    halvora::test::WriteFile(scripts + "/DAILY.script", "x");
    Next();  // the step-1 warning
    PassStep1();
    Next();
    // The second name contains the list separator and is refused, which brings up the name
    // warning.
    InputBoxes::QueueAnswers({QStringLiteral("pc01"), QStringLiteral("a;b")});
    wizard->Button_1_Step_3->click();
    wizard->Button_2_Step_3->click();
    Next();
    Next();  // the empty-folder warning
    Back();
    wizard->Edit_2_Step_4->setText(Q(scripts));
    Next();
    wizard->Button_1_Step_5->click();
    EXPECT_EQ(ScriptItems().size(), 5);
    Next();
    wizard->CheckBox_1_Step_6->setChecked(true);
    Next();  // the flag-folder warning
    wizard->CheckBox_1_Step_6->setChecked(false);
    wizard->Edit_3_Step_6->setText(QStringLiteral("password=x"));
    Next();  // the credentials warning
    wizard->Edit_3_Step_6->clear();
    Next();
    EXPECT_EQ(Step(), 7);
    // One box each for step 1, the name "a;b", the empty folder, the flag folder and the
    // credentials. A different count means that a message was not reached and its key was not
    // checked.
    EXPECT_EQ(MessageBoxes::ShownTexts().size(), 5);
    EXPECT_THAT(test::MissingTextsShown(), IsEmpty());
}

TEST_F(SecurityWizard, MainWindowOpensAFreshWizardModally) {
    TForm1 form(platform);
    QStringList titles;
    // Has to be queued before the click, which does not return while the modal wizard is open. The
    // timer fires inside that window's event loop, notes the title and the step, and closes it. If
    // no wizard is found, titles stays empty and the comparison fails.
    QTimer::singleShot(0, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        auto* opened = qobject_cast<TNewSecurity_Form*>(modal);
        if (opened != nullptr) {
            titles << opened->windowTitle() << QString::number(test::ShownStep(*opened));
            opened->close();
        }
    });
    form.Button_3->click();
    EXPECT_EQ(titles, (QStringList{T("FORM_3_TITLE"), QStringLiteral("1")}));
}

}  // namespace
}  // namespace halvora::admin
