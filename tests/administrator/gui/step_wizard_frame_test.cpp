// The step-wizard frame, driven through a small wizard of four steps whose
// last one shows a page.

#include "administrator/gui/step_wizard_frame.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTextBrowser>
#include <QTimer>

#include "common/core/language.h"
#include "tests/administrator/wizard_test_support.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace halvora::admin {
namespace {

// One EnteredStep call as the wizard saw it. hourglass has to be noted during the call, because
// the override cursor is already gone when the click returns.
struct Entry {
    int step;
    bool forward;
    bool hourglass;
};

// Calls AddStep three times and AddPageStep once, so StepCount() is 4 and the last step carries
// the browser. The overrides record what the frame calls, and the tests read the records
// afterwards through the public members.
class SampleWizard : public StepWizardFrame {
public:
    explicit SampleWizard(Platform& platform) : StepWizardFrame(platform, "FORM_T") {
        AddStep();
        AddStep();
        AddStep();
        Page = AddPageStep(QStringLiteral("WebBrowser_Step_4"));
    }

    int refuseStep = 0;  // Next into this step is refused
    int shownCount = 0;
    std::vector<Entry> entries;
    QTextBrowser* Page;

protected:
    void ShowingForm() override { ++shownCount; }
    bool MayEnterStep(int step) override {
        return step == refuseStep ? Refuse("FORM_T_WARNING") : true;
    }
    void EnteredStep(int step, bool forward) override {
        entries.push_back({step, forward, QApplication::overrideCursor() != nullptr});
        if (step == StepCount()) ShowPage(Page, "Messages/result.htm");
    }
};

class WizardFrame : public ::testing::Test {
protected:
    // The texts are loaded before the wizard is built and shown, so that its captions can come
    // from them. A fatal failure here skips the test body but not TearDown, which then finds
    // wizard_ still null.
    void SetUp() override {
        MessageBoxes::ClearForTest();
        platform_.programFolder = dir_.path() + "/";
        std::string ini = "[ADMINISTRATOR]\r\nFORM_T_TITLE=Sample wizard\r\n";
        ini += "FORM_T_BUTTON_1=< Back\r\nFORM_T_BUTTON_2=Next >\r\nFORM_T_BUTTON_DONE=Done\r\n";
        ini += "FORM_T_WARNING=Fill in the path first.\r\n";
        for (int step = 1; step <= 4; ++step) {
            ini += "FORM_T_LABEL_1_STEP_" + std::to_string(step) + "=Title " +
                   std::to_string(step) + "\r\n";
            ini += "FORM_T_LABEL_2_STEP_" + std::to_string(step) + "=Subtitle " +
                   std::to_string(step) + "\r\n";
        }
        halvora::test::WriteFile(dir_ / "Language.ini", ini);
        halvora::test::WriteFile(dir_ / "HELP/Messages/result.htm",
                                 "<html><body><p>The file is ready.</p>"
                                 "<a href=\"https://example.org/more\">more</a></body></html>");
        ASSERT_TRUE(LoadLanguage(dir_.path()));
        wizard_ = new SampleWizard(platform_);
        wizard_->show();
    }
    void TearDown() override {
        // A test that closed the wizard has already had it deleted, and the QPointer is then null.
        // Otherwise it is deleted here, while platform_, which it was given by reference, still
        // exists.
        if (wizard_) delete wizard_.data();
        FreeLanguage();
    }

    // The state after a press: step, Back enabled, Next's caption, title.
    void ExpectState(int step, bool backEnabled, const char* next) {
        EXPECT_EQ(wizard_->Step(), step);
        // Step() is the counter, while ShownStep looks at the panels themselves. ShownStep gives 0
        // unless exactly one panel is visible and enabled, so a panel left open behind the new one
        // fails here.
        EXPECT_EQ(test::ShownStep(*wizard_), step);
        EXPECT_EQ(wizard_->Button1->isEnabled(), backEnabled) << "step " << step;
        EXPECT_EQ(wizard_->Button2->text(), QString::fromUtf8(next));
        EXPECT_EQ(wizard_->Label1->text(), QStringLiteral("Title %1").arg(step));
        EXPECT_EQ(wizard_->Label2->text(), QStringLiteral("Subtitle %1").arg(step));
    }

    halvora::test::TempDir dir_;
    test::WizardTestPlatform platform_;
    QPointer<SampleWizard> wizard_;
};

TEST_F(WizardFrame, ShownOnStepOneWithTheTextsOfItsForm) {
    EXPECT_EQ(wizard_->windowTitle(), QStringLiteral("Sample wizard"));
    EXPECT_EQ(wizard_->Button1->text(), QStringLiteral("< Back"));
    ExpectState(1, false, "Next >");
    EXPECT_EQ(wizard_->shownCount, 1);
    // The design sizes are the least: the texts of the step may need more.
    EXPECT_GE(wizard_->width(), 510);
    EXPECT_GE(wizard_->height(), 328);
    EXPECT_GE(wizard_->Panel2->height(), 57);
    EXPECT_TRUE(wizard_->Label1->font().bold());
    EXPECT_TRUE(wizard_->Label2->wordWrap());
    EXPECT_EQ(wizard_->findChild<QWidget*>(QStringLiteral("Step_3_Panel")), wizard_->StepPanel(3));
}

TEST_F(WizardFrame, NextAndBackFollowTheCounter) {
    struct Press {
        QPushButton* SampleWizard::*button;
        int step;
        bool backEnabled;
    };
    // The third press is Back on step 1, where the button is disabled: the step stays 1 and
    // nothing is entered. So seven presses leave six entries below.
    const Press presses[] = {
        {&SampleWizard::Button2, 2, true},  {&SampleWizard::Button1, 1, false},
        {&SampleWizard::Button1, 1, false}, {&SampleWizard::Button2, 2, true},
        {&SampleWizard::Button2, 3, true},  {&SampleWizard::Button1, 2, true},
        {&SampleWizard::Button2, 3, true},
    };
    for (const Press& press : presses) {
        (wizard_->*press.button)->click();
        ExpectState(press.step, press.backEnabled, "Next >");
    }
    const std::vector<std::pair<int, bool>> expected = {{2, true}, {1, false}, {2, true},
                                                        {3, true}, {2, false}, {3, true}};
    ASSERT_EQ(wizard_->entries.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(wizard_->entries[i].step, expected[i].first);
        EXPECT_EQ(wizard_->entries[i].forward, expected[i].second);
        EXPECT_FALSE(wizard_->entries[i].hourglass);
    }
}

TEST_F(WizardFrame, ARefusedStepBeepsTellsAndStays) {
    wizard_->refuseStep = 2;
    wizard_->Button2->click();
    ExpectState(1, false, "Next >");
    EXPECT_EQ(MessageBoxes::ShownTexts(), QStringList{QStringLiteral("Fill in the path first.")});
    // The single 0 says that one beep came, at a time when no box had been shown yet.
    EXPECT_EQ(platform_.beepsBeforeBox, std::vector<qsizetype>{0});
    // Neither the first showing of step 1 nor a refused Next calls EnteredStep.
    EXPECT_TRUE(wizard_->entries.empty());

    wizard_->refuseStep = 3;
    wizard_->Button2->click();
    wizard_->Button2->click();
    ExpectState(2, true, "Next >");
    wizard_->refuseStep = 0;
    wizard_->Button2->click();
    ExpectState(3, true, "Next >");
}

TEST_F(WizardFrame, TheLastStepRunsOnceUnderTheHourglassAndDoneCloses) {
    for (int i = 0; i < 3; ++i) wizard_->Button2->click();
    ExpectState(4, false, "Done");
    ASSERT_FALSE(wizard_->entries.empty());
    EXPECT_EQ(wizard_->entries.back().step, 4);
    EXPECT_TRUE(wizard_->entries.back().hourglass);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(wizard_->Page->toPlainText().contains(QLatin1String("The file is ready.")));

    wizard_->Button1->click();  // disabled: a click does nothing
    // A direct call goes past the disabled button, so the frame itself has to hold the last step.
    wizard_->Step_Back();
    ExpectState(4, false, "Done");
    EXPECT_EQ(wizard_->entries.size(), 3u);

    wizard_->Button2->click();
    // The closed window is deleted through a posted event and no event loop runs here, so the
    // event must be delivered by hand before the pointer can be null.
    test::ProcessDeletions();
    EXPECT_TRUE(wizard_.isNull());
}

TEST_F(WizardFrame, ClosedEarlyTheLastStepNeverRuns) {
    wizard_->Button2->click();
    wizard_->close();
    test::ProcessDeletions();
    EXPECT_TRUE(wizard_.isNull());
}

TEST_F(WizardFrame, LinksToTheWebGoToTheDesktop) {
    for (int i = 0; i < 3; ++i) wizard_->Button2->click();
    // The signal is emitted by hand in place of a mouse click on the link. The address must reach
    // the platform, and the page must still show its own text afterwards.
    emit wizard_->Page->anchorClicked(QUrl(QStringLiteral("https://example.org/more")));
    EXPECT_EQ(platform_.opened, std::vector<std::string>{"https://example.org/more"});
    EXPECT_TRUE(wizard_->Page->toPlainText().contains(QLatin1String("The file is ready.")));
}

TEST(WizardFrameModal, StartNewReturnsWhenDoneIsPressedAndFreesTheWindow) {
    MessageBoxes::ClearForTest();
    halvora::test::TempDir dir;
    test::WizardTestPlatform platform;
    platform.programFolder = dir.path();
    QPointer<SampleWizard> wizard = new SampleWizard(platform);
    int presses = 0;
    QTimer driver;
    // StartNew does not return until the wizard is closed, so a timer presses the button from
    // inside its event loop. The QPointer is captured by reference, so a tick after the deletion
    // sees null.
    QObject::connect(&driver, &QTimer::timeout, [&] {
        if (wizard && wizard->isVisible() && presses < 10) {
            ++presses;
            wizard->Button2->click();
        }
    });
    driver.start(5);
    wizard->StartNew();
    driver.stop();
    // ProcessDeletions is not called here: the window must be gone by the time StartNew returns.
    EXPECT_TRUE(wizard.isNull());
    // Three presses of Next lead from step 1 to step 4, and the fourth is Done.
    EXPECT_EQ(presses, 4);
}

}  // namespace
}  // namespace halvora::admin
