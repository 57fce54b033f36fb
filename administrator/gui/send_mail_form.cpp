#include "administrator/gui/send_mail_form.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTextBrowser>
#include <QTextDocument>
#include <QToolButton>

#include "administrator/core/admin_texts.h"
#include "administrator/core/counter_file_aside.h"
#include "administrator/core/counter_mail.h"
#include "administrator/core/send_mail_texts.h"
#include "administrator/core/totals_lock.h"
#include "administrator/gui/file_dialogs.h"
#include "common/gui/message_box.h"
#include "resources/pictures.h"

namespace halvora::admin {

namespace {
constexpr const char* kCounterFileFilter = "*.txt|*.txt|*.*|*.*";
constexpr const char* kCounterFileSuffix = "txt";
}  // namespace

TSendMail_Form::TSendMail_Form(Platform& platform, QWidget* parent, const Clock* clock)
    : StepWizardFrame(platform, "FORM_4", parent), clock_(clock ? *clock : systemClock_) {
    setObjectName(QStringLiteral("TSendMail_Form"));
    WebBrowser_Step_1 = AddPageStep(QStringLiteral("WebBrowser_Step_1"));
    BuildStep2(AddStep());
    WebBrowser_Step_3 = AddPageStep(QStringLiteral("WebBrowser_Step_3"));
    WebBrowser_Step_4 = AddPageStep(QStringLiteral("WebBrowser_Step_4"));
}

void TSendMail_Form::BuildStep2(QWidget* panel) {
    Label_1_Step_2 = new QLabel(panel);
    Label_1_Step_2->setObjectName(QStringLiteral("Label_1_Step_2"));
    Label_1_Step_2->setWordWrap(true);
    Edit_1_Step_2 = new QLineEdit(panel);
    Edit_1_Step_2->setObjectName(QStringLiteral("Edit_1_Step_2"));
    Label_1_Step_2->setBuddy(Edit_1_Step_2);
    FileOpenButton_1_Step_2 = new QToolButton(panel);
    FileOpenButton_1_Step_2->setObjectName(QStringLiteral("FileOpenButton_1_Step_2"));
    FileOpenButton_1_Step_2->setIcon(QIcon(HalvoraPicturePath("BrowseGlyph")));
    FileOpenButton_1_Step_2->setAutoRaise(false);
    connect(FileOpenButton_1_Step_2, &QToolButton::clicked, this, &TSendMail_Form::BrowseClick);

    CheckBox_1_Step_2 = new QCheckBox(panel);
    CheckBox_1_Step_2->setObjectName(QStringLiteral("CheckBox_1_Step_2"));
    QFont bold = CheckBox_1_Step_2->font();
    bold.setBold(true);
    CheckBox_1_Step_2->setFont(bold);
    // Checked when the window is made, which is at every use: a fresh
    // window is made each time.
    CheckBox_1_Step_2->setChecked(true);

    Label_2_Step_2 = new QLabel(panel);
    Label_2_Step_2->setObjectName(QStringLiteral("Label_2_Step_2"));
    Label_2_Step_2->setWordWrap(true);
    Label_2_Step_2->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    Image_Step_2 = new QLabel(panel);
    Image_Step_2->setObjectName(QStringLiteral("Image_Step_2"));
    Image_Step_2->setPixmap(QPixmap(HalvoraPicturePath("CounterMail")));
    Image_Step_2->setAlignment(Qt::AlignTop | Qt::AlignHCenter);

    auto* grid = new QGridLayout(panel);
    grid->setContentsMargins(16, 14, 16, 8);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(6);
    grid->addWidget(Image_Step_2, 0, 0, 4, 1);
    grid->addWidget(Label_1_Step_2, 0, 1, 1, 2);
    grid->addWidget(Edit_1_Step_2, 1, 1);
    grid->addWidget(FileOpenButton_1_Step_2, 1, 2);
    grid->addWidget(CheckBox_1_Step_2, 2, 1, 1, 2);
    grid->addWidget(Label_2_Step_2, 3, 1, 1, 2);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(3, 1);
    grid->setColumnMinimumWidth(0, 56);
}

void TSendMail_Form::ShowingForm() {
    Label_1_Step_2->setText(Text("FORM_4_LB_1_STEP_2"));
    // Picture only. The dialog's own title is a text of the security wizard
    // about its template; the button is named for what it chooses.
    FileOpenButton_1_Step_2->setAccessibleName(Text("FORM_3_OPENDIALOG_TITLE_4"));
    FileOpenButton_1_Step_2->setToolTip(FileOpenButton_1_Step_2->accessibleName());
    CheckBox_1_Step_2->setText(Text("FORM_4_CK_1_STEP_2"));
    Label_2_Step_2->setText(Text("FORM_4_LB_2_STEP_2"));
    ShowPage(WebBrowser_Step_1, kMailIntroPage);
    Edit_1_Step_2->clear();
}

std::string TSendMail_Form::CounterFilePath() const {
    return Edit_1_Step_2->text().toLocal8Bit().toStdString();
}

bool TSendMail_Form::MayEnterStep(int step) {
    if (step != 3) return true;
    const std::string path = CounterFilePath();
    // Back and Next again after a hand-over send the copy already set aside.
    if (!asideCopy_.empty() && path == chosenFile_ && CounterFileExists(asideCopy_)) return true;
    asideCopy_.clear();
    if (!CounterFileExists(path)) return Refuse("FORM_4_WARNING_1");
    // Set aside first, under the lock, and mail exactly that: a backup that
    // ends meanwhile starts a new file, and no count is mailed twice or
    // set aside unsent.
    std::unique_ptr<TotalsLock> lock = MakeTotalsLock();
    AsideResult aside = MoveCounterFileAside(path, clock_.Now(), *lock);
    if (aside.Outcome == AsideOutcome::NoFile) return Refuse("FORM_4_WARNING_1");
    if (aside.Outcome != AsideOutcome::Moved) return Refuse("FORM_4_WARNING_2");
    chosenFile_ = path;
    asideCopy_ = aside.DatedCopy;
    return true;
}

void TSendMail_Form::EnteredStep(int step, bool forward) {
    if (!forward) return;
    if (step == 3) {
        // Each entry sends anew: Back and Next again is how a cancelled
        // compose window is tried once more.
        SendMail();
        if (handOver_ == MailHandOver::HandedOver) {
            ShowFilledPage(WebBrowser_Step_3, kMailHandedOverPage, asideCopy_);
            return;
        }
        // Nothing went out: the counts go back where the backups add to them.
        std::unique_ptr<TotalsLock> lock = MakeTotalsLock();
        PutBackResult back = PutCountsBack(chosenFile_, asideCopy_, *lock);
        ShowFilledPage(WebBrowser_Step_3, kMailNotHandedOverPage, asideCopy_);
        if (back.Outcome == PutBackOutcome::PutBack) {
            asideCopy_.clear();
        } else {
            // Safe in the copy, which the page names.
            BeepAndTell("FORM_4_WARNING_3");
        }
    } else if (step == 4) {
        if (handOver_ == MailHandOver::HandedOver) {
            ShowFilledPage(WebBrowser_Step_4, kMailSetAsidePage, asideCopy_);
        } else {
            ShowFilledPage(WebBrowser_Step_4, kMailKeptPage, asideCopy_);
        }
    }
}

void TSendMail_Form::SendMail() {
    // The copy set aside, which nothing writes to any more.
    sentFile_ = asideCopy_.empty() ? CounterFilePath() : asideCopy_;
    MailMessage message = CounterMailMessage(sentFile_, CheckBox_1_Step_2->isChecked());
    // The mail program may take a while to start; the window waits for it.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    handOver_ = platform().SendMail(message);
    QApplication::restoreOverrideCursor();
}

std::unique_ptr<TotalsLock> TSendMail_Form::MakeTotalsLock() {
    return MakeRuntimeTotalsLock(platform().ComputerName());
}

void TSendMail_Form::BrowseClick() {
    QString chosen = FileDialogs::OpenFile(this, Text("FORM_3_OPENDIALOG_TITLE_1"),
                                           QString::fromLatin1(kCounterFileFilter),
                                           QString::fromLatin1(kCounterFileSuffix));
    if (!chosen.isEmpty()) Edit_1_Step_2->setText(chosen);
}

void TSendMail_Form::ShowFilledPage(QTextBrowser* view, const char* page,
                                    const std::string& sentCopy) {
    ShowPage(view, page);  // the page's own address, for its links
    QFile file(MessageBoxes::FromLocal(HelpPagePath(platform().ProgramFolder(), page)));
    if (!file.open(QIODevice::ReadOnly)) return;
    QString html = QString::fromLatin1(file.readAll());
    const std::string& counterFile = chosenFile_.empty() ? sentFile_ : chosenFile_;
    html.replace(QStringLiteral("%COUNTER_FILE%"),
                 MessageBoxes::FromLocal(counterFile).toHtmlEscaped());
    html.replace(QStringLiteral("%COUNTER_ADDRESS%"),
                 QString::fromLatin1(kCounterMailAddress).toHtmlEscaped());
    html.replace(QStringLiteral("%SENT_COPY%"), MessageBoxes::FromLocal(sentCopy).toHtmlEscaped());
    html.replace(
        QStringLiteral("%NOTE_TEXT%"),
        QString::fromLatin1(CounterMailMessage(sentFile_, CheckBox_1_Step_2->isChecked()).NoteText)
            .toHtmlEscaped());
    view->document()->setHtml(html);
}

}  // namespace halvora::admin
