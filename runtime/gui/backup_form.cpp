#include "runtime/gui/backup_form.h"

#include <QApplication>
#include <QCloseEvent>
#include <QIcon>
#include <QImageReader>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <algorithm>

#include "common/core/language.h"
#include "common/gui/clickable_label.h"
#include "common/gui/message_box.h"
#include "resources/pictures.h"
#include "runtime/core/window_rules.h"
#include "runtime/gui/animation_frames.h"
#include "runtime/gui/error_form.h"
#include "runtime/gui/path_shortener.h"

namespace halvora {

namespace {
QString Text(const char* key) { return MessageBoxes::FromLocal(LangText("MAIN_FORM", key)); }

constexpr int kTimerMs = 80;
constexpr int kPollMs = 10;
// Often enough that a status line seems to appear at once, seldom enough
// that a tree of small files is not paced by repaints.
constexpr int kReportMs = 40;
constexpr int kPathWidth = 400;

// The described places, in pixels of the client area. They fit a font whose
// two caption lines take at most 32 pixels and whose status line 13.
constexpr int kWidth = 427;
constexpr int kHeight = 124;
constexpr QRect kLabel1(96, 16, 321, 32);
constexpr QRect kLabel2(12, 56, 405, 13);
constexpr int kBar2Top = 79;
constexpr int kBar1Top = 101;
constexpr int kButtonTop = 84;
// How far the status line may grow upwards before the lower controls move,
// and the least gap it keeps to its neighbours.
constexpr int kLabel2Lift = 4;
}  // namespace

TBackupForm::TBackupForm(RunLaunch& launch, Platform& platform, QWidget* parent)
    : QDialog(parent),
      platform_(platform),
      controller_(*launch.controller),
      progress_(launch.progress),
      onScreen_(launch.onScreen) {
    Build();
    controller_.AttachView(*this);
}

void TBackupForm::Build() {
    setObjectName(QStringLiteral("BackupForm"));
    // A caption and a minimise button. Maximising a window of fixed size
    // helps nobody; the close box that many window managers draw anyway asks
    // like Stop (closeEvent).
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowMinimizeButtonHint);
    setFixedSize(kWidth, kHeight);

    auto* image1 = new ClickableLabel(this);
    connect(image1, &ClickableLabel::clicked, this, &TBackupForm::Image1Click);
    Image1 = image1;
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(12, 8, 80, 40);
    Image1->setCursor(Qt::WhatsThisCursor);

    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(kLabel1);
    Label1->setWordWrap(true);
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    Label2 = new QLabel(this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setGeometry(kLabel2);
    Label2->setTextFormat(Qt::PlainText);

    ProgressBar2 = new QProgressBar(this);
    ProgressBar2->setObjectName(QStringLiteral("ProgressBar2"));
    ProgressBar2->setGeometry(12, kBar2Top, 317, 16);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setGeometry(12, kBar1Top, 317, 16);
    for (QProgressBar* bar : {ProgressBar1, ProgressBar2}) {
        bar->setRange(0, 100);
        bar->setValue(0);
        bar->setTextVisible(false);
    }

    PauseButton = new QPushButton(this);
    PauseButton->setObjectName(QStringLiteral("PauseButton"));
    PauseButton->setGeometry(340, kButtonTop, 29, 29);
    StopButton = new QPushButton(this);
    StopButton->setObjectName(QStringLiteral("StopButton"));
    StopButton->setGeometry(370, kButtonTop, 47, 29);
    for (QPushButton* button : {PauseButton, StopButton}) button->setIconSize(QSize(17, 17));
    connect(PauseButton, &QPushButton::clicked, this, &TBackupForm::PauseButtonClick);
    connect(StopButton, &QPushButton::clicked, this, &TBackupForm::StopButtonClick);
    StopButton->setFocus();

    Timer = new QTimer(this);
    Timer->setInterval(kTimerMs);
    connect(Timer, &QTimer::timeout, this, &TBackupForm::TimerTimer);

    reportTimer_ = new QTimer(this);
    reportTimer_->setInterval(kReportMs);
    connect(reportTimer_, &QTimer::timeout, this, &TBackupForm::ShowReports);
    // The copy's end is taken when it comes, not up to a look later: a run
    // with nothing to copy is over in a fraction of a second.
    progress_.WakeOnCloseRequest([this] {
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (reportTimer_->isActive()) ShowReports();
            },
            Qt::QueuedConnection);
    });

    pollTimer_ = new QTimer(this);
    pollTimer_->setInterval(kPollMs);
    connect(pollTimer_, &QTimer::timeout, this, [this] { controller_.Poll(); });
}

void TBackupForm::FitToFont() {
    // The caption gets the lines its longest text needs, at least the
    // described two; the status line one line of the font, underscores and
    // all. What they need beyond the described places moves the lower
    // controls down and makes the window taller.
    const QFontMetrics label1 = Label1->fontMetrics();
    const QString sampleCaption =
        Text("INFO_2") + QStringLiteral(" 99 ") + Text("INFO_2_A") + QStringLiteral(" 99");
    int height1 = kLabel1.height();
    for (const QString& text : {Text("INFO_1"), Text("INFO_3"), sampleCaption, Label1->text()}) {
        QRect needed = label1.boundingRect(QRect(0, 0, kLabel1.width(), 10000),
                                           Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text);
        height1 = std::max(height1, needed.height());
    }
    const int below1 = height1 - kLabel1.height();
    Label1->setGeometry(kLabel1.x(), kLabel1.y(), kLabel1.width(), height1);

    const QFontMetrics label2 = Label2->fontMetrics();
    // A line as the label lays it out (rounded up to whole pixels), from the
    // top of a capital to the bottom of an underscore.
    const int line2 =
        label2
            .boundingRect(QRect(0, 0, kLabel2.width(), 10000), Qt::AlignLeft, QStringLiteral("Ag_"))
            .height();
    const int height2 = std::max({kLabel2.height(), label2.height(), line2});
    const int top2 =
        kLabel2.y() + below1 - std::min(kLabel2Lift, (height2 - kLabel2.height() + 1) / 2);
    Label2->setGeometry(kLabel2.x(), top2, kLabel2.width(), height2);
    const int shift = std::max(below1, top2 + height2 + kLabel2Lift - kBar2Top);

    ProgressBar2->move(ProgressBar2->x(), kBar2Top + shift);
    ProgressBar1->move(ProgressBar1->x(), kBar1Top + shift);
    PauseButton->move(PauseButton->x(), kButtonTop + shift);
    StopButton->move(StopButton->x(), kButtonTop + shift);
    setFixedSize(kWidth, kHeight + shift);
}

void TBackupForm::ShowStatusLine(const QString& text) {
    // A text longer than the line (a larger font, another language) ends in
    // "..." and is whole in the tooltip, instead of being cut off unseen.
    QString shown = Label2->fontMetrics().elidedText(text, Qt::ElideRight, Label2->width());
    Label2->setText(shown);
    Label2->setToolTip(shown == text ? QString() : text);
}

void TBackupForm::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    if (event->type() == QEvent::FontChange) FitToFont();
}

TBackupForm::~TBackupForm() {
    progress_.WakeOnCloseRequest({});
    // The run outlives its window: its moves are told to nobody instead of
    // reaching a window that is gone.
    controller_.DetachView(*this);
}

TBackupForm::Creation TBackupForm::FormShow() {
    // Only the window's own caption: a display name set for the whole program
    // would be appended by the window manager to every other window's title
    // (the error list's above all).
    setWindowTitle(
        MessageBoxes::FromLocal(BackupWindowCaption(controller_.Run().RunParams.ScriptPath)));
    phase_ = 1;
    AnimationCounter = 0;

    if (controller_.State() == RunState::Refused) {
        SetIcon();
        platform_.Beep();
        MessageBoxes::Warning(this, MessageBoxes::FromLocal(controller_.Preparation().message),
                              windowTitle());
        return Creation::Refused;
    }
    // The copy started before the window existed: the window takes the
    // state the run is in, and what the copy reported meanwhile is shown at
    // the first look after this returns (so its job caption still replaces
    // INFO_1).
    RunStateChanged(RunState::Prepared, controller_.State());
    if (controller_.State() != RunState::Closed) reportTimer_->start();

    Label1->setText(Text("INFO_1"));
    ShowStatusLine(Text("INFO_1_A"));
    StopButton->setToolTip(Text("STOP_BUTTON"));
    PauseButton->setToolTip(Text("PAUSE_BUTTON"));
    // Picture only: a screen reader says what the hint says.
    StopButton->setAccessibleName(Text("STOP_BUTTON"));
    PauseButton->setAccessibleName(Text("PAUSE_BUTTON"));

    SetIcon();
    PauseButton->setIcon(QIcon(Picture("Pause")));
    StopButton->setIcon(QIcon(Picture("Stop")));
    ShowFrame("AnimBrowse_1");
    FitToFont();
    update();
    return Creation::Started;
}

const QPixmap& TBackupForm::Picture(const std::string& name) {
    // Decoded when first shown, then kept: a run that ends within its first
    // animation cycle never decodes the other frames.
    auto found = pictures_.find(name);
    if (found == pictures_.end()) {
        HalvoraInitPictures();
        // Read as the PNG it is: a reader left to guess first asks every image
        // plugin (SVG, JPEG, ...), loading each with its libraries.
        QImageReader reader(HalvoraPicturePath(name.c_str()), "png");
        reader.setAutoDetectImageFormat(false);
        found = pictures_.emplace(name, QPixmap::fromImage(reader.read())).first;
    }
    return found->second;
}

void TBackupForm::SetIcon() {
    // Also the icon of the boxes this window opens.
    const QPixmap& icon = Picture("AppIcon");
    if (!icon.isNull()) setWindowIcon(icon);
}

void TBackupForm::ShowFrame(const std::string& name) {
    Image1->setPixmap(Picture(name));
    shownFrame_ = name;
}

void TBackupForm::TimerTimer() {
    AnimationStep step = AnimationFrames::Tick(phase_, AnimationCounter);
    if (!step.Frame.empty()) ShowFrame(step.Frame);
    AnimationCounter = step.NextCounter;
}

bool TBackupForm::Paused() const {
    RunState state = controller_.State();
    return state == RunState::Pausing || state == RunState::Paused;
}

void TBackupForm::PauseButtonClick() {
    if (Paused()) {
        controller_.Resume();
    } else {
        controller_.Pause();
    }
}

void TBackupForm::StopButtonClick() { controller_.Stop(); }

void TBackupForm::Image1Click() { controller_.OpenAboutPage(); }

void TBackupForm::RunStateChanged(RunState from, RunState to) {
    if (controller_.WaitingForThread()) {
        pollTimer_->start();
    } else {
        pollTimer_->stop();
    }
    switch (to) {
        case RunState::Pausing:
            // Shown at once; the thread parks at its next safe point.
            Timer->stop();
            PauseButton->setIcon(QIcon(Picture("Play")));
            Label1->setText(Text("INFO_3"));
            StopButton->setEnabled(false);
            break;
        case RunState::Running:
            Timer->start();
            if (from == RunState::Paused || from == RunState::Pausing) {
                PauseButton->setIcon(QIcon(Picture("Pause")));
                if (from == RunState::Paused) {
                    Label1->setText(MessageBoxes::FromLocal(controller_.JobCaption()));
                }
                StopButton->setEnabled(true);
            }
            break;
        case RunState::StopPending:
            // The animation stands while the thread goes on to its safe point.
            Timer->stop();
            break;
        case RunState::StopQuestion:
            // Asked outside the controller's move.
            QMetaObject::invokeMethod(this, &TBackupForm::AskStopQuestion, Qt::QueuedConnection);
            break;
        case RunState::Closing:
            Timer->stop();
            PauseButton->setEnabled(false);
            StopButton->setEnabled(false);
            ShowStatusLine(Text("INFO_4"));
            // Seen before the close writes the run's files. Where no screen
            // shows it, the label is drawn with the next paint like any other.
            if (onScreen_) Label2->repaint();
            if (questionOpen_) {
                // An interruption answers an open Stop question for the user.
                if (QWidget* box = QApplication::activeModalWidget(); box && box != this) {
                    box->close();
                }
            }
            break;
        case RunState::Closed:
            reportTimer_->stop();
            QMetaObject::invokeMethod(this, &TBackupForm::FinishClose, Qt::QueuedConnection);
            break;
        default:
            break;
    }
}

void TBackupForm::AskStopQuestion() {
    if (controller_.State() != RunState::StopQuestion) return;
    platform_.Beep();
    questionOpen_ = true;
    bool stop = MessageBoxes::AskYesNo(this, Text("WARNING_1"), windowTitle());
    questionOpen_ = false;
    // An interruption while the question was open has ended the run already.
    controller_.AnswerStop(stop);
    if (finishPending_) FinishClose();
}

void TBackupForm::FinishClose() {
    if (finished_) return;
    if (questionOpen_) {
        // The run closed while the Stop question was open; the window closes
        // once the question has returned.
        finishPending_ = true;
        return;
    }
    finished_ = true;
    if (controller_.ErrorListWanted()) ShowErrorList();
    FreeLanguage();
    QDialog::done(static_cast<int>(controller_.Result()));
}

void TBackupForm::ShowErrorList() {
    platform_.Beep();
    auto* form = new TError_Form(controller_.Errors(), controller_.ErrorListCountdown());
    errorForm_ = form;
    form->exec();
}

void TBackupForm::ShowJobCaption(const std::string& text) {
    if (ShowsJobCaption(controller_.State())) Label1->setText(MessageBoxes::FromLocal(text));
}

void TBackupForm::ShowReports() {
    RunProgressChanges changes = progress_.TakeChanges();
    if (changes.jobCaption) ShowJobCaption(*changes.jobCaption);
    if (changes.phase) phase_ = *changes.phase;
    if (changes.animationOn && AnimationFollowsTheCopy(controller_.State()) && !Timer->isActive()) {
        Timer->start();
    }
    if (ShowsProgress(controller_.State())) {
        if (changes.lowerLine) {
            QString text = MessageBoxes::FromLocal(*changes.lowerLine);
            if (changes.lowerLineIsPath) {
                text = PathShortener::Shorten(text, Label2->fontMetrics(), kPathWidth);
            }
            ShowStatusLine(text);
        }
        if (changes.filePercent) ProgressBar2->setValue(std::clamp(*changes.filePercent, 0, 100));
        if (changes.jobPercent) ProgressBar1->setValue(std::clamp(*changes.jobPercent, 0, 100));
    }
    // Last: the close writes the run's files and shows INFO_4.
    if (changes.closeRequested) controller_.ThreadFinished();
}

void TBackupForm::FormCloseQuery() { controller_.Interrupt(InterruptCause::WindowClosed); }

void TBackupForm::InterruptedClose() {
    if (!RunStarted(controller_.State())) {
        // During creation only a refusal box can be open; the run never started.
        if (QWidget* box = QApplication::activeModalWidget(); box && box != this) box->close();
        return;
    }
    controller_.Interrupt(InterruptCause::Signal);
    // The close waits in the error list: nobody will read it now.
    if (errorForm_) errorForm_->close();
}

void TBackupForm::closeEvent(QCloseEvent* event) {
    // Our own code never closes the window this way (it ends with done()),
    // so this is the window manager's close box or Alt+F4: a user who tidies
    // the screen must not lose the backup without a word. The window closes
    // when the run is closed (FinishClose).
    if (AnswerToCloseBox(controller_.State(), finished_) == CloseBoxAnswer::Close) {
        event->accept();
        return;
    }
    event->ignore();
    StopButtonClick();
}

}  // namespace halvora
