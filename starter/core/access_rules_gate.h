#pragma once
// The Starter's gate before it reads any access rule: the file that carries
// the settings block must be readable for sure (access_rules_check.h), or
// the Starter refuses every start.

#include <optional>
#include <string>

#include "common/core/access_rules_check.h"

namespace halvora {

struct AccessRulesRefusal {
    AccessRuleProblem Problem;
    std::string File;  // the file that holds the block
    std::string Line;  // for stderr, without the program's name
    std::string Key;   // what the box names: the key, "[STARTER]" or the file name
};

// Nothing when the settings block of the Starter's folder (its settings.ini,
// else its Language.ini: site_settings.h) can be read for sure; otherwise
// what to tell.
std::optional<AccessRulesRefusal> CheckStarterAccessRules(const std::string& starterFolder);

}  // namespace halvora
