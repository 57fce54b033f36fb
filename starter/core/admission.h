#pragma once
// Whether this computer may use the Starter at all.

#include <string_view>

#include "starter/core/starter_settings.h"

namespace halvora {

// The deny list wins over everything; then the allow list or NOT_SECURE=ALLOW
// admits. Lists are compared by the name-list rule of name_list.h (whole
// entries, a-z upper-cased, blanks around entries ignored, the last entry
// counting without its ";").
bool IsAdmitted(const StarterSettings& settings, std::string_view computerName);

}  // namespace halvora
