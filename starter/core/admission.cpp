/*
 * Decides admission: a computer on both lists is refused, and one on neither passes only under
 * NOT_SECURE=ALLOW.
 */
#include "starter/core/admission.h"

#include "common/core/name_list.h"

namespace halvora {

bool IsAdmitted(const StarterSettings& settings, std::string_view computerName) {
    if (IsOnNameList(settings.DenyList, computerName)) return false;
    return IsOnNameList(settings.AllowList, computerName) || settings.NotSecureAllowed();
}

}  // namespace halvora
