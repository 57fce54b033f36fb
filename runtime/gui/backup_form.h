#pragma once
// The backup window: the view of one run. It shows what the run controller
// reports (the job, the current path, two bars, an animation by phase, the
// pause and the close) and hands it the user's clicks, its timer ticks and
// every request to close. What the run does and how it ends is the
// controller's.

#include <QDialog>
#include <QPixmap>
#include <QPointer>
#include <map>
#include <string>

#include "runtime/core/copy_observer_relay.h"
#include "runtime/core/run_controller.h"
#include "runtime/core/run_view.h"
#include "runtime/gui/error_form.h"
#include "runtime/gui/window_observer.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace halvora {

class TBackupForm : public QDialog, public RunView {
    Q_OBJECT

public:
    enum class Creation { Started, Refused };

    // The view of a run launched before the window existed (prepared, and
    // started unless refused), whose copy thread reports to reports.
    TBackupForm(RunController& controller, CopyObserverRelay& reports, Platform& platform,
                QWidget* parent = nullptr);
    ~TBackupForm() override;

    // Everything that happens before the window is first shown: the window
    // takes the reports the running copy held for it, its texts, pictures
    // and size. Refused (the reason was shown) when the run was refused: the
    // program then ends without a totals or flag file.
    Creation FormShow();
    void TimerTimer();
    void PauseButtonClick();
    void StopButtonClick();
    void Image1Click();
    // Ends the run without a question, like an interruption; the window
    // closes once the run is closed.
    void FormCloseQuery();

    bool LoadSettings() { return controller_.LoadSettings(); }
    ScriptLoadResult LoadScripts() { return controller_.LoadScripts(); }
    void SaveLOGHEADER() { controller_.Log().SaveLOGHEADER(); }
    void SaveLOGs() { controller_.Log().SaveLOGs(); }
    void SaveLOGEND() { controller_.Log().SaveLOGEND(); }

    // A close from outside (a signal, the end of the session): the run ends
    // at once, and a Stop question or an error list that holds the close up
    // is closed.
    void InterruptedClose();

    // The copy thread's reports, carried out on the UI thread.
    void ShowJobCaption(const std::string& text);
    void ShowPending();
    void SetPhase(int phase);
    void SwitchAnimationOn();
    void CloseRequested();

    RunController& Controller() { return controller_; }
    const RunController& Controller() const { return controller_; }
    ExitStatus Result() const { return controller_.Result(); }

    WindowObserver& Observer() { return observer_; }
    bool Paused() const;
    int Phase() const { return phase_; }
    // Name of the picture in Image1.
    const std::string& ShownFrame() const { return shownFrame_; }
    // The error list while it is shown by the close.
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
    void RunStateChanged(RunState from, RunState to) override;
    // A close request (the window manager's close box, Alt+F4) is asked
    // like Stop.
    void closeEvent(QCloseEvent* event) override;
    // Escape closes nothing: the run ends by itself or by Stop.
    void reject() override {}
    void changeEvent(QEvent* event) override;

private:
    void Build();
    // Label heights follow the font; the lower controls and the window's
    // height make room. At a font that fits the described places they stay.
    // Done by FormShow and on every change of the font.
    void FitToFont();
    void ShowStatusLine(const QString& text);
    // A picture of the program by name, decoded on first use.
    const QPixmap& Picture(const std::string& name);
    void SetIcon();
    void ShowFrame(const std::string& name);
    void AskStopQuestion();
    void FinishClose();
    void ShowErrorList();

    Platform& platform_;
    WindowObserver observer_;
    RunController& controller_;
    // Holds the copy thread's reports while no window listens.
    CopyObserverRelay& reports_;
    // Completes the controller's moves that wait for the copy thread; the
    // window stays responsive meanwhile.
    QTimer* pollTimer_ = nullptr;

    std::map<std::string, QPixmap> pictures_;
    std::string shownFrame_;
    int phase_ = 1;
    bool questionOpen_ = false;
    bool finishPending_ = false;
    bool finished_ = false;
    QPointer<TError_Form> errorForm_;
};

}  // namespace halvora
