#pragma once
// The environment variables our programs obey, read in one place with one
// rule each, so "unattended" means the same in every program and every box.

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

    // The rules above applied to the variables' values (nullptr when unset).
    static EnvironmentOptions FromVariables(const char* nonInteractive,
                                            const char* starterAutoStart);
};

// Read from the environment at the first call; the same answer for the
// whole process after that.
HALVORA_EXPORT const EnvironmentOptions& Environment();

}  // namespace halvora
