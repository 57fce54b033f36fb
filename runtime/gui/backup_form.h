#pragma once
// The backup window: the view of one run. It shows what the run controller
// and the copy's reports say (the job, the current path, two bars, an
// animation by phase, the pause and the close) and hands the controller the
// user's clicks, its timer ticks and every request to close. What the run
// does, how it ends and what each state shows are decided in the core.

#include <QDialog>
#include <QPixmap>
#include <QPointer>
#include <map>
#include <string>

#include "runtime/core/run_controller.h"
#include "runtime/core/run_launch.h"
#include "runtime/core/run_progress.h"
#include "runtime/core/run_view.h"
#include "runtime/gui/error_form.h"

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
    // started unless refused).
    TBackupForm(RunLaunch& launch, Platform& platform, QWidget* parent = nullptr);
    ~TBackupForm() override;

    // Everything that happens before the window is first shown: the window
    // takes the state of the run, its texts, pictures and size, and starts
    // reading the copy's reports. Refused (the reason was shown) when the run was refused: the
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

    // Shows what the copy reported since the last look, the close request
    // last. Done on a timer of its own, which runs while the animation
    // stands too.
    void ShowReports();

    RunController& Controller() { return controller_; }
    const RunController& Controller() const { return controller_; }
    ExitStatus Result() const { return controller_.Result(); }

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
    void ShowJobCaption(const std::string& text);
    // A picture of the program by name, decoded on first use.
    const QPixmap& Picture(const std::string& name);
    void SetIcon();
    void ShowFrame(const std::string& name);
    void AskStopQuestion();
    void FinishClose();
    void ShowErrorList();

    Platform& platform_;
    RunController& controller_;
    RunProgress& progress_;
    const bool onScreen_;
    QTimer* reportTimer_ = nullptr;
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
