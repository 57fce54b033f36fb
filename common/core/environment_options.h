#pragma once
// The environment variables our programs obey, read in one place with one
// rule each, so "unattended" means the same in every program and every box.

#include <chrono>
#include <optional>
#include <string>

#include "common/core/export.h"

namespace halvora {

struct EnvironmentOptions {
    // HALVORA_NONINTERACTIVE=1 (any value that begins with 1): nobody is
    // there to answer a box or a dialog, so none may wait.
    bool nonInteractive = false;
    // HALVORA_STARTER_AUTOSTART: the script the Starter starts as if chosen;
    // empty when unset or empty.
    std::string starterAutoStart;
    // HALVORA_TOTALS_LOCK_WAIT_MS: how long a run waits for the totals lock
    // that another run holds, in milliseconds from 0 to kLongestLockWait;
    // unset (the program's own bound) for any other value.
    std::optional<std::chrono::milliseconds> totalsLockWait;

    static constexpr std::chrono::milliseconds kLongestLockWait{600000};

    // The rules above applied to the variables' values (nullptr when unset).
    static EnvironmentOptions FromVariables(const char* nonInteractive,
                                            const char* starterAutoStart,
                                            const char* totalsLockWait = nullptr);
};

// Read from the environment at the first call; the same answer for the
// whole process after that.
HALVORA_EXPORT const EnvironmentOptions& Environment();

}  // namespace halvora
