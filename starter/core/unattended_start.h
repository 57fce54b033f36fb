#pragma once
// Unattended use of the Starter: HALVORA_NONINTERACTIVE=1 shows no box and
// HALVORA_STARTER_AUTOSTART names the script to start as if a user had
// chosen it.

#include <string_view>

#include "common/core/environment_options.h"

namespace halvora {

inline constexpr std::string_view kNobodyCanChooseLine =
    "unattended run (HALVORA_NONINTERACTIVE=1) and no script named in "
    "HALVORA_STARTER_AUTOSTART: nobody can choose a backup, so none is started";

// True when the Starter runs unattended without a script to start: the
// window would wait for a user who cannot come.
bool NobodyCanChoose(const EnvironmentOptions& environment);

}  // namespace halvora
