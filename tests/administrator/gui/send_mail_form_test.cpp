// The counter e-mail wizard under the offscreen platform, with the delivered
// texts and pages and a platform that records the mail instead of sending it.

#include "administrator/gui/send_mail_form.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>
#include <filesystem>
#include <functional>

#include "administrator/core/counter_mail.h"
#include "administrator/core/send_mail_texts.h"
#include "administrator/core/totals_lock.h"
#include "administrator/gui/file_dialogs.h"
#include "administrator/gui/main_form.h"
#include "common/core/language.h"
#include "tests/administrator/window_text_keys.h"
#include "tests/administrator/wizard_test_support.h"
#include "tests/support/temp_dir.h"

namespace halvora::admin {
namespace {

using halvora::test::Exists;
using halvora::test::ReadFile;
using halvora::test::WriteFile;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// Hands every mail to nobody: notes it, with the attachment's content at the
// moment of sending, and answers with the chosen result.
class MailTestPlatform : public test::WizardTestPlatform {
public:
    MailHandOver SendMail(const MailMessage& message) override {
        sent.push_back(message);
        attached.push_back(Exists(message.AttachmentPath) ? ReadFile(message.AttachmentPath)
                                                          : "<none>");
        // What happens while the mail program is open: a backup that ends.
        if (whileMailing) whileMailing();
        // Read after the callback, and handed straight back to the wizard, which decides from it
        // between the page for a mail handed over and the one for sending by hand.
        return answer;
    }
    MailHandOver answer = MailHandOver::HandedOver;
    std::function<void()> whileMailing;
    // `sent` and `attached` grow together, one entry for each call, so the same index in both
    // means the same mail. A test that clears one must clear the other.
    std::vector<MailMessage> sent;
    std::vector<std::string> attached;
};

// Stands for a lock held elsewhere: taking it fails at once, without waiting. Release has nothing
// to undo because Acquire never succeeds.
class RefusingLock : public TotalsLock {
public:
    bool Acquire(const std::string&) override { return false; }
    void Release() override {}
    std::string Problem() const override { return "held by PC03"; }
};

// The wizard with a totals lock that another workstation keeps from the
// `lockedFrom`th taking on (0: always).
class LockedOutWizard : public TSendMail_Form {
public:
    LockedOutWizard(Platform& platform, const Clock* clock, int lockedFrom)
        : TSendMail_Form(platform, nullptr, clock), lockedFrom_(lockedFrom) {}

protected:
    // The wizard asks here for a lock each time it needs one, so counting the calls lets a test
    // choose which taking fails.
    std::unique_ptr<TotalsLock> MakeTotalsLock() override {
        // The count goes up before the comparison. With lockedFrom 0 the first call gives 1 > 0
        // and is refused; with 1 the first call gives 1 > 1, which is false, so a real lock is
        // made, and the second call is refused.
        if (++taken_ > lockedFrom_) return std::make_unique<RefusingLock>();
        return MakeRuntimeTotalsLock("PC07");
    }

private:
    int lockedFrom_;
    int taken_ = 0;
};

QString Text(const char* key) { return MessageBoxes::FromLocal(LangText("ADMINISTRATOR", key)); }

// mktime reads these fields as local time, and noon keeps the local date at the 16th, well away
// from midnight. The tests rely on that date in the ending ".sent-2026-12-16".
std::time_t NoonOf16December2026() {
    std::tm day{};
    // tm_year counts from 1900, so this is 126, and tm_mon counts from 0, so 11 is December. The
    // -1 below lets mktime find out for itself whether summer time applies.
    day.tm_year = 2026 - 1900;
    day.tm_mon = 11;
    day.tm_mday = 16;
    day.tm_hour = 12;
    day.tm_isdst = -1;
    return std::mktime(&day);
}

class SendMailWizard : public ::testing::Test {
protected:
    // Boxes and dialogs keep their records outside the fixture, so they are cleared for each test.
    // The counter file starts with 1234 and 5678, the two numbers the tests follow through
    // sending, setting aside and putting back.
    void SetUp() override {
        MessageBoxes::ClearForTest();
        FileDialogs::ClearForTest();
        platform_.programFolder = halvora::test::BinDir() + "/";
        ASSERT_TRUE(LoadLanguage(halvora::test::BinDir()));
        counter_ = dir_ / "share/total.txt";
        WriteFile(counter_, "1234\r\n5678\r\n");
    }
    void TearDown() override {
        // The wizard has no parent to delete it, and it holds pointers to platform_ and clock_, so
        // it must go before the fixture's members do. Where a test has already closed or deleted
        // it, the QPointer is null.
        if (wizard_) delete wizard_.data();
        FreeLanguage();
    }

    // lockedFrom: the totals lock is had that many times, then never; -1: always.
    void Open(int lockedFrom = -1) {
        // Both kinds get the fixed clock, so the name of the copy set aside can be foretold. With
        // -1 the wizard makes its own lock, as in normal use.
        wizard_ = lockedFrom >= 0 ? new LockedOutWizard(platform_, &clock_, lockedFrom)
                                  : new TSendMail_Form(platform_, nullptr, &clock_);
        wizard_->show();
    }
    // Next on step 1, the file on step 2, Next into step 3.
    void SendFile(const std::string& path, bool showCompany = true) {
        wizard_->Button2->click();
        wizard_->Edit_1_Step_2->setText(QString::fromLocal8Bit(path.c_str()));
        wizard_->CheckBox_1_Step_2->setChecked(showCompany);
        wizard_->Button2->click();
    }
    // Returns the whole content of the folder, so comparing it with ElementsAre proves which files
    // are there and also that no others were left behind.
    std::vector<std::string> FilesInShare() const {
        std::vector<std::string> names;
        for (auto& e : std::filesystem::directory_iterator(dir_ / "share")) {
            std::string name = e.path().filename().string();
            // The totals lock's own file comes and goes with the lock.
            if (!name.ends_with(".lock")) names.push_back(name);
        }
        // directory_iterator gives names in no fixed order, while ElementsAre compares them in
        // order.
        std::sort(names.begin(), names.end());
        return names;
    }

    halvora::test::TempDir dir_;
    std::string counter_;
    MailTestPlatform platform_;
    FixedClock clock_{NoonOf16December2026()};
    // Does not own the window, but turns null once the window is deleted; tests use that to see
    // that the wizard freed itself after closing.
    QPointer<TSendMail_Form> wizard_;
};

TEST_F(SendMailWizard, ShowsItsTextsAndStartsOnTheIntroductionWithBackDisabled) {
    Open();
    EXPECT_EQ(wizard_->windowTitle(), Text("FORM_4_TITLE"));
    EXPECT_EQ(wizard_->Step(), 1);
    EXPECT_EQ(test::ShownStep(*wizard_), 1);
    EXPECT_FALSE(wizard_->Button1->isEnabled());
    EXPECT_EQ(wizard_->Button2->text(), Text("FORM_4_BUTTON_2"));
    EXPECT_EQ(wizard_->Label1->text(), Text("FORM_4_LABEL_1_STEP_1"));
    EXPECT_EQ(wizard_->WebBrowser_Step_1->source().toLocalFile().toStdString(),
              halvora::test::BinDir() + "/HELP/Messages/mail_1.htm");
    // The introduction names the same file name that the mail later gives its attachment, so the
    // two have to be changed together.
    EXPECT_THAT(wizard_->WebBrowser_Step_1->toPlainText().toStdString(),
                HasSubstr("Halvora.lite.counter.txt"));
    EXPECT_TRUE(wizard_->Edit_1_Step_2->text().isEmpty());
    EXPECT_TRUE(wizard_->CheckBox_1_Step_2->isChecked());
    EXPECT_TRUE(wizard_->CheckBox_1_Step_2->font().bold());
    EXPECT_EQ(wizard_->CheckBox_1_Step_2->text(), Text("FORM_4_CK_1_STEP_2"));
    EXPECT_FALSE(wizard_->Image_Step_2->pixmap().isNull());
    EXPECT_EQ(wizard_->StepCount(), 4);
}

TEST_F(SendMailWizard, SendsHandsOverAndSetsTheFileAsideThenDoneCloses) {
    Open();
    wizard_->Button2->click();
    EXPECT_EQ(test::ShownStep(*wizard_), 2);
    EXPECT_TRUE(wizard_->Button1->isEnabled());
    EXPECT_EQ(wizard_->Label2->text(), Text("FORM_4_LABEL_2_STEP_2"));
    wizard_->Edit_1_Step_2->setText(QString::fromLocal8Bit(counter_.c_str()));
    wizard_->Button2->click();

    EXPECT_EQ(test::ShownStep(*wizard_), 3);
    // Set aside first, and exactly that copy mailed.
    const std::string aside = counter_ + ".sent-2026-12-16";
    ASSERT_EQ(platform_.sent.size(), 1u);
    EXPECT_EQ(platform_.sent[0].AttachmentPath, aside);
    EXPECT_EQ(platform_.sent[0].AttachmentName, "Halvora.lite.counter.txt");
    EXPECT_EQ(platform_.attached[0], "1234\r\n5678\r\n");
    // The counter file itself is gone from the folder: it was moved aside and not copied, so its
    // counts cannot be sent again from the old name.
    EXPECT_THAT(FilesInShare(), ElementsAre("total.txt.sent-2026-12-16"));
    EXPECT_EQ(wizard_->WebBrowser_Step_3->source().fileName(), QStringLiteral("mail_2.htm"));
    const std::string page3 = wizard_->WebBrowser_Step_3->toPlainText().toStdString();
    EXPECT_THAT(page3, HasSubstr(HALVORA_COUNTER_ADDRESS));
    EXPECT_THAT(page3, HasSubstr("Halvora.lite.SHOW_COMPANY=TRUE"));
    EXPECT_THAT(page3, HasSubstr(aside));
    // A percent sign left in the page would mean that a placeholder was shown instead of its
    // value.
    EXPECT_THAT(page3, Not(HasSubstr("%")));

    wizard_->Button2->click();
    EXPECT_EQ(test::ShownStep(*wizard_), 4);
    EXPECT_FALSE(wizard_->Button1->isEnabled());
    EXPECT_EQ(wizard_->Button2->text(), Text("FORM_4_BUTTON_DONE"));
    EXPECT_EQ(wizard_->Label1->text(), Text("FORM_4_LABEL_1_STEP_4"));
    // The same listing as on step 3: going on to the last step must neither move nor change the
    // files.
    EXPECT_THAT(FilesInShare(), ElementsAre("total.txt.sent-2026-12-16"));
    EXPECT_EQ(ReadFile(counter_ + ".sent-2026-12-16"), "1234\r\n5678\r\n");
    EXPECT_EQ(wizard_->WebBrowser_Step_4->source().fileName(), QStringLiteral("mail_3.htm"));
    EXPECT_THAT(wizard_->WebBrowser_Step_4->toPlainText().toStdString(),
                HasSubstr(counter_ + ".sent-2026-12-16"));
    EXPECT_THAT(MessageBoxes::ShownTexts(), IsEmpty());

    wizard_->Button1->click();  // Back is disabled on the last step
    EXPECT_EQ(wizard_->Step(), 4);
    wizard_->Button2->click();
    // Closing only asks for the deletion; the window is really freed when the pending deletions
    // are run, and the pointer is null after that.
    test::ProcessDeletions();
    EXPECT_TRUE(wizard_.isNull());
    EXPECT_EQ(platform_.sent.size(), 1u);
}

TEST_F(SendMailWizard, NoteTextFollowsTheCheckBoxAtTheMomentOfSending) {
    Open();
    SendFile(counter_, false);
    // Going back does not undo the first mail. It is kept as sent[0], and the second press adds
    // sent[1] with the check box read afresh, so the two notes differ.
    wizard_->Button1->click();  // Back to step 2: the next Next sends again
    EXPECT_EQ(test::ShownStep(*wizard_), 2);
    EXPECT_TRUE(wizard_->Button1->isEnabled());
    wizard_->CheckBox_1_Step_2->setChecked(true);
    wizard_->Button2->click();
    ASSERT_EQ(platform_.sent.size(), 2u);
    EXPECT_EQ(platform_.sent[0].NoteText, "Halvora.lite.SHOW_COMPANY=FALSE");
    EXPECT_EQ(platform_.sent[1].NoteText, "Halvora.lite.SHOW_COMPANY=TRUE");
    // Step 3 to step 2, then step 2 to step 1.
    wizard_->Button1->click();
    wizard_->Button1->click();  // back to step 1: Back disabled again
    EXPECT_EQ(test::ShownStep(*wizard_), 1);
    EXPECT_FALSE(wizard_->Button1->isEnabled());
}

TEST_F(SendMailWizard, MissingFileWarnsAndKeepsStepTwoWithoutSending) {
    std::filesystem::create_directories(dir_ / "a folder");
    // No path at all, a file that does not exist, and a path that exists but is a folder: each
    // must be turned down in the same way.
    for (const std::string& path : {std::string(), dir_ / "nothing here.txt", dir_ / "a folder"}) {
        // Both records are emptied for each path, because the checks below expect exactly one
        // warning and one beep entry per round.
        MessageBoxes::ClearForTest();
        platform_.beepsBeforeBox.clear();
        Open();
        SendFile(path);
        EXPECT_EQ(wizard_->Step(), 2) << path;
        EXPECT_EQ(test::ShownStep(*wizard_), 2) << path;
        EXPECT_TRUE(wizard_->Button1->isEnabled()) << path;
        EXPECT_THAT(MessageBoxes::ShownTexts(), ElementsAre(Text("FORM_4_WARNING_1"))) << path;
        EXPECT_THAT(platform_.beepsBeforeBox, ElementsAre(0)) << path;
        EXPECT_THAT(platform_.sent, IsEmpty()) << path;
        // Open() overwrites the pointer without deleting, so the old window has to be deleted here
        // before the next round.
        delete wizard_.data();
    }
}

TEST_F(SendMailWizard, FailedHandOverSaysHowToSendByHandAndLeavesTheFile) {
    // Both failures must look the same to the administrator. The second round needs no new counter
    // file, because the first has to leave it as it was.
    for (MailHandOver failure : {MailHandOver::NoMailProgram, MailHandOver::Failed}) {
        platform_.answer = failure;
        Open();
        SendFile(counter_);
        EXPECT_EQ(test::ShownStep(*wizard_), 3);
        EXPECT_EQ(wizard_->WebBrowser_Step_3->source().fileName(),
                  QStringLiteral("mail_failed.htm"));
        const std::string page = wizard_->WebBrowser_Step_3->toPlainText().toStdString();
        EXPECT_THAT(page, HasSubstr(HALVORA_COUNTER_ADDRESS));
        EXPECT_THAT(page, HasSubstr(counter_));
        EXPECT_THAT(page, HasSubstr("Halvora Counter file"));
        EXPECT_THAT(page, HasSubstr("Halvora.lite.SHOW_COMPANY=TRUE"));

        wizard_->Button2->click();
        EXPECT_EQ(test::ShownStep(*wizard_), 4);
        EXPECT_EQ(wizard_->WebBrowser_Step_4->source().fileName(), QStringLiteral("mail_kept.htm"));
        // The copy made before the mail is gone again and the counter is back under its own name,
        // ready for another try.
        EXPECT_THAT(FilesInShare(), ElementsAre("total.txt"));
        EXPECT_EQ(ReadFile(counter_), "1234\r\n5678\r\n");
        EXPECT_THAT(MessageBoxes::ShownTexts(), IsEmpty());
        wizard_->Button2->click();
        test::ProcessDeletions();
        EXPECT_TRUE(wizard_.isNull());
    }
}

// What cannot be set aside is not mailed: nothing would stop its counts
// from going out a second time.
TEST_F(SendMailWizard, AFileThatCannotBeSetAsideIsNotMailed) {
    // With 0 the very first taking of the lock is refused, so the wizard fails while setting the
    // file aside, before it reaches SendMail.
    Open(/*lockedFrom=*/0);
    SendFile(counter_);
    // Unlike a failed hand-over, which moves on to step 3, this keeps the administrator on step 2
    // with a warning, and the counter file is untouched.
    EXPECT_EQ(test::ShownStep(*wizard_), 2);
    EXPECT_THAT(platform_.sent, IsEmpty());
    EXPECT_THAT(FilesInShare(), ElementsAre("total.txt"));
    EXPECT_EQ(ReadFile(counter_), "1234\r\n5678\r\n");
    EXPECT_THAT(MessageBoxes::ShownTexts(), ElementsAre(Text("FORM_4_WARNING_2")));
    EXPECT_THAT(platform_.beepsBeforeBox, ElementsAre(0));
}

// A backup ends while the mail program is open: it starts a new counter
// file. Its counts are never mailed; the mailed ones never stay behind, and
// when the mail does not go out, both are in the counter file again.
TEST_F(SendMailWizard, ABackupEndingDuringTheMailIsNeitherLostNorMailed) {
    for (MailHandOver answer : {MailHandOver::HandedOver, MailHandOver::Failed}) {
        SCOPED_TRACE(answer == MailHandOver::HandedOver ? "handed over" : "not handed over");
        WriteFile(counter_, "1234\r\n5678\r\n");
        // The first round leaves both a new counter file and the dated copy. The clock does not
        // move, so the copy of the second round would want the same name; the old one is removed
        // first.
        for (const std::string& name : FilesInShare()) {
            if (name != "total.txt") std::filesystem::remove(dir_ / ("share/" + name));
        }
        platform_.sent.clear();
        platform_.attached.clear();
        platform_.answer = answer;
        // Runs inside SendMail, so after the file was set aside and before the wizard learns the
        // result. It plays the backup by writing a counter file of its own.
        platform_.whileMailing = [this] {
            ASSERT_FALSE(Exists(counter_)) << "set aside before the mail";
            WriteFile(counter_, "3\r\n2\r\n");
        };
        Open();
        SendFile(counter_);
        wizard_->Button2->click();
        EXPECT_EQ(test::ShownStep(*wizard_), 4);
        ASSERT_EQ(platform_.attached.size(), 1u);
        EXPECT_EQ(platform_.attached[0], "1234\r\n5678\r\n");
        if (answer == MailHandOver::HandedOver) {
            // After a hand-over the two stay apart: the new file keeps only the later counts, and
            // the copy keeps what was mailed.
            EXPECT_EQ(ReadFile(counter_), "3\r\n2\r\n");
            EXPECT_EQ(ReadFile(counter_ + ".sent-2026-12-16"), "1234\r\n5678\r\n");
        } else {
            // Putting back adds line by line to the new file instead of replacing it: 1234 + 3 =
            // 1237 and 5678 + 2 = 5680. A plain rename of the copy would lose the 3 and the 2.
            EXPECT_EQ(ReadFile(counter_), "1237\r\n5680\r\n");
            EXPECT_THAT(FilesInShare(), ElementsAre("total.txt"));
            EXPECT_EQ(wizard_->WebBrowser_Step_4->source().fileName(),
                      QStringLiteral("mail_kept.htm"));
        }
        EXPECT_THAT(MessageBoxes::ShownTexts(), IsEmpty());
        delete wizard_.data();
    }
    platform_.whileMailing = nullptr;
}

// The counts of a mail that did not go out cannot be put back (the lock is
// kept elsewhere): they stay in the copy, which the page names, and the
// administrator is told.
TEST_F(SendMailWizard, CountsThatCannotBePutBackStayInTheCopy) {
    platform_.answer = MailHandOver::Failed;
    // With 1 the first taking succeeds and the file is set aside; the second, needed to put the
    // counts back after the failed mail, is refused.
    Open(/*lockedFrom=*/1);
    SendFile(counter_);
    EXPECT_EQ(test::ShownStep(*wizard_), 3);
    // The copy is now the one place that holds these counts, so the wizard must not delete it when
    // putting back fails.
    EXPECT_THAT(FilesInShare(), ElementsAre("total.txt.sent-2026-12-16"));
    EXPECT_EQ(ReadFile(counter_ + ".sent-2026-12-16"), "1234\r\n5678\r\n");
    EXPECT_THAT(MessageBoxes::ShownTexts(), ElementsAre(Text("FORM_4_WARNING_3")));
    wizard_->Button2->click();
    EXPECT_THAT(wizard_->WebBrowser_Step_4->toPlainText().toStdString(),
                HasSubstr(counter_ + ".sent-2026-12-16"));
}

TEST_F(SendMailWizard, BrowseAsksForATextFileAndTakesTheChoice) {
    Open();
    wizard_->Button2->click();
    wizard_->Edit_1_Step_2->setText(QStringLiteral("typed"));
    // Answers are used up in order: the first click gets the counter file, the second an empty
    // string, which is how a cancelled dialog reports back.
    FileDialogs::QueueAnswers({QString::fromLocal8Bit(counter_.c_str()), QString()});
    wizard_->FileOpenButton_1_Step_2->click();
    EXPECT_EQ(wizard_->Edit_1_Step_2->text().toStdString(), counter_);
    wizard_->FileOpenButton_1_Step_2->click();  // cancelled: the path stays
    EXPECT_EQ(wizard_->Edit_1_Step_2->text().toStdString(), counter_);
    // The cancelled dialog is recorded too, so there are two requests; the first is then checked
    // for what was asked.
    ASSERT_EQ(FileDialogs::Requests().size(), 2);
    const FileDialogRequest& asked = FileDialogs::Requests()[0];
    EXPECT_EQ(asked.kind, FileDialogRequest::Kind::OpenFile);
    EXPECT_EQ(asked.title, Text("FORM_3_OPENDIALOG_TITLE_1"));
    EXPECT_EQ(asked.filter, QStringLiteral("*.txt|*.txt|*.*|*.*"));
    EXPECT_EQ(asked.defaultSuffix, QStringLiteral("txt"));
}

TEST_F(SendMailWizard, EveryKeyReadIsListed) {
    // Loads a language holding just the keys in SendMailKeys(), so a text that the wizard reads
    // without its key being listed shows up as missing at the end.
    ASSERT_TRUE(test::LoadListedTextsOnly(test::SendMailKeys(), dir_ / "texts"));
    Open();
    wizard_->Button2->click();
    FileDialogs::QueueAnswers({QString()});
    wizard_->FileOpenButton_1_Step_2->click();
    // The path is still empty after the cancelled dialog, so this press reads the warning's text
    // and stays on step 2. Then come sending, Back, sending again and the last step, so the texts
    // of those steps are read as well.
    wizard_->Button2->click();  // the warning
    wizard_->Edit_1_Step_2->setText(QString::fromLocal8Bit(counter_.c_str()));
    wizard_->Button2->click();
    wizard_->Button1->click();
    wizard_->Button2->click();
    wizard_->Button2->click();
    EXPECT_EQ(wizard_->Step(), 4);
    EXPECT_THAT(test::MissingTextsShown(), IsEmpty());
}

// Stands outside the fixture, so it loads and frees the language itself.
TEST(MainWindowButton4, OpensAFreshCounterMailWizardModally) {
    MailTestPlatform platform;
    platform.programFolder = halvora::test::BinDir() + "/";
    ASSERT_TRUE(LoadAdministratorLanguage(platform));
    TForm1 form(platform);
    form.show();
    std::vector<QPointer<QWidget>> seen;
    QTimer closer;
    // A modal window keeps click() from returning until it is closed, so the test cannot close it
    // from the next statement. The timer keeps firing while the window is open and closes it from
    // within.
    QObject::connect(&closer, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        // The timer may fire again before a closed window has gone, so the same window is not
        // noted twice. A QPointer to a freed window is null, so a second wizard counts as new even
        // if it gets the same address.
        if (modal == nullptr || (!seen.empty() && seen.back() == modal)) return;
        seen.push_back(modal);
        modal->close();
    });
    closer.start(5);
    form.Button_4->click();
    form.Button_4->click();
    closer.stop();
    test::ProcessDeletions();
    // Fatal, because the checks below index both entries.
    ASSERT_EQ(seen.size(), 2u);
    // Each use had its own window, and each freed itself on closing.
    EXPECT_TRUE(seen[0].isNull());
    EXPECT_TRUE(seen[1].isNull());
    FreeLanguage();
}

}  // namespace
}  // namespace halvora::admin
