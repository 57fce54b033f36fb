#pragma once
// Helpers of the Administrator's wizard tests: a platform that records what a
// wizard asks of the system, and a look at which step panel shows.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QThread>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "message_box.h"
#include "platform.h"
#include "step_wizard_frame.h"

namespace halvora::test {

class RecordingTestPlatform : public Platform {
public:
    std::string ComputerName() override { return "PC07"; }
    std::string ProgramFolder() override { return programFolder; }
    // How many boxes had been shown at each beep, so a test sees the beep
    // come right before its box.
    void Beep() override { beepsBeforeBox.push_back(MessageBoxes::ShownTexts().size()); }
    bool OpenDocument(const std::string& path) override {
        opened.push_back(path);
        return true;
    }
    bool RequestPowerOff() override { std::abort(); }
    bool StartProgram(const std::string&, const std::vector<std::string>&,
                      const std::string&) override {
        std::abort();
    }

    std::string programFolder;
    std::vector<qsizetype> beepsBeforeBox;
    std::vector<std::string> opened;
};

// The one step whose panel is visible and enabled; 0 when that is not
// exactly one.
inline int ShownStep(const StepWizardFrame& wizard) {
    int shown = 0;
    for (int step = 1; step <= wizard.StepCount(); ++step) {
        QWidget* panel = wizard.StepPanel(step);
        bool active = panel->isVisible() && panel->isEnabled();
        bool inactive = !panel->isVisible() && !panel->isEnabled();
        if (active == inactive) return 0;  // half shown
        if (active) {
            if (shown != 0) return 0;
            shown = step;
        }
    }
    return shown;
}

// Lets windows closed with WA_DeleteOnClose be deleted.
inline void ProcessDeletions() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

inline bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 20000) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

}  // namespace halvora::test
