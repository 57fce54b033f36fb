/*
 * Tells whether an unattended start lacks a script to act on.
 */
#include "starter/core/unattended_start.h"

namespace halvora {

bool NobodyCanChoose(const EnvironmentOptions& environment) {
    return environment.nonInteractive && environment.starterAutoStart.empty();
}

}  // namespace halvora
