// The Administrator from the keyboard: Enter moves a wizard on (only a press
// that began in its window), Esc and Cancel close it and ask first when
// something was entered, the editor's add menu drops under its button, and
// the main window's hint follows the keyboard's focus.

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>

#include "administrator/gui/file_dialogs.h"
#include "administrator/gui/main_form.h"
#include "administrator/gui/new_netlogon_form.h"
#include "administrator/gui/new_script_form.h"
#include "common/core/language.h"
#include "common/gui/message_box.h"
#include "tests/administrator/wizard_test_support.h"
#include "tests/support/temp_dir.h"

namespace halvora::admin {
namespace {

QString Text(const char* key) { return MessageBoxes::FromLocal(LangText("ADMINISTRATOR", key)); }

void SendKey(QWidget* to, QEvent::Type type, bool autoRepeat) {
    QKeyEvent key(type, Qt::Key_Return, Qt::NoModifier, QString(), autoRepeat);
    QApplication::sendEvent(to, &key);
}

class Keyboard : public ::testing::Test {
protected:
    void SetUp() override {
        platform.programFolder = halvora::test::BinDir() + "/";
        ASSERT_TRUE(LoadAdministratorLanguage(platform));
        MessageBoxes::ClearForTest();
        FileDialogs::ClearForTest();
    }
    void TearDown() override {
        if (wizard) wizard->close();
        test::ProcessDeletions();
        FreeLanguage();
    }
    void OpenWizard() {
        wizard = new TNewNetlogon_Form(platform);
        wizard->show();
        QApplication::processEvents();
    }
    void FillStep2() {
        wizard->Edit_1_Step_2->setText(QStringLiteral("C:\\Halvora\\Backup.exe"));
        wizard->Edit_2_Step_2->setText(QStringLiteral("C:\\Halvora\\daily.script"));
    }
    bool Asked() const { return MessageBoxes::ShownTexts().contains(Text("WIZARD_ASK_CLOSE")); }

    test::WizardTestPlatform platform;
    QPointer<TNewNetlogon_Form> wizard;
};

TEST_F(Keyboard, EnterPressesNextOnEveryStepAndInAFieldToo) {
    OpenWizard();
    EXPECT_TRUE(wizard->Button2->isDefault());
    QTest::keyClick(wizard->RadioButton_1_Step_1, Qt::Key_Return);
    ASSERT_EQ(test::ShownStep(*wizard), 2);
    FillStep2();
    // Enter in a text field moves on as well: the field does nothing with it.
    QTest::keyClick(wizard->Edit_2_Step_2, Qt::Key_Enter);
    EXPECT_EQ(test::ShownStep(*wizard), 3);
    EXPECT_TRUE(wizard->Button2->isDefault());
}

TEST_F(Keyboard, EnterRefusedByAStepStaysOnIt) {
    OpenWizard();
    QTest::keyClick(wizard->RadioButton_1_Step_1, Qt::Key_Return);
    QTest::keyClick(wizard->Edit_1_Step_2, Qt::Key_Return);  // both paths still empty
    EXPECT_EQ(test::ShownStep(*wizard), 2);
    EXPECT_EQ(MessageBoxes::ShownTexts(), QStringList{Text("FORM_2_WARNING_1")});
}

// A Return held down from before the window (its press went elsewhere):
// repeats and the final release arrive here, and none of them may act.
TEST_F(Keyboard, AHeldOrRepeatingEnterDoesNotMoveOn) {
    OpenWizard();
    QWidget* focus = wizard->RadioButton_1_Step_1;
    for (int repeat = 0; repeat < 3; ++repeat) {
        SendKey(focus, QEvent::KeyRelease, true);
        SendKey(focus, QEvent::KeyPress, true);
    }
    SendKey(focus, QEvent::KeyRelease, false);
    EXPECT_EQ(test::ShownStep(*wizard), 1);
    // The next real press is the user's.
    SendKey(focus, QEvent::KeyPress, false);
    EXPECT_EQ(test::ShownStep(*wizard), 1) << "acts on the release, not on the press";
    SendKey(focus, QEvent::KeyRelease, false);
    EXPECT_EQ(test::ShownStep(*wizard), 2);
}

TEST_F(Keyboard, EscapeOnAnUntouchedFirstStepClosesWithoutAsking) {
    OpenWizard();
    QTest::keyClick(wizard->RadioButton_1_Step_1, Qt::Key_Escape);
    test::ProcessDeletions();
    EXPECT_TRUE(wizard.isNull());
    EXPECT_FALSE(Asked());
}

TEST_F(Keyboard, EscapeAndCancelAskBeforeThrowingAwayWhatWasEntered) {
    struct Case {
        const char* how;
        bool yes;
    };
    for (const Case& c :
         {Case{"Esc", false}, Case{"Cancel", false}, Case{"Esc", true}, Case{"Cancel", true}}) {
        SCOPED_TRACE(std::string(c.how) + (c.yes ? " yes" : " no"));
        MessageBoxes::ClearForTest();
        OpenWizard();
        wizard->Step_Next();
        QTest::keyClicks(wizard->Edit_1_Step_2, QStringLiteral("C:\\Halvora"));
        MessageBoxes::QueueAnswers({c.yes});
        if (std::string(c.how) == "Esc") {
            QTest::keyClick(wizard->Edit_1_Step_2, Qt::Key_Escape);
        } else {
            QTest::mouseClick(wizard->ButtonCancel, Qt::LeftButton);
        }
        test::ProcessDeletions();
        EXPECT_TRUE(Asked());
        EXPECT_EQ(wizard.isNull(), c.yes);
        if (wizard) {
            EXPECT_EQ(wizard->Edit_1_Step_2->text(), QStringLiteral("C:\\Halvora"));
            wizard->close();  // the program's own close asks nothing
            test::ProcessDeletions();
            EXPECT_TRUE(wizard.isNull());
        }
    }
}

TEST_F(Keyboard, TheLastStepClosesWithoutAQuestion) {
    OpenWizard();
    wizard->RadioButton_1_Step_1->setChecked(true);
    wizard->Step_Next();
    FillStep2();
    for (int step = 2; step < 5; ++step) wizard->Step_Next();
    const halvora::test::TempDir dir;
    wizard->Edit_1_Step_5->setText(QString::fromStdString(dir / "NetLogon.bat"));
    wizard->Step_Next();
    ASSERT_EQ(test::ShownStep(*wizard), 6);
    QTest::keyClick(wizard->Button2, Qt::Key_Escape);
    test::ProcessDeletions();
    EXPECT_TRUE(wizard.isNull());
    EXPECT_FALSE(Asked());
}

TEST_F(Keyboard, TheAddMenuDropsUnderItsButton) {
    QPointer<TNewScript_Form> editor = new TNewScript_Form(platform);
    editor->PrepareNew();
    editor->show();
    QApplication::processEvents();
    QCursor::setPos(QPoint(1, 1));  // far from the button
    editor->Button1->setFocus();
    QTest::keyClick(editor->Button1, Qt::Key_Space);
    QApplication::processEvents();
    ASSERT_TRUE(editor->PopupMenu->isVisible());
    // Under the button, or over it where the screen ends below it.
    const QRect button(editor->Button1->mapToGlobal(QPoint(0, 0)), editor->Button1->size());
    const QRect menu = editor->PopupMenu->geometry();
    // Its left edge at the button's, unless the screen's edge moves it left.
    EXPECT_TRUE(menu.left() == button.left() ||
                (menu.left() < button.left() && menu.right() >= button.left()))
        << "menu " << menu.left() << "-" << menu.right() << ", button " << button.left();
    EXPECT_TRUE(menu.top() == button.bottom() + 1 || menu.bottom() + 1 == button.top())
        << "menu " << menu.top() << "-" << menu.bottom() << ", button " << button.top() << "-"
        << button.bottom();
    editor->PopupMenu->close();
    delete editor.data();
}

TEST_F(Keyboard, TheMainWindowsHintFollowsTheFocusAndEveryPictureHasATooltip) {
    TForm1 form(platform);
    form.show();
    QApplication::setActiveWindow(&form);
    QApplication::processEvents();
    QToolButton* buttons[] = {form.Button_1, form.Button_2, form.Button_3, form.Button_4,
                              form.Button_5};
    const char* hints[] = {"BUTTON_1", "BUTTON_2", "BUTTON_3", "BUTTON_4", "BUTTON_5"};
    for (int i = 4; i >= 0; --i) {
        SCOPED_TRACE(hints[i]);
        buttons[i]->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        EXPECT_EQ(form.StatusBar->text(), Text(hints[i]));
        EXPECT_EQ(buttons[i]->toolTip(), Text(hints[i]));
    }
}

}  // namespace
}  // namespace halvora::admin
