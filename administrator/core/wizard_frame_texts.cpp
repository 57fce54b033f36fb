/*
 * Builds lists of text keys from a form's prefix and its number of steps, placing the shared keys
 * between the frame's keys and those of the steps.
 */
#include "administrator/core/wizard_frame_texts.h"

namespace halvora::admin {

std::vector<std::string> WizardSharedKeys() {
    return {"WIZARD_ASK_CLOSE",   "WIZARD_RELATIVE_NOTE",  "WIZARD_WRITTEN",
            "WIZARD_NOT_WRITTEN", "WIZARD_REASON_UNKNOWN", "WIZARD_FAILED_TITLE"};
}

std::vector<std::string> WizardFrameKeys(const std::string& formKey, int stepCount) {
    std::vector<std::string> keys;
    for (const char* suffix :
         {"_TITLE", "_BUTTON_1", "_BUTTON_2", "_BUTTON_DONE", "_BUTTON_CANCEL"}) {
        keys.push_back(formKey + suffix);
    }
    for (const std::string& key : WizardSharedKeys()) keys.push_back(key);
    // Steps count from 1: FORM_4 with two steps ends in FORM_4_LABEL_2_STEP_2, and a count of 0
    // adds no step keys.
    for (int step = 1; step <= stepCount; ++step) {
        keys.push_back(formKey + "_LABEL_1_STEP_" + std::to_string(step));
        keys.push_back(formKey + "_LABEL_2_STEP_" + std::to_string(step));
    }
    return keys;
}

}  // namespace halvora::admin
