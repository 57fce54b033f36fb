/*
 * Runs a modal wizard window: a header band, a stack of step panels with one shown at a time, and
 * a Back, Next and Cancel row. A derived class adds its panels in its constructor, and their order
 * gives the step numbers, counted from 1. Showing the window resets it to step 1 and calls
 * ShowingForm. Next then asks MayEnterStep, switches the panel and calls EnteredStep, where a step
 * does its work; Back switches and calls EnteredStep without asking. Two flags shape the exits:
 * entered_ decides whether closing asks first, and writeFailed_ whether Back works on the last
 * step.
 */
#include "administrator/gui/step_wizard_frame.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCloseEvent>
#include <QDir>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QShowEvent>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include "administrator/core/admin_texts.h"
#include "administrator/core/output_path.h"
#include "common/core/platform.h"
#include "common/gui/fresh_enter_key.h"
#include "common/gui/message_box.h"
#include "common/gui/window_fit.h"
#include "resources/pictures.h"

namespace halvora::admin {

namespace {
constexpr const char* kHeaderPicture = "WizardHeader";

const QColor kNavy(0x00, 0x00, 0x80);
const QColor kSilver(0xc0, 0xc0, 0xc0);

constexpr int kButtonWidth = 75;
constexpr int kMargin = 8;
}  // namespace

// Builds the frame without steps or captions; FormShow sets the captions each time the window
// opens. CustomizeWindowHint drops the default title bar buttons, so those listed appear and there
// is no maximize button.
StepWizardFrame::StepWizardFrame(Platform& platform, std::string formKey, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      platform_(platform),
      formKey_(std::move(formKey)) {
    HalvoraInitPictures();
    setAttribute(Qt::WA_DeleteOnClose);  // FormClose: the window frees itself
    setWindowIcon(QIcon(HalvoraPicturePath("AppIcon")));

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    Panel2 = new QWidget(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setMinimumHeight(kHeaderHeight);
    // A plain child widget does not paint its palette's window colour by itself; without this the
    // navy band would not show.
    Panel2->setAutoFillBackground(true);
    QPalette band = Panel2->palette();
    band.setColor(QPalette::Window, kNavy);
    Panel2->setPalette(band);

    QPixmap header(HalvoraPicturePath(kHeaderPicture));
    const int pictureSize = kHeaderHeight - 2 * 4;
    Image1 = new QLabel(Panel2);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setFixedSize(pictureSize, pictureSize);
    Image1->setAlignment(Qt::AlignCenter);
    // A null picture is passed on as it is, because scaling one only makes Qt print a warning.
    Image1->setPixmap(header.isNull() ? header
                                      : header.scaled(pictureSize, pictureSize, Qt::KeepAspectRatio,
                                                      Qt::SmoothTransformation));

    Label1 = new QLabel(Panel2);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setWordWrap(true);
    QFont bold = Label1->font();
    bold.setBold(true);
    Label1->setFont(bold);
    QPalette white = Label1->palette();
    white.setColor(QPalette::WindowText, Qt::white);
    Label1->setPalette(white);

    Label2 = new QLabel(Panel2);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setWordWrap(true);
    Label2->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QPalette silver = Label2->palette();
    silver.setColor(QPalette::WindowText, kSilver);
    Label2->setPalette(silver);

    auto* band_layout = new QGridLayout(Panel2);
    band_layout->setContentsMargins(16, 6, kMargin, 4);
    band_layout->setVerticalSpacing(2);
    band_layout->addWidget(Label1, 0, 0, 1, 2);
    // Label1 spans both columns, so this 12 pixel spacer in the first one indents Label2 beneath
    // it.
    band_layout->addItem(new QSpacerItem(12, 0, QSizePolicy::Fixed), 1, 0);
    band_layout->addWidget(Label2, 1, 1);
    band_layout->addWidget(Image1, 0, 2, 2, 1, Qt::AlignTop);
    band_layout->setColumnStretch(1, 1);
    outer->addWidget(Panel2);

    // Only the shown step takes room; the Part's page height is the least.
    Pages = new QWidget(this);
    Pages->setObjectName(QStringLiteral("Pages"));
    // No minimum of its own: that would hide what its pages need from the
    // window (the window keeps the design size as its least).
    pagesLayout_ = new QVBoxLayout(Pages);
    pagesLayout_->setContentsMargins(0, 0, 0, 0);
    pagesLayout_->setSpacing(0);
    outer->addWidget(Pages, 1);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameShape(QFrame::HLine);
    Panel1->setFrameShadow(QFrame::Sunken);
    outer->addWidget(Panel1);

    Button1 = new QPushButton(this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button2 = new QPushButton(this);
    Button2->setObjectName(QStringLiteral("Button2"));
    ButtonCancel = new QPushButton(this);
    ButtonCancel->setObjectName(QStringLiteral("ButtonCancel"));
    auto* buttons = new QHBoxLayout();
    buttons->setContentsMargins(kMargin, kMargin / 2, kMargin, kMargin);
    buttons->addStretch(1);
    for (QPushButton* button : {Button1, Button2, ButtonCancel}) {
        button->setMinimumWidth(kButtonWidth);
        // Push buttons in a dialog are auto-default, so a focused Back or Cancel would otherwise
        // take Enter away from Next.
        button->setAutoDefault(false);
        buttons->addWidget(button);
    }
    // The items so far are 0 stretch, 1 Back, 2 Next, 3 Cancel, so index 3 puts the gap between
    // Next and Cancel.
    buttons->insertSpacing(3, kMargin);
    outer->addLayout(buttons);
    // Next (then Done) is what Enter presses, on every step.
    Button2->setDefault(true);
    new FreshEnterKey(this, [this] {
        if (Button2->isEnabled()) Button2->click();
    });

    connect(Button1, &QPushButton::clicked, this, &StepWizardFrame::Step_Back);
    connect(Button2, &QPushButton::clicked, this, &StepWizardFrame::Step_Next);
    connect(ButtonCancel, &QPushButton::clicked, this, &StepWizardFrame::reject);
}

// The panel is returned without a layout, which the caller must give it. Whichever panel is added
// last becomes the finishing step, where Next turns into Done.
QWidget* StepWizardFrame::AddStep() {
    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("Step_%1_Panel").arg(panels_.size() + 1));
    SetActive(panel, false);
    pagesLayout_->addWidget(panel);
    panels_.push_back(panel);
    return panel;
}

QTextBrowser* StepWizardFrame::AddPageStep(const QString& browserName) {
    QWidget* panel = AddStep();
    auto* view = new QTextBrowser(panel);
    view->setObjectName(browserName);
    // Pages may link to each other; anything that is not a local file is
    // handed to the desktop instead of being shown here.
    view->setOpenLinks(false);
    connect(view, &QTextBrowser::anchorClicked, this, [this, view](const QUrl& url) {
        // A relative link is resolved against the page's source: y.html on a page in folder a
        // gives a/y.html. A view filled with setHtml therefore needs its source set first.
        QUrl target = view->source().resolved(url);
        if (target.isLocalFile()) {
            view->setSource(target);
        } else {
            platform_.OpenDocument(target.toString().toStdString());
        }
    });
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(kMargin, kMargin, kMargin, kMargin / 2);
    layout->addWidget(view);
    return view;
}

// Step 1 is panels_[0]. A number outside 1 to StepCount gives nullptr, which SetActive ignores.
QWidget* StepWizardFrame::StepPanel(int step) const {
    return step >= 1 && step <= StepCount() ? panels_[static_cast<size_t>(step - 1)] : nullptr;
}

// exec() blocks until the window closes and then deletes it, as WA_DeleteOnClose is set. The
// wizard must therefore be created with new and not be touched after this returns.
void StepWizardFrame::StartNew() { exec(); }

void StepWizardFrame::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for instance on restoring a minimized
    // window. Running FormShow for those would throw the user back to step 1.
    if (!event->spontaneous()) FormShow();
}

void StepWizardFrame::FormShow() {
    setWindowTitle(FormText("TITLE"));
    Button1->setText(FormText("BUTTON_1"));
    Button2->setText(FormText("BUTTON_2"));
    ButtonCancel->setText(FormText("BUTTON_CANCEL"));
    for (QWidget* panel : panels_) SetActive(panel, false);
    step_ = 1;
    SetActive(StepPanel(1), true);
    SetHeaderTexts(1);
    Button1->setEnabled(false);
    Button2->setEnabled(true);
    ShowingForm();
    WatchForInput();
    // Cleared after ShowingForm, so that nothing done while filling the fields counts as input.
    entered_ = false;
    // The fit comes before the centring, which needs the final size. With a 1920x1040 screen area
    // and a 500x400 window, (959,519) minus (249,199) puts the window at (710,320).
    FitWindowToContents(this, QSize(kClientWidth, kClientHeight));
    if (QScreen* screen = this->screen()) {
        move(screen->availableGeometry().center() - rect().center());
    }
}

// Connects once per window, however often it is shown. Fields created after the first showing are
// not watched.
void StepWizardFrame::WatchForInput() {
    if (watching_) return;
    watching_ = true;
    // Only what the user does counts: the wizard's own filling is not input.
    for (QLineEdit* edit : Pages->findChildren<QLineEdit*>()) {
        connect(edit, &QLineEdit::textEdited, this, [this] { entered_ = true; });
    }
    // Searching below Pages leaves out Back, Next and Cancel, which belong to the window itself.
    for (QAbstractButton* button : Pages->findChildren<QAbstractButton*>()) {
        connect(button, &QAbstractButton::clicked, this, [this] { entered_ = true; });
    }
}

// Reached from Cancel, Escape and, through QDialog, from closing the window. In a wizard of four
// steps, an untouched step 1 closes at once, steps 2 and 3 ask, and step 4 closes at once.
void StepWizardFrame::reject() {
    // Closing by the user before the last step throws away what was entered:
    // ask first. The program's own close() (Done, a test) never asks.
    const bool loses = step_ >= 1 && step_ < StepCount() && (entered_ || step_ > 1);
    // The question stands last in the condition, so it appears only when the other two call for
    // it. Returning without the base call keeps the window open.
    if (!closingQuietly_ && loses && !MessageBoxes::AskYesNo(this, Text("WIZARD_ASK_CLOSE"))) {
        return;
    }
    QDialog::reject();
}

void StepWizardFrame::closeEvent(QCloseEvent* event) {
    // QDialog turns every close into reject(); only the close box is the user's.
    closingQuietly_ = !event->spontaneous();
    QDialog::closeEvent(event);
    // Reset so that a later Cancel or Escape asks again if this close left the window open.
    closingQuietly_ = false;
}

void StepWizardFrame::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // Wrapped labels need another height when the width changes. Skipping changes of height alone
    // also keeps the fit's own height change from starting another fit.
    if (event->size().width() != event->oldSize().width())
        FitWindowToContents(this, QSize(kClientWidth, kClientHeight));
}

void StepWizardFrame::Step_Next() {
    if (step_ >= StepCount()) {
        close();
        return;
    }
    const int next = step_ + 1;
    // Asked while the old step is still shown, so a refusal leaves the panel, header and buttons
    // as they were.
    if (!MayEnterStep(next)) return;
    // Moving comes before EnteredStep, so a step may replace the header text that MoveTo sets, as
    // ShowWriteOutcome does after a failure.
    MoveTo(next);
    if (next < StepCount()) {
        Button1->setEnabled(true);
        EnteredStep(next, true);
        return;
    }
    // Must come before EnteredStep: ShowWriteOutcome, called from there, enables Back again when
    // the file could not be written.
    Button1->setEnabled(false);
    Button2->setText(FormText("BUTTON_DONE"));
    QApplication::setOverrideCursor(Qt::WaitCursor);
    EnteredStep(next, true);
    QApplication::restoreOverrideCursor();
}

void StepWizardFrame::Step_Back() {
    // Back is disabled on the first step, and on the last one unless its
    // file could not be written: then the choices are corrected and written
    // again rather than typed anew in a fresh wizard.
    if (step_ <= 1 || (step_ >= StepCount() && !writeFailed_)) return;
    // Leaving a failed last step undoes its special state. From step 7 of 7 this goes to step 6
    // with the Next caption back, and pressing Next asks MayEnterStep(7) and enters step 7 anew.
    if (step_ >= StepCount()) {
        writeFailed_ = false;
        if (resultNote_ != nullptr) resultNote_->hide();
        Button2->setText(FormText("BUTTON_2"));
    }
    const int previous = step_ - 1;
    MoveTo(previous);
    Button1->setEnabled(previous > 1);
    EnteredStep(previous, false);
}

// The core function works on byte strings, so the path goes through the local 8-bit encoding both
// ways; the two conversions must stay matched.
QString StepWizardFrame::OutputPath(const QString& typed) {
    return QString::fromLocal8Bit(ResolveOutputPath(typed.toLocal8Bit().toStdString(),
                                                    QDir::homePath().toLocal8Bit().toStdString())
                                      .c_str());
}

// Names the same home folder that OutputPath hands over as the base; change both together.
QString StepWizardFrame::OutputFolderNote() {
    return Text("WIZARD_RELATIVE_NOTE").arg(QDir::toNativeSeparators(QDir::homePath()));
}

void StepWizardFrame::ShowWriteOutcome(bool written, const QString& path,
                                       const QString& knownReason) {
    // The note label is made on first use and kept for later attempts. If the last panel has no
    // layout there is no note, but the title and the Back button are still set.
    QWidget* panel = StepPanel(StepCount());
    if (resultNote_ == nullptr && panel != nullptr && panel->layout() != nullptr) {
        resultNote_ = new QLabel(panel);
        resultNote_->setObjectName(QStringLiteral("ResultNote"));
        resultNote_->setTextFormat(Qt::PlainText);  // a path is shown, never read as markup
        resultNote_->setWordWrap(true);
        resultNote_->setTextInteractionFlags(Qt::TextSelectableByMouse);
        // The cast needs the last panel's layout to be a box layout, such as the one AddPageStep
        // makes; a grid there would break it. Index 0 puts the note above the page.
        static_cast<QBoxLayout*>(panel->layout())->insertWidget(0, resultNote_);
    }
    writeFailed_ = !written;
    QString note;
    if (written) {
        note = Text("WIZARD_WRITTEN").arg(path);
    } else {
        QString reason = knownReason;
        // The caller's reason wins, then what WriteProblem finds for the path, then a general
        // text, so the message is not left without a reason.
        if (reason.isEmpty()) {
            reason = QString::fromLocal8Bit(WriteProblem(path.toLocal8Bit().toStdString()).c_str());
        }
        if (reason.isEmpty()) reason = Text("WIZARD_REASON_UNKNOWN");
        // Both values go into one arg call, so a path such as 100%2.ini keeps its %2. Chained
        // calls would put the reason in there.
        note = Text("WIZARD_NOT_WRITTEN").arg(path, reason);
        Label1->setText(Text("WIZARD_FAILED_TITLE"));
    }
    if (resultNote_ != nullptr) {
        resultNote_->setText(note);
        resultNote_->show();
    }
    // Undoes the disabling in Step_Next after a failure only; Step_Back checks writeFailed_ as
    // well.
    Button1->setEnabled(writeFailed_);
    FitWindowToContents(this, QSize(kClientWidth, kClientHeight));
}

// Lets the user into each step by default. An override that returns false must say why itself, for
// example through Refuse, because Step_Next just stops.
bool StepWizardFrame::MayEnterStep(int) { return true; }

void StepWizardFrame::EnteredStep(int, bool) {}

void StepWizardFrame::MoveTo(int step) {
    // step_ still holds the old number here. Hiding that panel first keeps the two from taking
    // room together.
    SetActive(StepPanel(step_), false);
    step_ = step;
    SetActive(StepPanel(step_), true);
    SetHeaderTexts(step_);
    FitWindowToContents(this, QSize(kClientWidth, kClientHeight));
}

// Step 2 of a wizard with the key FORM_4 reads FORM_4_LABEL_1_STEP_2 and FORM_4_LABEL_2_STEP_2.
// The step must have a panel, since the result of StepPanel is used unchecked.
void StepWizardFrame::SetHeaderTexts(int step) {
    const std::string number = std::to_string(step);
    Label1->setText(FormText("LABEL_1_STEP_" + number));
    Label2->setText(FormText("LABEL_2_STEP_" + number));
    // A page has no label of its own: a screen reader names it by its step.
    if (auto* view = StepPanel(step)->findChild<QTextBrowser*>()) {
        view->setAccessibleName(Label1->text());
    }
}

void StepWizardFrame::SetActive(QWidget* panel, bool active) {
    if (panel == nullptr) return;
    panel->setVisible(active);
    panel->setEnabled(active);
}

void StepWizardFrame::BeepAndTell(const std::string& key) {
    platform_.Beep();
    MessageBoxes::Information(this, Text(key));
}

// The result is always false, so a MayEnterStep override can tell the user and refuse in one
// return statement.
bool StepWizardFrame::Refuse(const std::string& key) {
    BeepAndTell(key);
    return false;
}

// Loading through setSource also gives the view the address against which the page's relative
// links are resolved.
void StepWizardFrame::ShowPage(QTextBrowser* view, const std::string& helpPage) {
    view->setSource(QUrl::fromLocalFile(
        MessageBoxes::FromLocal(HelpPagePath(platform_.ProgramFolder(), helpPage))));
}

QString StepWizardFrame::Text(const std::string& key) {
    return MessageBoxes::FromLocal(AdminText(key));
}

QString StepWizardFrame::FormText(const std::string& suffix) const {
    return Text(formKey_ + "_" + suffix);
}

}  // namespace halvora::admin
