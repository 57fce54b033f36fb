#include "backup_run.h"

#include <QApplication>
#include <cstdio>

#include "backup_form.h"
#include "backup_run_state.h"
#include "runtime_app.h"
#include "termination_signals.h"

namespace halvora {

ExitStatus RunBackup(const RuntimeIdentity& identity, TRunParams& params, RuntimeEnvironment env) {
    BackupRunState run(params, env.clock);
    run.ComputerName = identity.ComputerName;
    run.ExeDir = identity.ExeDir;

    TBackupForm form(run, env.platform);
    // Installed before the copy thread starts, so no signal can end the
    // process between the start of the copy and the window's close handling.
    TerminationSignals termination;
    QObject::connect(
        &termination, &TerminationSignals::TerminationRequested, &form, [&form](int signalNumber) {
            if (signalNumber != 0) {
                std::fprintf(stderr, "halvora: signal %d: ending the backup\n", signalNumber);
            } else {
                std::fprintf(stderr, "halvora: the session ends: ending the backup\n");
            }
            std::fflush(stderr);
            form.InterruptedClose();
        });

    if (form.FormShow() == TBackupForm::Creation::Refused) return ExitStatus::Refused;
    form.exec();
    return form.Result();
}

}  // namespace halvora
