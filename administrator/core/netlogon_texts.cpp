/*
 * Collects the language keys of the logon launcher wizard in one list. The frame's keys come
 * first, sized by kNetlogonSteps, then the numbered control texts step by step, and last the
 * dialog titles, warnings and single keys. AddNumbered builds the regular names from literal
 * counts.
 */
#include "administrator/core/netlogon_texts.h"

#include "administrator/core/wizard_frame_texts.h"

namespace halvora::admin {

namespace {
// FORM_2_<kind>_<n>_STEP_<step> for n = 1 ... count.
void AddNumbered(std::vector<std::string>& keys, const char* kind, int count, int step) {
    for (int n = 1; n <= count; ++n) {
        keys.push_back("FORM_2_" + std::string(kind) + "_" + std::to_string(n) + "_STEP_" +
                       std::to_string(step));
    }
}
}  // namespace

std::vector<std::string> NetlogonKeys() {
    std::vector<std::string> keys = WizardFrameKeys("FORM_2", kNetlogonSteps);
    // The first number is the count and the second the step: this adds FORM_2_RB_1_STEP_1 to
    // FORM_2_RB_3_STEP_1.
    AddNumbered(keys, "RB", 3, 1);
    AddNumbered(keys, "LB", 3, 1);
    AddNumbered(keys, "LB", 3, 2);
    AddNumbered(keys, "RB", 2, 3);
    AddNumbered(keys, "CK", 7, 3);
    AddNumbered(keys, "CK", 3, 4);
    AddNumbered(keys, "LB", 5, 4);
    AddNumbered(keys, "LB", 2, 5);
    for (int n = 1; n <= 5; ++n) keys.push_back("FORM_2_OPENDIALOG_TITLE_" + std::to_string(n));
    keys.push_back("FORM_2_WARNING_1");
    keys.push_back("FORM_2_WARNING_2");
    keys.push_back("FORM_2_XDG_NAME");
    for (const char* key :
         {"FORM_2_WARNING_WINDOWS_PATH", "FORM_2_WARNING_CHARACTER", "FORM_2_WARNING_CODE_PAGE",
          "FORM_2_WARNING_PERCENT", "FORM_2_CODE_PAGE"}) {
        keys.push_back(key);
    }
    return keys;
}

}  // namespace halvora::admin
