// The whole road of a Linux logon launcher: the wizard writes an autostart
// entry, the test reads its Exec line as a desktop does, starts what it
// names, and the real runtime backs up a real tree.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTextBrowser>
#include <chrono>

#include "administrator/gui/new_netlogon_form.h"
#include "common/core/language.h"
#include "tests/administrator/desktop_entry_reader.h"
#include "tests/administrator/wizard_test_support.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace halvora::admin {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;

// Drives the logon wizard through all its steps, then follows the autostart entry it wrote. The
// entry is read back with the independent reader: DesktopEntryValue undoes the key-file escapes,
// and SplitExecValue undoes the quoting and yields the argument list. That very list, not one
// rebuilt by the test, is what starts the runtime, so a quoting mistake would show up as a wrong
// argument or a failed backup. The language texts must stay loaded while the wizard runs and until
// AdminText has been compared.
TEST(NetlogonAutostart, TheEntryStartsTheRuntimeWhichBacksUpTheTree) {
    halvora::test::TempDir dir;
    const std::string program = halvora::test::MakeProgramFolder(
        dir.path(), halvora::test::DeliveredLanguageIniWith(
                        "BACKUP_COUNTER=" + (dir / "share/total.txt") +
                        "\r\nBACKUP_FLAG_FILE=" + (dir / "share/flags") + "\r\n"));
    ASSERT_TRUE(LoadLanguage(program));
    MessageBoxes::ClearForTest();

    // A script in a folder whose name a shell or a desktop would misread.
    const std::string script = dir / "it's \"my\" $HOME 100% `x`/daily job.script";
    halvora::test::WriteFile(dir / "src/a.txt", "first file\n");
    halvora::test::WriteFile(dir / "src/sub dir/b.txt", "second file\n");
    halvora::test::WriteFile(script, "/S:" + (dir / "src") + " /D:" + (dir / "dst") + "\r\n");
    ::mkdir((dir / "autostart").c_str(), 0755);
    const std::string entry = dir / "autostart/halvora-backup.desktop";

    test::WizardTestPlatform platform;
    platform.programFolder = program + "/";
    // The test never deletes the form itself. The QPointer turns null once the form is destroyed,
    // which is what the check after the last click looks for.
    QPointer<TNewNetlogon_Form> wizard = new TNewNetlogon_Form(platform);
    wizard->show();
    wizard->RadioButton_3_Step_1->click();
    wizard->Button2->click();
    wizard->Edit_1_Step_2->setText(QString::fromStdString(program + "/halvora"));
    wizard->Edit_2_Step_2->setText(QString::fromStdString(script));
    wizard->Button2->click();
    wizard->RadioButton_2_Step_3->click();
    for (QCheckBox* day : wizard->CheckBox_Step_3) day->click();  // every digit: runs today
    wizard->Button2->click();
    wizard->CheckBox_1_Step_4->click();
    wizard->Spin_2_Step_4->setValue(0);
    wizard->Button2->click();
    wizard->Edit_1_Step_5->setText(QString::fromStdString(entry));
    wizard->Button2->click();
    // A step that refuses its input leaves the wizard where it is, so the texts of the message
    // boxes are printed to show which step objected.
    ASSERT_EQ(wizard->Step(), 6) << MessageBoxes::ShownTexts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(wizard->WebBrowser_Step_6->source().fileName(), QStringLiteral("xdg_ok.htm"));
    wizard->Button2->click();
    // Pending deletions have to run first, or the pointer could still be set although the form has
    // closed.
    test::ProcessDeletions();
    EXPECT_TRUE(wizard.isNull());

    const std::string content = halvora::test::ReadFile(entry);
    // The reader returns an empty optional for a missing key, which compares unequal to any text,
    // so a missing key fails the check without being dereferenced.
    EXPECT_EQ(test::DesktopEntryValue(content, "Type"), "Application");
    EXPECT_EQ(test::DesktopEntryValue(content, "NoDisplay"), "true");
    EXPECT_EQ(test::DesktopEntryValue(content, "X-GNOME-Autostart-enabled"), "true");
    EXPECT_EQ(test::DesktopEntryValue(content, "Name"), AdminText("FORM_2_XDG_NAME"));
    std::optional<std::string> exec = test::DesktopEntryValue(content, "Exec");
    ASSERT_TRUE(exec) << content;
    // Two layers are undone here. For example, \\$HOME inside double quotes in the file becomes
    // \$HOME after the string pass and $HOME after the split. Likewise 100%% becomes 100%, while a
    // lone % would make the split return nothing.
    std::optional<std::vector<std::string>> argv = test::SplitExecValue(*exec);
    ASSERT_TRUE(argv) << *exec;
    // The script path holds blanks, quotes and backquotes and must still arrive as one argument.
    EXPECT_THAT(*argv,
                ElementsAre(program + "/halvora", "/BACKUP", script, "/DAY:2345671", "/MEM:8192"));
    FreeLanguage();

    // A desktop starts the entry from the user's home folder.
    halvora::test::ProcessOptions options;
    options.environment = {{"QT_QPA_PLATFORM", "offscreen"},
                           {"HALVORA_NONINTERACTIVE", "1"},
                           {"HALVORA_FAKE_EFFECTS", dir / "effects.log"},
                           {"LC_ALL", "C"}};
    options.workingFolder = dir / "autostart";
    options.timeout = 120s;
    halvora::test::ProcessResult run = halvora::test::RunProcess(*argv, options);
    EXPECT_EQ(run.exitCode, 0) << run.standardError;
    EXPECT_EQ(halvora::test::ReadFile(dir / "dst/a.txt"), "first file\n");
    EXPECT_EQ(halvora::test::ReadFile(dir / "dst/sub dir/b.txt"), "second file\n");
    EXPECT_FALSE(halvora::test::Exists(dir / "effects.log"));  // no shutdown asked for
}

}  // namespace
}  // namespace halvora::admin
