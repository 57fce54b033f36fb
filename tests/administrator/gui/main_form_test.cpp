// The Administrator's main window under the offscreen platform.

#include "administrator/gui/main_form.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QMenu>
#include <QToolButton>

#include "common/core/language.h"
#include "common/gui/message_box.h"
#include "tests/administrator/admin_window_support.h"
#include "tests/administrator/window_text_keys.h"
#include "tests/support/temp_dir.h"

namespace halvora::admin {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Builds the real main window on a recording platform, drives it with clicks and hand-made events,
// and compares what it shows with the ADMINISTRATOR texts. The fixture loads the language before a
// test creates its form and empties the message box record, which is static and would carry over
// from the test before. Expected and shown texts come from the same table, so the last two tests
// swap in a table holding only listed keys; a text missing there comes out with PARROR in it.
QString Text(const char* key) { return MessageBoxes::FromLocal(LangText("ADMINISTRATOR", key)); }

class MainWindow : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder ends in a slash, and the help test expects exactly one slash between it and
        // HELP.
        platform.programFolder = halvora::test::BinDir() + "/";
        ASSERT_TRUE(LoadAdministratorLanguage(platform));
        MessageBoxes::ClearForTest();
    }
    void TearDown() override { FreeLanguage(); }

    // sendEvent delivers at once and does not take the event over, so the event can live on the
    // stack and the status text can be checked on the next line.
    void Hover(QWidget* widget) {
        QEvent enter(QEvent::Enter);
        QApplication::sendEvent(widget, &enter);
    }

    test::RecordingTestPlatform platform;
};

TEST_F(MainWindow, StartsWithTheTitleEverywhereAndTheMenuCaptions) {
    TForm1 form(platform);
    EXPECT_EQ(form.windowTitle(), Text("TITLE"));
    // Boxes carry the title; Qt's display name would be appended to captions.
    EXPECT_EQ(QApplication::applicationDisplayName(), QApplication::applicationName());
    MessageBoxes::Information(&form, QStringLiteral("x"));
    // value(0) gives an empty string when no box was recorded, so the check fails instead of
    // reading past the end.
    EXPECT_EQ(MessageBoxes::ShownTitles().value(0), Text("TITLE"));
    EXPECT_EQ(form.StatusBar->text(), Text("TITLE"));
    EXPECT_EQ(form.Button_1_Popup_A->text(), Text("BUTTON_1_A"));
    EXPECT_EQ(form.Button_1_Popup_B->text(), Text("BUTTON_1_B"));
    EXPECT_GE(form.width(), 334);
    EXPECT_GE(form.height(), 71);
    EXPECT_EQ(form.minimumSize(), form.maximumSize()) << "a fixed size, as designed";
    // Two missing texts would compare equal above; this shows that the title was really found.
    EXPECT_FALSE(Text("TITLE").contains(QStringLiteral("PARROR")));
}

TEST_F(MainWindow, StatusShowsTheHintOfTheLastButtonEntered) {
    TForm1 form(platform);
    form.show();
    QToolButton* buttons[] = {form.Button_1, form.Button_2, form.Button_3, form.Button_4,
                              form.Button_5};
    for (int i = 0; i < 5; ++i) {
        Hover(buttons[i]);
        QString key = QStringLiteral("BUTTON_%1").arg(i + 1);
        EXPECT_EQ(form.StatusBar->text(), Text(key.toLatin1().constData())) << i + 1;
    }
    // Leaving the button, or moving over the panel, keeps the hint.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(form.Button_5, &leave);
    Hover(form.Panel1);
    EXPECT_EQ(form.StatusBar->text(), Text("BUTTON_5"));
}

TEST_F(MainWindow, HelpButtonOpensTheStartPageOfTheProgramFolder) {
    TForm1 form(platform);
    form.Button_5->click();
    EXPECT_THAT(platform.opened, ElementsAre(halvora::test::BinDir() + "/HELP/index.htm"));
}

TEST_F(MainWindow, ButtonOneOnlyDropsItsMenu) {
    TForm1 form(platform);
    EXPECT_EQ(form.Button_1->menu(), form.Button_1_PopupMenu);
    EXPECT_EQ(form.Button_1->popupMode(), QToolButton::InstantPopup);
    form.Button_1_Click(form.Button_1);
    form.Button_1_Click(&form);
    EXPECT_THAT(MessageBoxes::ShownTexts(), IsEmpty());
    EXPECT_THAT(platform.opened, IsEmpty());
}

TEST_F(MainWindow, EveryKeyReadIsListedForTheWindow) {
    halvora::test::TempDir texts;
    // Replaces the language loaded by SetUp. It has to come before the form, which already has its
    // captions when the constructor returns.
    ASSERT_TRUE(test::LoadListedTextsOnly(test::MainWindowKeys(), texts.path()));
    TForm1 form(platform);
    form.show();
    for (QToolButton* b :
         {form.Button_1, form.Button_2, form.Button_3, form.Button_4, form.Button_5})
        Hover(b);
    EXPECT_THAT(test::MissingTextsShown(), IsEmpty());
}

// The check above finds a missing text wherever a window shows one.
TEST_F(MainWindow, MissingTextsAreFoundWhereverTheyAreShown) {
    halvora::test::TempDir texts;
    // With TITLE as the only listed key, the window title stays good while the hint of Button_2
    // must come out as missing.
    ASSERT_TRUE(test::LoadListedTextsOnly({"TITLE"}, texts.path()));
    TForm1 form(platform);
    form.show();
    const QString hint = MessageBoxes::FromLocal(LangText("ADMINISTRATOR", "BUTTON_2"));
    ASSERT_TRUE(hint.startsWith(QStringLiteral("PARROR"))) << "an unlisted key is missing";
    EXPECT_EQ(MessageBoxes::FromLocal(LangText("ADMINISTRATOR", "TITLE")), form.windowTitle());
    EXPECT_FALSE(form.windowTitle().contains(QStringLiteral("PARROR")));
    Hover(form.Button_2);
    EXPECT_TRUE(test::MissingTextsShown().contains(hint));
}

}  // namespace
}  // namespace halvora::admin
