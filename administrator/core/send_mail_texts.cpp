#include "administrator/core/send_mail_texts.h"

#include "administrator/core/wizard_frame_texts.h"

namespace halvora::admin {

std::vector<std::string> SendMailKeys() {
    std::vector<std::string> keys = {
        "FORM_4_TITLE", "FORM_4_BUTTON_1", "FORM_4_BUTTON_2", "FORM_4_BUTTON_DONE",
        "FORM_4_LB_1_STEP_2", "FORM_4_CK_1_STEP_2", "FORM_4_LB_2_STEP_2", "FORM_4_WARNING_1",
        "FORM_4_WARNING_2", "FORM_4_WARNING_3",
        // The browse dialog's title is shared with the security wizard, and
        // so is the browse button's name (that wizard's totals file title).
        "FORM_3_OPENDIALOG_TITLE_1", "FORM_3_OPENDIALOG_TITLE_4", "FORM_4_BUTTON_CANCEL"};
    for (const std::string& key : WizardSharedKeys()) keys.push_back(key);
    for (int step = 1; step <= kSendMailSteps; ++step) {
        keys.push_back("FORM_4_LABEL_1_STEP_" + std::to_string(step));
        keys.push_back("FORM_4_LABEL_2_STEP_" + std::to_string(step));
    }
    return keys;
}

}  // namespace halvora::admin
