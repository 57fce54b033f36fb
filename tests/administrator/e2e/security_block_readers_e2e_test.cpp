// The block the security wizard writes from a filled wizard, read by the real
// halvora-starter on computers PC07 and PC08: templates that would lose or
// override the block, and names typed in other cases and alphabets.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTextBrowser>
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

// Feeds settings files written by the security wizard to the real starter and checks which
// computer may start the script Daily. For each case, Template builds a variant of the delivered
// Language.ini, RunWizard turns it into the program folder's Language.ini, and StartsDaily runs
// the starter under a chosen computer name. A small shell script stands in for the runtime and
// leaves a file behind when started, which is the evidence the test looks for. The cases share one
// fixture, so each wizard run replaces the settings of the one before.
constexpr const char* kMarkerLine = "; -- SECURITY INFORMATION --\r\n";

// The case table fills this by position: lines above the marker, the administrator line, the deny
// list for all scripts, then Daily's own. Reordering the fields would silently change the meaning
// of cases whose neighbouring fields have the same type.
struct Filled {
    std::string aboveMarker;      // lines put into [STARTER] above the marker
    std::string administrator;    // a line put into [ADMINISTRATOR]
    // RunWizard reads the first character to decide whether to open the input box, so this must
    // never be null.
    const char* globalDeny = "";  // typed into the deny input box; "" for none
    const char* dailyDeny = "";   // typed into Daily's deny field
};

class SecurityBlockReaders : public ::testing::Test {
protected:
    void SetUp() override {
        // The helper runs a command under a given computer name. Where the system does not permit
        // that, the tests are skipped, because the starter would see the machine's real name.
        ProcessResult probe = ht::RunProcess({HALVORA_TEST_RUN_AS_COMPUTER, "probe", "true"});
        if (probe.exitCode != 0)
            GTEST_SKIP() << "no private host name here: " << probe.standardError;
        program_ = ht::MakeProgramFolder(dir_.path(), "");
        ht::WriteFile(scripts_ + "/Daily.script", "/S:/nonexistent /D:/nonexistent\r\n");
        // Records what it was started with; the real runtime is not needed
        // to see which computer may start what.
        ht::WriteFile(stub_, "#!/bin/sh\necho \"$@\" > \"$0.started\"\n");
        // Without the execute permission the starter could not launch the stub, and every case
        // would look like a denial.
        ASSERT_EQ(::chmod(stub_.c_str(), 0755), 0);
        // The wizard takes its own texts from the build's folder, while its result goes to
        // program_, the folder the starter is run from.
        platform_.programFolder = ht::BinDir() + "/";
        ASSERT_TRUE(LoadLanguage(platform_.programFolder));
        MessageBoxes::ClearForTest();
        InputBoxes::ClearForTest();
    }
    // GoogleTest calls this even when SetUp skipped or failed, so it can run with no language
    // loaded.
    void TearDown() override { FreeLanguage(); }

    // Copies the delivered Language.ini and inserts the case's lines directly before the marker
    // line and directly below the [ADMINISTRATOR] heading. If either place is not found it returns
    // an empty path.
    std::string Template(const Filled& f) {
        std::string ini = ht::ReadFile(ht::BinDir() + "/Language.ini");
        size_t marker = ini.find(kMarkerLine);
        size_t administrator = ini.find("[ADMINISTRATOR]\r\n");
        if (marker == std::string::npos || administrator == std::string::npos) return {};
        ini.insert(marker, f.aboveMarker);
        // The heading with its line break is 17 characters long: 15 for [ADMINISTRATOR] and 2 for
        // the line break. Both positions were found before the first insertion, which shifts all
        // text behind the marker, so a case should fill only one of the two fields, as the cases
        // below do.
        ini.insert(administrator + 17, f.administrator);
        ht::WriteFile(dir_ / "template.ini", ini);
        return dir_ / "template.ini";
    }

    // NOT_SECURE stays ALLOW: every computer may start Daily unless a deny
    // list names it.
    void RunWizard(const Filled& f) {
        QPointer<TNewSecurity_Form> wizard = new TNewSecurity_Form(platform_);
        wizard->show();
        wizard->Edit_1_Step_1->setText(QString::fromStdString(Template(f)));
        wizard->Edit_2_Step_1->setText(QString::fromStdString(program_ + "/Language.ini"));
        wizard->Button2->click();
        // The second click leaves step 2 as it is, which keeps NOT_SECURE at ALLOW.
        wizard->Button2->click();
        if (*f.globalDeny != '\0') {
            // The button opens the input box at once, so the answer has to be waiting.
            InputBoxes::QueueAnswers({QString::fromUtf8(f.globalDeny)});
            wizard->Button_2_Step_3->click();
        }
        wizard->Button2->click();
        wizard->Edit_2_Step_4->setText(QString::fromStdString(scripts_));
        wizard->Edit_3_Step_4->setText(QString::fromStdString(stub_));
        wizard->Button2->click();
        // The list comes from the scripts folder entered in step 4. The deny field below belongs
        // to the script shown, so Daily has to be the one selected.
        ASSERT_EQ(wizard->ComboBox_1_Step_5->itemText(0), QStringLiteral("Daily"));
        wizard->Edit_2_Step_5->setText(QString::fromUtf8(f.dailyDeny));
        wizard->Button2->click();
        wizard->Button2->click();
        // A failed ASSERT leaves only this helper, not the test that called it; the test therefore
        // asks HasFatalFailure afterwards.
        ASSERT_EQ(test::ShownStep(*wizard), 7)
            << MessageBoxes::ShownTexts().join(QLatin1Char('|')).toStdString();
        ASSERT_TRUE(wizard->LastOutcome().ok());
        wizard->Button2->click();
        test::ProcessDeletions();
        EXPECT_TRUE(MessageBoxes::ShownTexts().isEmpty())
            << MessageBoxes::ShownTexts().join(QLatin1Char('|')).toStdString();
    }

    // Whether the Starter on this computer started Daily.
    bool StartsDaily(const std::string& computer, std::string& errors) {
        ::unlink((stub_ + ".started").c_str());
        ht::ProcessOptions options = ht::UnattendedRunOptions(dir_.path());
        options.environment["HALVORA_STARTER_AUTOSTART"] = "Daily";
        // The helper gets the computer name first and the command to run under it after that.
        ProcessResult run = ht::RunProcess(
            {HALVORA_TEST_RUN_AS_COMPUTER, computer, program_ + "/halvora-starter"}, options);
        errors = run.standardError;
        if (run.exitCode != 0) return false;
        // The starter can end before the stub has written its file, so the file is polled for. A
        // case that expects a denial but exits with 0 would wait the full 20 seconds.
        return ht::WaitUntil([&] { return ht::Exists(stub_ + ".started"); },
                             std::chrono::seconds(20));
    }

    // Must stay above scripts_ and stub_, whose initialisers use it; members are initialised in
    // the order they are declared.
    ht::TempDir dir_;
    std::string program_;
    const std::string scripts_ = dir_ / "scripts";
    const std::string stub_ = dir_ / "runtime-stub";
    test::WizardTestPlatform platform_;
};

TEST_F(SecurityBlockReaders, TheStarterDoesWhatTheWizardWasTold) {
    // The name comparisons go beyond ASCII: "pc07\xC3\xA9" must match the host PC07\xC3\x89, the
    // same accented letter in upper case, but not pc07e, because the accent still counts. In "
    // pc08 ; pc07 " the blanks around each name must be dropped, or pc07 would not be found.
    struct Case {
        const char* name;
        Filled filled;
        const char* computer;
        bool started;
    } cases[] = {
        {"denied computer", {"", "", "pc07", ""}, "pc07", false},
        {"other computer", {"", "", "pc07", ""}, "pc08", true},
        {"keys above the marker cannot lift a denial",
         {"SECURE_DENY=\r\nNOT_SECURE=ALLOW\r\nSC_DAILY_DENY=\r\n", "", "pc07", "PC08"},
         "pc07",
         false},
        {"keys above the marker cannot lift a script's denial",
         {"SECURE_DENY=\r\nNOT_SECURE=ALLOW\r\nSC_DAILY_DENY=\r\n", "", "pc07", "PC08"},
         "pc08",
         false},
        {"a text quoting the marker does not cut the template",
         {"", "FORM_3_LB_3_STEP_1=\"; -- Security Information --\"\r\n", "pc07", ""},
         "pc08",
         true},
        {"a text quoting the marker: the block still denies",
         {"", "FORM_3_LB_3_STEP_1=\"; -- Security Information --\"\r\n", "pc07", ""},
         "pc07",
         false},
        {"a name typed in lower case beyond a-z",
         {"", "", "pc07\xC3\xA9", ""},
         "PC07\xC3\x89",
         false},
        {"a script's list beyond a-z", {"", "", "", "pc07\xC3\xA9;PC09"}, "PC07\xC3\x89", false},
        {"a script's list names another computer", {"", "", "", "pc07\xC3\xA9"}, "pc07e", true},
        {"blanks around a script's names", {"", "", "", " pc08 ; pc07 "}, "pc07", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // RunWizard expects that no message was shown, so texts left from an earlier case would
        // fail this one.
        MessageBoxes::ClearForTest();
        RunWizard(c.filled);
        if (HasFatalFailure()) return;
        std::string errors;
        // The errors text is filled by the call and printed only if the comparison fails.
        EXPECT_EQ(StartsDaily(c.computer, errors), c.started) << errors;
    }
}

}  // namespace
}  // namespace halvora::admin
