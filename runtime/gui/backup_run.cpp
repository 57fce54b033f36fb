#include "backup_run.h"

#include "language.h"
#include "message_box.h"
#include "runtime_app.h"
#include "script_loader.h"
#include "settings.h"

namespace halvora {

// Loads everything the copy needs. The backup window that runs the copy
// comes with the copy engine; until then the run ends after loading.
ExitStatus RunBackup(const RuntimeIdentity& identity, TRunParams& params, RuntimeEnvironment env) {
    ScriptContext context;
    context.ComputerName = identity.ComputerName;
    context.Cycle = params.Cycle;
    context.CycleFolders = ReadCycleFolders();
    context.Weekday = env.clock.Weekday();

    TSettings settings = ReadSettings(identity.ExeDir);
    CopyBuffer buffer = CopyBuffer::Allocate(params.BufferSize);
    if (!buffer) {
        env.platform.Beep();
        MessageBoxes::Warning(nullptr, QStringLiteral("The copy buffer of %1 bytes (/MEM:) cannot be "
                                                      "allocated; no backup was run.")
                                           .arg(params.BufferSize));
        return ExitStatus::Refused;
    }

    std::vector<TJob> jobs;
    switch (LoadScriptFile(params.ScriptPath, context, jobs, settings)) {
        case ScriptLoadResult::CannotOpen:
            env.platform.Beep();
            MessageBoxes::Warning(nullptr, MessageBoxes::FromLocal(LangText("MAIN_FORM", "WARNING_4")));
            return ExitStatus::Refused;
        case ScriptLoadResult::NoUsableJob:
            env.platform.Beep();
            MessageBoxes::Warning(nullptr, MessageBoxes::FromLocal(LangText("MAIN_FORM", "WARNING_5")));
            return ExitStatus::Refused;
        case ScriptLoadResult::Loaded:
            break;
    }
    params.Finished = true;
    return ExitStatus::Success;
}

}  // namespace halvora
