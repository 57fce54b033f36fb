#include "backup_form.h"

#include <QApplication>
#include <QCloseEvent>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "animation_frames.h"
#include "copy_thread.h"
#include "error_form.h"
#include "language.h"
#include "message_box.h"
#include "path_shortener.h"
#include "pictures.h"

namespace halvora {

namespace {
QString Text(const char* key) { return MessageBoxes::FromLocal(LangText("MAIN_FORM", key)); }

constexpr int kTimerMs = 80;
constexpr int kPathWidth = 400;

void RunRealEngine(BackupRunState& run, JobLog& log, CopyObserver& observer, RunGate& gate) {
    TMyThreadCopy thread(run, log, observer, gate);
    thread.Execute();
}

bool Unattended() {
    const char* value = std::getenv("HALVORA_NONINTERACTIVE");
    return value != nullptr && value[0] == '1';
}

void ErrorLine(const std::string& line) {
    std::fprintf(stderr, "halvora: %s\n", line.c_str());
    std::fflush(stderr);
}
}  // namespace

TBackupForm::TBackupForm(BackupRunState& run, Platform& platform, CopyWork work, QWidget* parent)
    : QDialog(parent),
      run_(run),
      platform_(platform),
      work_(work ? std::move(work) : CopyWork(RunRealEngine)),
      log_(run),
      observer_(*this) {
    setObjectName(QStringLiteral("BackupForm"));
    // No system menu and no close box: the run ends by itself or by Stop.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(427, 124);

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(12, 8, 80, 40);
    Image1->setCursor(Qt::WhatsThisCursor);
    Image1->installEventFilter(this);

    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(96, 16, 321, 32);
    Label1->setWordWrap(true);
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    Label2 = new QLabel(this);
    Label2->setObjectName(QStringLiteral("Label2"));
    // Taller than the classic 13 pixels so today's fonts are not cut.
    Label2->setGeometry(12, 54, 405, 17);
    Label2->setTextFormat(Qt::PlainText);

    ProgressBar2 = new QProgressBar(this);
    ProgressBar2->setObjectName(QStringLiteral("ProgressBar2"));
    ProgressBar2->setGeometry(12, 79, 317, 16);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setGeometry(12, 101, 317, 16);
    for (QProgressBar* bar : {ProgressBar1, ProgressBar2}) {
        bar->setRange(0, 100);
        bar->setValue(0);
        bar->setTextVisible(false);
    }

    PauseButton = new QPushButton(this);
    PauseButton->setObjectName(QStringLiteral("PauseButton"));
    PauseButton->setGeometry(340, 84, 29, 29);
    StopButton = new QPushButton(this);
    StopButton->setObjectName(QStringLiteral("StopButton"));
    StopButton->setGeometry(370, 84, 47, 29);
    for (QPushButton* button : {PauseButton, StopButton}) button->setIconSize(QSize(17, 17));
    connect(PauseButton, &QPushButton::clicked, this, &TBackupForm::PauseButtonClick);
    connect(StopButton, &QPushButton::clicked, this, &TBackupForm::StopButtonClick);
    StopButton->setFocus();

    Timer = new QTimer(this);
    Timer->setInterval(kTimerMs);
    connect(Timer, &QTimer::timeout, this, &TBackupForm::TimerTimer);
}

TBackupForm::~TBackupForm() { StopCopyThread(); }

TBackupForm::Creation TBackupForm::FormShow() {
    std::string fileName = std::filesystem::path(run_.RunParams.ScriptPath).filename().string();
    QString caption = QStringLiteral("Halvora.lite (") +
                      MessageBoxes::FromLocal(fileName).toLower() + QLatin1Char(')');
    // Only the window's own caption: a display name set for the whole program
    // would be appended by the window manager to every other window's title
    // (the error list's above all).
    setWindowTitle(caption);

    Label1->setText(Text("INFO_1"));
    Label2->setText(Text("INFO_1_A"));
    StopButton->setToolTip(Text("STOP_BUTTON"));
    PauseButton->setToolTip(Text("PAUSE_BUTTON"));

    LoadPictures();
    PauseButton->setIcon(QIcon(pictures_["Pause"]));
    StopButton->setIcon(QIcon(pictures_["Stop"]));
    ShowFrame("AnimBrowse_1");

    run_.CycleFolders = ReadCycleFolders();

    run_.Phase = 1;
    phase_ = 1;
    AnimationCounter = 0;
    Timer->start();

    if (!LoadSettings()) {
        Timer->stop();
        return Creation::Refused;
    }
    ScriptLoadResult loaded = LoadScripts();
    if (loaded != ScriptLoadResult::Loaded) {
        Timer->stop();
        platform_.Beep();
        MessageBoxes::Warning(
            this, Text(loaded == ScriptLoadResult::NoUsableJob ? "WARNING_5" : "WARNING_4"));
        return Creation::Refused;
    }

    const TSettings& settings = run_.Settings;
    if (!settings.FlagFolder.empty()) {
        if (AnyFlagFilePresent(settings.FlagFolder)) {
            if (settings.FlagStop) {
                Timer->stop();
                platform_.Beep();
                MessageBoxes::Warning(this, Text("WARNING_3"));
                return Creation::Refused;
            }
            DeleteFlagFiles(settings.FlagFolder);
        }
    }

    update();
    started_ = true;
    thread_ = std::thread([this] {
        work_(run_, log_, observer_, gate_);
        gate_.MarkFinished();
    });
    return Creation::Started;
}

bool TBackupForm::LoadSettings() {
    run_.Settings = ReadSettings(run_.ExeDir);
    run_.Buffer = CopyBuffer::Allocate(run_.RunParams.BufferSize);
    if (run_.Buffer) return true;
    platform_.Beep();
    MessageBoxes::Warning(this, QStringLiteral("The copy buffer of %1 bytes (/MEM:) cannot be "
                                               "allocated; no backup was run.")
                                    .arg(run_.RunParams.BufferSize));
    return false;
}

ScriptLoadResult TBackupForm::LoadScripts() {
    ScriptContext context;
    context.ComputerName = run_.ComputerName;
    context.Cycle = run_.RunParams.Cycle;
    context.CycleFolders = run_.CycleFolders;
    context.Weekday = run_.clock.Weekday();
    return LoadScriptFile(run_.RunParams.ScriptPath, context, run_.Jobs, run_.Settings);
}

void TBackupForm::LoadPictures() {
    HalvoraInitPictures();
    for (const char* series : {"AnimBrowse_", "AnimCopy_", "AnimSync_"}) {
        for (int n = 1; n <= 9; ++n) {
            std::string name = series + std::to_string(n);
            pictures_[name] = QPixmap(HalvoraPicturePath(name.c_str()));
        }
    }
    for (const char* glyph : {"Play", "Pause", "Stop"}) {
        pictures_[glyph] = QPixmap(HalvoraPicturePath(glyph));
    }
    QPixmap icon(HalvoraPicturePath("AppIcon"));
    if (!icon.isNull()) setWindowIcon(icon);
}

void TBackupForm::ShowFrame(const std::string& name) {
    Image1->setPixmap(pictures_[name]);
    shownFrame_ = name;
}

void TBackupForm::TimerTimer() {
    AnimationStep step = AnimationFrames::Tick(phase_, AnimationCounter);
    if (!step.Frame.empty()) ShowFrame(step.Frame);
    AnimationCounter = step.NextCounter;
    ShowPending();
}

QString TBackupForm::JobCaptionText() const {
    return Text("INFO_2") + QLatin1Char(' ') + QString::number(run_.CurrentJob) + QLatin1Char(' ') +
           Text("INFO_2_A") + QLatin1Char(' ') + QString::number(run_.JobCount());
}

void TBackupForm::PauseButtonClick() {
    if (!started_ || closing_ || run_.RunParams.Finished) return;
    if (!paused_) {
        gate_.Halt();
        // A thread that finished meanwhile has asked for the close already.
        if (run_.RunParams.Finished) return;
        paused_ = true;
        Timer->stop();
        PauseButton->setIcon(QIcon(pictures_["Play"]));
        Label1->setText(Text("INFO_3"));
        StopButton->setEnabled(false);
    } else {
        // Read while the thread still stands.
        QString caption = JobCaptionText();
        paused_ = false;
        gate_.Resume();
        Timer->start();
        PauseButton->setIcon(QIcon(pictures_["Pause"]));
        Label1->setText(caption);
        StopButton->setEnabled(true);
    }
}

void TBackupForm::StopButtonClick() {
    if (!started_ || closing_ || paused_ || run_.RunParams.Finished) return;
    gate_.Halt();
    if (run_.RunParams.Finished) return;
    Timer->stop();
    platform_.Beep();
    stopQuestionOpen_ = true;
    bool stop = MessageBoxes::AskYesNo(this, Text("WARNING_1"));
    stopQuestionOpen_ = false;
    if (interruptPending_) {
        close();
        return;
    }
    if (stop) {
        run_.RunParams.UserStopped = true;
        SaveLOGEND();
        close();
    } else {
        Timer->start();
        gate_.Resume();
    }
}

void TBackupForm::Image1Click() { platform_.OpenDocument(run_.ExeDir + "HELP/About.htm"); }

void TBackupForm::ShowJobCaption(const std::string& text) {
    jobCaption_ = text;
    if (!paused_ && !closing_) Label1->setText(MessageBoxes::FromLocal(text));
}

void TBackupForm::ShowPending() {
    PendingDisplay pending = observer_.TakePending();
    if (closing_) return;
    if (pending.Label2) {
        QString text = MessageBoxes::FromLocal(*pending.Label2);
        if (pending.Label2IsPath) {
            text = PathShortener::Shorten(text, Label2->fontMetrics(), kPathWidth);
        }
        Label2->setText(text);
    }
    if (pending.FilePercent) ProgressBar2->setValue(std::clamp(*pending.FilePercent, 0, 100));
    if (pending.JobPercent) ProgressBar1->setValue(std::clamp(*pending.JobPercent, 0, 100));
}

void TBackupForm::SetPhase(int phase) { phase_ = phase; }

void TBackupForm::SwitchAnimationOn() {
    if (!paused_ && !closing_ && !stopQuestionOpen_ && !Timer->isActive()) Timer->start();
}

void TBackupForm::CloseRequested() { close(); }

void TBackupForm::InterruptedClose() {
    if (!started_) {
        // During creation only a refusal box can be open; the run never started.
        if (QWidget* box = QApplication::activeModalWidget(); box && box != this) box->close();
        return;
    }
    if (closing_) {
        // The close handling waits in the error list; a second close() would
        // not even reach closeEvent while the first one is under way.
        if (errorForm_) errorForm_->close();
        return;
    }
    close();
}

void TBackupForm::closeEvent(QCloseEvent* event) {
    if (!started_ || closed_) {
        event->accept();
        return;
    }
    if (closing_) {
        event->ignore();
        return;
    }
    if (stopQuestionOpen_) {
        // Answer the open Stop question with No; StopButtonClick then closes.
        interruptPending_ = true;
        if (QWidget* question = QApplication::activeModalWidget(); question && question != this) {
            question->close();
        }
        event->ignore();
        return;
    }
    FormCloseQuery();
    event->accept();
    QDialog::done(static_cast<int>(Result()));
}

void TBackupForm::FormCloseQuery() {
    if (closing_ || closed_) return;
    closing_ = true;
    Timer->stop();
    TRunParams& params = run_.RunParams;

    if (params.Finished) {
        // The thread has asked for the close and ends by itself.
        StopCopyThread();
    } else if (!params.UserStopped) {
        // Neither the end of the run nor a confirmed Stop: halt the copy at its
        // next safe point and keep what it has done so far.
        params.Interrupted = true;
        gate_.Halt();
        if (params.Finished) params.Interrupted = false;
    }

    Label2->setText(Text("INFO_4"));
    Label2->repaint();

    // The settings flag only reflects the script's last /L:, so the pending
    // entries of any logging job are flushed too.
    if (run_.Settings.AnyLog || !log_.LogEntries().empty()) SaveLOGs();

    UpdateTotalsFile(run_.Settings.CounterFile, run_.CopiedBytes, run_.CopiedFiles);
    if (!run_.Settings.FlagFolder.empty()) {
        WriteFlagFiles(run_.Settings.FlagFolder, Outcome(), run_.Settings.FlagCreateAll,
                       run_.ErrorList.size());
    }

    // A halted thread is never resumed: it unwinds without touching another file.
    StopCopyThread();

    if (!run_.ErrorList.empty()) {
        ReportErrors();
        ShowErrorList();
    }
    closed_ = true;
    FreeLanguage();
}

void TBackupForm::ReportErrors() {
    // One line per error, so an unattended run leaves its errors in the journal.
    for (const TErrorEntry& entry : run_.ErrorList) {
        std::string line = entry.Message + " " + entry.Path;
        if (!entry.OtherPath.empty()) line += " -> " + entry.OtherPath;
        ErrorLine(line);
    }
}

void TBackupForm::ShowErrorList() {
    int seconds = run_.Settings.CloseErrorsDialog;
    if (Unattended() && seconds <= 0) {
        // Nobody would ever close it; the errors are in the lines above.
        ErrorLine(
            "error list not shown: unattended run (HALVORA_NONINTERACTIVE=1) and no "
            "CLOSE_ERRORS_DIALOG countdown");
        return;
    }
    platform_.Beep();
    auto* form = new TError_Form(run_.ErrorList, seconds);
    errorForm_ = form;
    form->exec();
}

void TBackupForm::StopCopyThread() {
    gate_.Stop();
    if (thread_.joinable()) thread_.join();
}

RunOutcome TBackupForm::Outcome() const {
    if (run_.RunParams.UserStopped) return RunOutcome::StoppedByUser;
    if (run_.RunParams.Interrupted) return RunOutcome::Interrupted;
    return RunOutcome::Completed;
}

ExitStatus TBackupForm::Result() const {
    switch (Outcome()) {
        case RunOutcome::StoppedByUser:
        case RunOutcome::Interrupted:
            return ExitStatus::Stopped;
        case RunOutcome::Completed:
            break;
    }
    return run_.ErrorList.empty() ? ExitStatus::Success : ExitStatus::RunWithErrors;
}

bool TBackupForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Image1 && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        Image1Click();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace halvora
