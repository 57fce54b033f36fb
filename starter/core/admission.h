#pragma once
// Whether this computer may use the Starter at all.

#include <string_view>

#include "starter_settings.h"

namespace halvora {

// The deny list wins over everything; then the allow list or NOT_SECURE=ALLOW
// admits. Lists are compared by whole entries.
bool IsAdmitted(const StarterSettings& settings, std::string_view computerName);

}  // namespace halvora
