#include "runtime_app.h"

#include <QCoreApplication>
#include <QThread>

#include "backup_run.h"
#include "language.h"
#include "message_box.h"
#include "startup.h"

namespace halvora {

ExitStatus RunRuntime(const std::vector<std::string>& args, RuntimeEnvironment env) {
    QCoreApplication::setApplicationName(QStringLiteral("Halvora.lite"));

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

    if (params.WaitMs > 0) QThread::msleep(static_cast<unsigned long>(params.WaitMs));

    BackupResult result = RunBackup(identity, params, env);
    if (result.PowerOffAllowed) env.platform.RequestPowerOff();
    return result.Status;
}

}  // namespace halvora
