#pragma once
// The error list shown after a run that recorded errors: one row per error
// (text, file or folder, counterpart), and a countdown that closes the list by
// itself when the settings ask for it, so an unattended run never waits for a
// user for ever. A click on the countdown text pauses and resumes it.

#include <QDialog>
#include <QString>
#include <vector>

#include "runtime/core/error_entry.h"

class QLabel;
class QPushButton;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace halvora {

class TError_Form : public QDialog {
    Q_OBJECT

public:
    // closeAfterSeconds is CLOSE_ERRORS_DIALOG; 0 or less: no countdown.
    TError_Form(const std::vector<TErrorEntry>& errors, int closeAfterSeconds,
                QWidget* parent = nullptr);

    // Event handlers, public so tests can drive them without real waiting.
    void FormShow();
    void TimerTimer();
    void Label2Click();
    void Button1Click();
    void FormResize();
    // The selected rows (all rows when none is selected) to the clipboard,
    // one line per error, its three texts separated by tabs.
    void CopyClick();
    QString RowsAsText() const;

    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QTreeWidget* ListView = nullptr;
    QWidget* Panel3 = nullptr;
    QPushButton* Button1 = nullptr;
    QLabel* Details = nullptr;   // the selected row's whole texts
    QLabel* NextStep = nullptr;  // what the user does about the errors
    QPushButton* CopyButton = nullptr;
    QTimer* Timer = nullptr;

    int RemainingSeconds() const { return remainingSeconds_; }
    bool CountdownRunning() const;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void ShowDetails(QTreeWidgetItem* row);
    QString CountdownText() const;
    void ShowCountdown();

    std::vector<TErrorEntry> errors_;
    int closeAfterSeconds_;
    int remainingSeconds_ = 0;
    bool countdownStarted_ = false;
    bool shown_ = false;
    QString remainingText_;
    QString secondText_;
};

}  // namespace halvora
