// The security wizard writes a settings file; the real halvora-starter and
// halvora on computer PC07 (and PC08) then do exactly what it says.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <chrono>

#include "administrator/gui/input_boxes.h"
#include "administrator/gui/new_security_form.h"
#include "common/core/language.h"
#include "common/gui/message_box.h"
#include "tests/administrator/wizard_test_support.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_for.h"

namespace halvora::admin {
namespace {

namespace ht = halvora::test;
using ht::ProcessResult;

class SecurityWizardEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        // Changing the host name needs a private UTS namespace. Where that is not permitted the
        // test is skipped, and the machine's own name is never touched.
        ProcessResult probe = ht::RunProcess({"unshare", "--uts", "sh", "-c", "hostname pc07"});
        if (probe.exitCode != 0) GTEST_SKIP() << "unshare --uts is not permitted here";
        program_ = ht::MakeProgramFolder(dir_.path(), "");
        ht::WriteFile(src_ + "/a.txt", "alpha\r\n");
        ht::WriteFile(src_ + "/sub/b.txt", "beta\r\n");
        // The target contains $COMPUTERNAME$, so each computer gets a folder of its own: host pc07
        // ends up in share/backup/PC07, which the test checks in upper case.
        const std::string job =
            "/S:" + src_ + " /D:" + (dir_ / "share/backup/$COMPUTERNAME$") + " /A:FALSE\r\n";
        // Both scripts hold the same job, so a difference in outcome can only come from the
        // permission lists.
        ht::WriteFile(scripts_ + "/Daily.script", job);
        ht::WriteFile(scripts_ + "/Weekly.script", job);
        platform_.programFolder = ht::BinDir() + "/";
        ASSERT_TRUE(LoadLanguage(platform_.programFolder));
        MessageBoxes::ClearForTest();
        InputBoxes::ClearForTest();
    }
    void TearDown() override { FreeLanguage(); }

    // The administrator's run: only PC07 may use the Starter, and only for
    // Daily; the totals go to the share.
    void RunWizard() {
        QPointer<TNewSecurity_Form> wizard = new TNewSecurity_Form(platform_);
        wizard->show();
        wizard->Edit_2_Step_1->setText(QString::fromStdString(program_ + "/Language.ini"));
        wizard->Button2->click();
        wizard->CheckBox_2_Step_2->setChecked(false);  // NOT_SECURE=DENY
        wizard->Button2->click();
        // Queued before the click that opens the input box. The name is typed in lower case here
        // and in upper case for the script's list in step 5; both have to match the same computer.
        InputBoxes::QueueAnswers({QStringLiteral("pc07")});
        wizard->Button_1_Step_3->click();
        wizard->Button2->click();
        wizard->Edit_2_Step_4->setText(QString::fromStdString(scripts_));
        wizard->Edit_3_Step_4->setText(QString::fromStdString(program_ + "/halvora"));
        wizard->Button2->click();
        // Step 5 shows one script at a time. The list typed next goes to Daily, and Weekly is left
        // without PC07.
        ASSERT_EQ(wizard->ComboBox_1_Step_5->itemText(0), QStringLiteral("Daily"));
        wizard->Edit_1_Step_5->setText(QStringLiteral("PC07"));
        wizard->Button2->click();
        // The runtime writes its totals here, and the test uses the file as a sign that a backup
        // has run.
        wizard->Edit_1_Step_6->setText(QString::fromStdString(dir_ / "share/total.txt"));
        wizard->Button2->click();
        ASSERT_EQ(test::ShownStep(*wizard), 7);
        ASSERT_TRUE(wizard->LastOutcome().ok());
        wizard->Button2->click();
        test::ProcessDeletions();
        EXPECT_TRUE(wizard.isNull());
        EXPECT_TRUE(MessageBoxes::ShownTexts().isEmpty());
    }

    // Sets the host name inside the new namespace and then replaces the shell with the starter,
    // whose path arrives as $0. The computer name is pasted into the shell command as text, so it
    // must be a plain word.
    ProcessResult RunStarterAs(const std::string& computer, const std::string& script) {
        ht::ProcessOptions options;
        options.environment = {{"QT_QPA_PLATFORM", "offscreen"},
                               {"HALVORA_NONINTERACTIVE", "1"},
                               {"HALVORA_FAKE_EFFECTS", dir_ / "effects.log"},
                               {"HALVORA_STARTER_AUTOSTART", script}};
        options.workingFolder = dir_.path();
        options.timeout = std::chrono::seconds(120);
        return ht::RunProcess(
            {"unshare", "--uts", "sh", "-c", "hostname " + computer + " && exec \"$0\" \"$@\"",
             program_ + "/halvora-starter"},
            options);
    }

    // Declared first because scripts_ and src_ are built from it.
    ht::TempDir dir_;
    std::string program_;
    const std::string scripts_ = dir_ / "share/scripts";
    const std::string src_ = dir_ / "data/src";
    test::WizardTestPlatform platform_;
};

TEST_F(SecurityWizardEndToEnd, AllowedComputerRunsItsOneScriptAndOthersAreRefused) {
    RunWizard();

    // PC07: Weekly is not in its list, so it cannot be started...
    ProcessResult weekly = RunStarterAs("pc07", "Weekly");
    // The refusal reads as if the script were missing: the starter does not tell the user that
    // Weekly exists but is not permitted.
    EXPECT_EQ(weekly.exitCode, 1);
    EXPECT_NE(weekly.standardError.find("The chosen backup script no longer exists"),
              std::string::npos)
        << weekly.standardError;
    // This has to be checked before Daily is started, since that run creates the file.
    EXPECT_FALSE(ht::Exists(dir_ / "share/total.txt"));

    // ... and Daily starts the real runtime, which backs the tree up.
    ProcessResult daily = RunStarterAs("pc07", "Daily");
    EXPECT_EQ(daily.exitCode, 0) << daily.standardError;
    // The starter returns without waiting for the backup to finish, so the totals file is polled
    // for up to 90 seconds. The file comparisons below rely on the totals being written after the
    // copying.
    ASSERT_TRUE(ht::WaitUntil([&] { return ht::Exists(dir_ / "share/total.txt"); },
                              std::chrono::seconds(90)))
        << daily.standardError;
    EXPECT_EQ(ht::ReadFile(dir_ / "share/backup/PC07/a.txt"), "alpha\r\n");
    EXPECT_EQ(ht::ReadFile(dir_ / "share/backup/PC07/sub/b.txt"), "beta\r\n");

    // PC08 is on no list, and NOT_SECURE is DENY.
    ProcessResult refused = RunStarterAs("pc08", "Daily");
    // Daily was just started successfully from the same settings, so the refusal can only be due
    // to the computer's name.
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.standardError.find("This computer may not start backups"), std::string::npos)
        << refused.standardError;
    EXPECT_FALSE(ht::Exists(dir_ / "share/backup/PC08"));
}

}  // namespace
}  // namespace halvora::admin
