// Every picture-only button of the Administrator's windows has an accessible
// name from the language file, so a screen reader can say what it does.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>
#include <QToolButton>
#include <functional>
#include <memory>

#include "administrator/gui/main_form.h"
#include "administrator/gui/new_netlogon_form.h"
#include "administrator/gui/new_script_form.h"
#include "administrator/gui/new_security_form.h"
#include "administrator/gui/send_mail_form.h"
#include "common/core/language.h"
#include "common/gui/access_keys.h"
#include "common/gui/message_box.h"
#include "tests/administrator/wizard_test_support.h"
#include "tests/common/picture_buttons.h"

namespace halvora::admin {
namespace {

// Shows the windows one after another and compares their picture-only buttons, as a map from
// object name to accessible name, with names looked up in the language file. The expected names
// come from the loaded language, so Text is called only between SetUp, which loads it, and
// TearDown, which frees it. The table test covers the windows as they open. The second test walks
// the logon launcher to step 5 after a different choice in step 1 and checks that one button
// again.
QString Text(const char* key) { return MessageBoxes::FromLocal(LangText("ADMINISTRATOR", key)); }

class AccessibleNames : public ::testing::Test {
protected:
    // The folder is set before the load, which is given only the platform to find the language
    // file by. A failed load skips the test body, but TearDown still runs.
    void SetUp() override {
        platform.programFolder = halvora::test::BinDir() + "/";
        ASSERT_TRUE(LoadAdministratorLanguage(platform));
        MessageBoxes::ClearForTest();
    }
    void TearDown() override { FreeLanguage(); }

    test::WizardTestPlatform platform;
};

TEST_F(AccessibleNames, EveryPictureOnlyButtonIsNamed) {
    struct Case {
        const char* window;
        // Returns a window made with new; the loop below shows it and deletes it.
        std::function<QWidget*(Platform&)> make;
        std::map<QString, QString> expected;
    };
    const std::vector<Case> cases = {
        {"main window",
         [](Platform& p) { return new TForm1(p); },
         {{QStringLiteral("Button_1"), Text("BUTTON_1")},
          {QStringLiteral("Button_2"), Text("BUTTON_2")},
          {QStringLiteral("Button_3"), Text("BUTTON_3")},
          {QStringLiteral("Button_4"), Text("BUTTON_4")},
          {QStringLiteral("Button_5"), Text("BUTTON_5")}}},
        {"script editor",
         [](Platform& p) {
             auto* form = new TNewScript_Form(p);
             form->PrepareNew();
             return form;
         },
         // The two folder buttons are told apart by their field.
         {{QStringLiteral("TransparentButton1"), Text("FORM_1_BROWSE_SOURCE")},
          {QStringLiteral("TransparentButton2"), Text("FORM_1_BROWSE_DESTINATION")},
          {QStringLiteral("TransparentButton3"), Text("FORM_1_BROWSELOG")}}},
        {"logon launcher",
         [](Platform& p) { return new TNewNetlogon_Form(p); },
         {{QStringLiteral("FileOpenButton_1_Step_2"), Text("FORM_2_OPENDIALOG_TITLE_1")},
          {QStringLiteral("FileOpenButton_2_Step_2"), Text("FORM_2_OPENDIALOG_TITLE_2")},
          // The batch file is the kind chosen at the start.
          {QStringLiteral("FileOpenButton_1_Step_5"), Text("FORM_2_OPENDIALOG_TITLE_3")}}},
        {"security settings",
         [](Platform& p) { return new TNewSecurity_Form(p); },
         {{QStringLiteral("FileOpenButton_1_Step_1"), Text("FORM_3_OPENDIALOG_TITLE_1")},
          {QStringLiteral("FileOpenButton_2_Step_1"), Text("FORM_3_OPENDIALOG_TITLE_2")},
          {QStringLiteral("FileOpenButton_1_Step_4"), WithoutAccessKey(Text("FORM_3_LB_3_STEP_4"))},
          {QStringLiteral("FileOpenButton_2_Step_4"), Text("FORM_3_OPENDIALOG_TITLE_3")},
          {QStringLiteral("FileOpenButton_1_Step_6"), Text("FORM_3_OPENDIALOG_TITLE_4")},
          {QStringLiteral("FileOpenButton_2_Step_6"), WithoutAccessKey(Text("FORM_3_LB_2_STEP_6"))},
          {QStringLiteral("FileOpenButton_3_Step_6"), Text("FORM_3_OPENDIALOG_TITLE_5")}}},
        {"counter e-mail",
         [](Platform& p) { return new TSendMail_Form(p); },
         {{QStringLiteral("FileOpenButton_1_Step_2"), Text("FORM_3_OPENDIALOG_TITLE_4")}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.window);
        // Becomes null should the window delete itself, and the delete at the end of the turn then
        // does nothing.
        QPointer<QWidget> window = c.make(platform);
        window->show();
        QApplication::processEvents();
        // The maps must match both ways: a picture-only button that is not listed fails just like
        // a listed one that is gone or named differently, so a new button needs a row in the
        // table.
        EXPECT_EQ(halvora::test::PictureOnlyButtons(window), c.expected);
        // The comparison alone would pass if a key gave the same useless text on both sides, so
        // the expected names are checked as well: none may be empty or contain PARROR.
        for (const auto& [button, name] : c.expected) {
            EXPECT_FALSE(name.isEmpty() || name.contains(QLatin1String("PARROR")))
                << button.toStdString();
        }
        delete window.data();
        test::ProcessDeletions();
    }
}

// The launcher file's button follows the kind chosen in step 1.
TEST_F(AccessibleNames, TheLauncherFileButtonFollowsTheChosenKind) {
    QPointer<TNewNetlogon_Form> wizard = new TNewNetlogon_Form(platform);
    wizard->show();
    wizard->RadioButton_2_Step_1->setChecked(true);  // a registry file
    wizard->Edit_1_Step_2->setText(QStringLiteral("C:\\Halvora\\Backup.exe"));
    wizard->Edit_2_Step_2->setText(QStringLiteral("C:\\Halvora\\daily.script"));
    // Four moves lead from step 1 to step 5. Step 2 does not let go while its paths are empty,
    // which is why they are filled in before the loop.
    for (int next = 0; next < 4; ++next) wizard->Step_Next();
    ASSERT_EQ(wizard->Step(), 5);
    // With the batch file kind this button is named by TITLE_3, as the table above expects; the
    // registry file must change it to TITLE_4.
    EXPECT_EQ(wizard->FileOpenButton_1_Step_5->accessibleName(), Text("FORM_2_OPENDIALOG_TITLE_4"));
    delete wizard.data();
    test::ProcessDeletions();
}

}  // namespace
}  // namespace halvora::admin
