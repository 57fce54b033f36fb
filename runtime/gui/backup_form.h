#pragma once
// The backup window: created by the start-up, it loads the settings and the
// script, checks the status flags and starts the copy thread; while the
// thread works it shows the job, the current path, two bars and an animation,
// and lets the user pause or stop. Its close, whatever causes it, halts the
// thread, flushes the log, adds the run to the totals file, leaves the status
// flag and lists the errors.

#include <QDialog>
#include <QPixmap>
#include <QPointer>
#include <functional>
#include <map>
#include <string>
#include <thread>

#include "backup_run_state.h"
#include "copy_observer.h"
#include "error_form.h"
#include "job_log.h"
#include "platform.h"
#include "run_gate.h"
#include "run_params.h"
#include "script_loader.h"
#include "totals_and_flags.h"
#include "window_observer.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace halvora {

// What the copy thread runs. The runtime runs TMyThreadCopy; window tests
// hand in a small fake engine.
using CopyWork = std::function<void(BackupRunState&, JobLog&, CopyObserver&, RunGate&)>;

class TBackupForm : public QDialog {
    Q_OBJECT

public:
    enum class Creation { Started, Refused };

    TBackupForm(BackupRunState& run, Platform& platform, CopyWork work = {},
                QWidget* parent = nullptr);
    ~TBackupForm() override;

    // Everything that happens before the window is first shown, ending with
    // the start of the copy thread. Refused (the reason was shown) when the
    // run must not start: the program then ends without a totals or flag file.
    Creation FormShow();
    void TimerTimer();
    void PauseButtonClick();
    void StopButtonClick();
    void Image1Click();
    // The close handling; runs once, from closeEvent.
    void FormCloseQuery();

    bool LoadSettings();
    ScriptLoadResult LoadScripts();
    void SaveLOGHEADER() { log_.SaveLOGHEADER(); }
    void SaveLOGs() { log_.SaveLOGs(); }
    void SaveLOGEND() { log_.SaveLOGEND(); }

    // A close from outside (a signal, the end of the session): like a close by
    // the window manager, and it also ends a Stop question or an error list
    // that holds the close up.
    void InterruptedClose();

    // The copy thread's reports, carried out on the UI thread.
    void ShowJobCaption(const std::string& text);
    void ShowPending();
    void SetPhase(int phase);
    void SwitchAnimationOn();
    void CloseRequested();

    // How the run ended, valid after the close handling.
    RunOutcome Outcome() const;
    ExitStatus Result() const;

    RunGate& Gate() { return gate_; }
    JobLog& Log() { return log_; }
    WindowObserver& Observer() { return observer_; }
    bool Paused() const { return paused_; }
    int Phase() const { return phase_; }
    // Name of the picture in Image1.
    const std::string& ShownFrame() const { return shownFrame_; }
    // The error list while it is shown by the close handling.
    TError_Form* ErrorForm() const { return errorForm_; }

    QLabel* Image1 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QProgressBar* ProgressBar2 = nullptr;  // file
    QProgressBar* ProgressBar1 = nullptr;  // job
    QPushButton* PauseButton = nullptr;
    QPushButton* StopButton = nullptr;
    QTimer* Timer = nullptr;
    int AnimationCounter = 0;

protected:
    void closeEvent(QCloseEvent* event) override;
    // Escape closes nothing: the run ends by itself or by Stop.
    void reject() override {}
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void LoadPictures();
    void ShowFrame(const std::string& name);
    QString JobCaptionText() const;
    void StopCopyThread();
    void ReportErrors();
    void ShowErrorList();

    BackupRunState& run_;
    Platform& platform_;
    CopyWork work_;
    JobLog log_;
    RunGate gate_;
    WindowObserver observer_;
    std::thread thread_;

    std::map<std::string, QPixmap> pictures_;
    std::string shownFrame_;
    std::string jobCaption_;
    int phase_ = 1;
    bool started_ = false;
    bool paused_ = false;
    bool stopQuestionOpen_ = false;
    bool interruptPending_ = false;
    bool closing_ = false;
    bool closed_ = false;
    QPointer<TError_Form> errorForm_;
};

}  // namespace halvora
