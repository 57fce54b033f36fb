#pragma once
// The frame that every step wizard of the Administrator shares: a navy
// header band with a picture, a bold white title and a silver subtitle, one
// panel per step of which exactly one is shown and enabled, and the Back and
// Next buttons with the step counter's rules. A wizard only declares its
// steps (AddStep, AddPageStep) and answers three hooks:
//   ShowingForm()         the window is being shown: set captions, initial states
//   MayEnterStep(k)       Next is about to show step k: false keeps the step
//                         (Refuse() gives the beep and the message first)
//   EnteredStep(k, fwd)   step k now shows, after Next (fwd) or Back
// Header texts come from <form>_LABEL_1_STEP_k and <form>_LABEL_2_STEP_k,
// the buttons from <form>_BUTTON_1, <form>_BUTTON_2 and <form>_BUTTON_DONE,
// the caption from <form>_TITLE (section ADMINISTRATOR).
//
// Next (then Done) is the default button: Enter presses it, but only a press
// that began in this window. Esc, Cancel and the close box close the wizard,
// asking first when something was entered. The last step is reached only
// once: Back is disabled there, Next reads Done and closes the window. Whatever the last step does
// (write a file, show the result page) runs in EnteredStep under the hourglass cursor.

#include <QDialog>
#include <string>
#include <vector>

#include "common/core/platform.h"

class QFrame;
class QLabel;
class QPushButton;
class QTextBrowser;
class QVBoxLayout;

namespace halvora::admin {

class StepWizardFrame : public QDialog {
    Q_OBJECT

public:
    // formKey starts every text key of the wizard, e.g. "FORM_2".
    StepWizardFrame(Platform& platform, std::string formKey, QWidget* parent = nullptr);

    // Shows the window modally and returns when it has closed. The window
    // frees itself on closing, so the caller makes a fresh one for every use.
    void StartNew();

    void FormShow();
    void Step_Next();
    void Step_Back();

    int Step() const { return step_; }
    int StepCount() const { return static_cast<int>(panels_.size()); }
    QWidget* StepPanel(int step) const;

    static constexpr int kClientWidth = 510;
    static constexpr int kClientHeight = 328;
    static constexpr int kHeaderHeight = 57;
    static constexpr int kPageHeight = 233;

    QWidget* Panel2;  // header band
    QLabel* Image1;
    QLabel* Label1;
    QLabel* Label2;
    QFrame* Panel1;  // separator above the buttons
    QPushButton* Button1;
    QPushButton* Button2;
    QPushButton* ButtonCancel;  // Esc and the close box do the same
    QWidget* Pages;             // holds the step panels; only the shown one takes room

    // Closes the wizard; before the last step, when something was entered,
    // only after the user said yes.
    void reject() override;

protected:
    // The next step's panel (Step_<k>_Panel), hidden and disabled; the wizard
    // gives it its controls and a layout.
    QWidget* AddStep();
    // A step whose panel is filled by an HTML view of a local page.
    QTextBrowser* AddPageStep(const QString& browserName);

    virtual void ShowingForm() {}
    virtual bool MayEnterStep(int step);
    virtual void EnteredStep(int step, bool forward);

    // The information beep, then a plain message box with the key's text.
    void BeepAndTell(const std::string& key);
    // The same, for MayEnterStep: returns false.
    bool Refuse(const std::string& key);

    // On the last step: the absolute path written, or that nothing was
    // written there and why (knownReason, else the system's reason as found
    // at the path); a failure enables Back.
    void ShowWriteOutcome(bool written, const QString& path,
                          const QString& knownReason = QString());
    // The path a typed output name stands for: a name without a folder goes
    // into the user's home folder. OutputFolderNote says so to the user.
    static QString OutputPath(const QString& typed);
    static QString OutputFolderNote();

    // Shows a page of the help folder ("Messages/x.htm") in the view.
    void ShowPage(QTextBrowser* view, const std::string& helpPage);

    // A text of section ADMINISTRATOR, and one of this wizard's own keys.
    static QString Text(const std::string& key);
    QString FormText(const std::string& suffix) const;

    Platform& platform() const { return platform_; }

    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void WatchForInput();
    void MoveTo(int step);
    void SetHeaderTexts(int step);
    static void SetActive(QWidget* panel, bool active);

    Platform& platform_;
    std::string formKey_;
    int step_ = 0;
    std::vector<QWidget*> panels_;
    QVBoxLayout* pagesLayout_ = nullptr;
    bool watching_ = false;
    bool entered_ = false;
    bool closingQuietly_ = false;
    bool writeFailed_ = false;
    QLabel* resultNote_ = nullptr;
};

}  // namespace halvora::admin
