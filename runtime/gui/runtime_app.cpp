#include "runtime/gui/runtime_app.h"

#include <QApplication>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <thread>

#include "common/core/language.h"
#include "common/gui/message_box.h"
#include "runtime/core/error_line.h"
#include "runtime/core/startup.h"
#include "runtime/gui/backup_run.h"
#include "runtime/gui/termination_signals.h"

namespace halvora {

namespace {
constexpr auto kWaitSlice = std::chrono::milliseconds(50);

// The /WAIT: delay, cut short by a termination signal. False when cut short.
bool WaitUnlessTerminated(std::chrono::milliseconds wait) {
    auto until = std::chrono::steady_clock::now() + wait;
    while (!TerminationSignals::Requested()) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            until - std::chrono::steady_clock::now());
        if (left.count() <= 0) return true;
        std::this_thread::sleep_for(std::min(left, kWaitSlice));
    }
    return false;
}
}  // namespace

ExitStatus RunRuntime(const std::vector<std::string>& args, RuntimeEnvironment env) {
    QCoreApplication::setApplicationName(QStringLiteral("Halvora.lite"));

    // First of all, so that no moment of the run is left to the signals'
    // default action: a signal always ends the program through its own
    // close, with its own exit status.
    TerminationSignals termination;
    // Until the backup window takes over: a message box open when a signal
    // comes is closed, so the program can end.
    QMetaObject::Connection closeBox =
        QObject::connect(&termination, &TerminationSignals::TerminationRequested, &termination, [] {
            if (QWidget* box = QApplication::activeModalWidget()) box->close();
        });

    RuntimeIdentity identity{env.platform.ComputerName(), env.platform.ProgramFolder()};

    if (!LoadLanguage(identity.ExeDir)) {
        env.platform.Beep();
        MessageBoxes::Error(nullptr, QString::fromLatin1(kLanguageErrorText.data()));
        return ExitStatus::Refused;
    }

    TRunParams params;
    StartupDecision decision = DecideStartup(args, identity.ComputerName, env.clock, params);
    switch (decision.action) {
        case StartupDecision::Action::ShowHelp:
            env.platform.OpenDocument(HelpPagePath(identity.ExeDir));
            return ExitStatus::Success;
        case StartupDecision::Action::Refuse:
            env.platform.Beep();
            MessageBoxes::Warning(nullptr, MessageBoxes::FromLocal(decision.message));
            return ExitStatus::Refused;
        case StartupDecision::Action::NotBackupDay:
            env.platform.Beep();
            return ExitStatus::Success;
        case StartupDecision::Action::Run:
            break;
    }

    if (params.WaitMs > 0) {
        ErrorLine("waiting " + std::to_string(params.WaitMs / 1000) +
                  " s before the backup (/WAIT:)");
        if (!WaitUnlessTerminated(std::chrono::milliseconds(params.WaitMs))) {
            // The run never started: no totals, no flags, no power-off.
            ErrorLine("ended by a signal during /WAIT:; no backup was run");
            return ExitStatus::Stopped;
        }
    }

    QObject::disconnect(closeBox);
    BackupResult result = RunBackup(identity, params, env, termination);
    if (result.PowerOffAllowed) env.platform.RequestPowerOff();
    return result.Status;
}

}  // namespace halvora
