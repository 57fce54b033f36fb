/*
 * Shows a launched run in its window and turns its end into a status and a power-off permission,
 * passing termination requests on to the window meanwhile.
 */
#include "runtime/gui/backup_run.h"

#include <QApplication>

#include "runtime/core/error_line.h"
#include "runtime/core/run_launch.h"
#include "runtime/gui/backup_form.h"
#include "runtime/gui/termination_signals.h"

namespace halvora {

BackupResult RunBackup(RunLaunch& launch, Platform& platform, TerminationSignals& termination) {
    TBackupForm form(launch, platform);
    // Connected before FormShow, whose refusal box may already be waiting for the user. With form
    // as the context, the connection ends when form is destroyed, so the captured reference is not
    // used after that.
    QObject::connect(
        &termination, &TerminationSignals::TerminationRequested, &form, [&form](int signalNumber) {
            ErrorLine(signalNumber != 0
                          ? "signal " + std::to_string(signalNumber) + ": ending the backup"
                          : std::string("the session ends: ending the backup"));
            form.InterruptedClose();
        });

    if (form.FormShow() == TBackupForm::Creation::Refused) return {ExitStatus::Refused, false};
    form.exec();
    const RunController& controller = form.Controller();
    EndIfCopyThreadStuck(controller);
    return {controller.Result(), controller.PowerOffAllowed()};
}

}  // namespace halvora
