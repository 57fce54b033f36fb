/*
 * Acts on the outcome of a launch. Kinds other than Backup beep, show a box or open a page at
 * most, and their status follows from the kind alone; a Backup goes on to RunBackup, whose result
 * decides both status and power-off. The no-screen setting of the message boxes is shared state,
 * so it is set before the first box and put back on the way out.
 */
#include "runtime/gui/runtime_app.h"

#include <QApplication>
#include <QWidget>

#include "common/core/language.h"
#include "common/gui/message_box.h"
#include "runtime/core/run_launch.h"
#include "runtime/gui/backup_run.h"
#include "runtime/gui/process_end.h"
#include "runtime/gui/termination_signals.h"

namespace halvora {

ExitStatus FinishRuntime(RunLaunch& launch, Platform& platform, TerminationSignals& termination) {
    QCoreApplication::setApplicationName(QStringLiteral("Halvora.lite"));
    MessageBoxes::SetNoScreen(!launch.onScreen);
    // The destructor resets the setting on both returns below, so neither path has to remember it.
    struct ScreenReset {
        ~ScreenReset() { MessageBoxes::SetNoScreen(false); }
    } screenReset;
    using Kind = RunLaunch::Kind;
    // Until the backup window takes over: a message box open when a signal
    // comes is closed, so the program can end.
    QMetaObject::Connection closeBox =
        QObject::connect(&termination, &TerminationSignals::TerminationRequested, &termination, [] {
            // activeModalWidget is null when no modal window is open; the request then changes
            // nothing here.
            if (QWidget* box = QApplication::activeModalWidget()) box->close();
        });
    switch (launch.kind) {
        case Kind::LanguageMissing:
            platform.Beep();
            MessageBoxes::Error(nullptr, QString::fromLatin1(kLanguageErrorText.data()));
            break;
        case Kind::ShowHelp:
            platform.OpenDocument(launch.helpPage);
            break;
        case Kind::StartRefused:
            platform.Beep();
            MessageBoxes::Warning(nullptr, MessageBoxes::FromLocal(launch.message));
            break;
        case Kind::NotBackupDay:
            platform.Beep();
            break;
        case Kind::WaitEnded:
        case Kind::Backup:
            break;
    }
    if (launch.kind != Kind::Backup) return ExitStatusWithoutRun(launch.kind);
    // Must come before the run: left connected, this handler would also close a modal window
    // opened during the backup.
    QObject::disconnect(closeBox);
    BackupResult result = RunBackup(launch, platform, termination);
    if (result.PowerOffAllowed) platform.RequestPowerOff();
    return result.Status;
}

}  // namespace halvora
