#pragma once
// Helpers of the step-wizard tests: a platform that also notes when each
// beep came, which step panel shows, and the deletion of closed windows.

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

#include "administrator/gui/step_wizard_frame.h"
#include "common/gui/message_box.h"
#include "tests/administrator/admin_window_support.h"

namespace halvora::admin::test {

class WizardTestPlatform : public RecordingTestPlatform {
public:
    // How many boxes had been shown at each beep, so a test sees the beep
    // come right before its box.
    void Beep() override {
        RecordingTestPlatform::Beep();
        beepsBeforeBox.push_back(MessageBoxes::ShownTexts().size());
    }
    std::vector<qsizetype> beepsBeforeBox;
};

// The one step whose panel is visible and enabled; 0 when that is not
// exactly one, or when a panel is half shown.
inline int ShownStep(const StepWizardFrame& wizard) {
    int shown = 0;
    for (int step = 1; step <= wizard.StepCount(); ++step) {
        QWidget* panel = wizard.StepPanel(step);
        const bool active = panel->isVisible() && panel->isEnabled();
        const bool inactive = !panel->isVisible() && !panel->isEnabled();
        if (active == inactive) return 0;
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

}  // namespace halvora::admin::test
