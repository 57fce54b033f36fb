#pragma once
// The keys that the step-wizard frame reads for a wizard, so each wizard's
// key list can name them without spelling out every step.

#include <string>
#include <vector>

namespace halvora::admin {

// The keys every step wizard shares: closing, and the result of writing.
std::vector<std::string> WizardSharedKeys();

// <form>_TITLE, _BUTTON_1, _BUTTON_2, _BUTTON_DONE, _BUTTON_CANCEL, and
// _LABEL_1_STEP_k and _LABEL_2_STEP_k for every step k, and the shared keys.
std::vector<std::string> WizardFrameKeys(const std::string& formKey, int stepCount);

}  // namespace halvora::admin
