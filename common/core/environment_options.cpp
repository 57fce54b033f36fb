#include "common/core/environment_options.h"

#include <cstdlib>

namespace halvora {

EnvironmentOptions EnvironmentOptions::FromVariables(const char* nonInteractive,
                                                     const char* starterAutoStart) {
    EnvironmentOptions options;
    options.nonInteractive = nonInteractive != nullptr && nonInteractive[0] == '1';
    if (starterAutoStart != nullptr) options.starterAutoStart = starterAutoStart;
    return options;
}

const EnvironmentOptions& Environment() {
    static const EnvironmentOptions options = EnvironmentOptions::FromVariables(
        std::getenv("HALVORA_NONINTERACTIVE"), std::getenv("HALVORA_STARTER_AUTOSTART"));
    return options;
}

}  // namespace halvora
