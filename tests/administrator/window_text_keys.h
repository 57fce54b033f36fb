#pragma once
// The keys of section ADMINISTRATOR that each window of the Administrator
// reads. The window tests load a language file that holds only these (see
// LoadListedTextsOnly), so a key a window reads but is not listed here shows
// up as a missing text; the core tests check that every listed key is
// delivered.

#include <string>
#include <vector>

#include "administrator/core/computer_name_rule.h"
#include "administrator/core/script_security.h"
#include "administrator/core/security_wizard_texts.h"
#include "administrator/core/settings_block.h"

namespace halvora::admin::test {

inline std::vector<std::string> MainWindowKeys() {
    return {"TITLE",    "BUTTON_1", "BUTTON_2",   "BUTTON_3",
            "BUTTON_4", "BUTTON_5", "BUTTON_1_A", "BUTTON_1_B"};
}

// The keys every step wizard shares: closing, and the result of writing.
inline std::vector<std::string> WizardSharedKeys() {
    return {"WIZARD_ASK_CLOSE",   "WIZARD_RELATIVE_NOTE",  "WIZARD_WRITTEN",
            "WIZARD_NOT_WRITTEN", "WIZARD_REASON_UNKNOWN", "WIZARD_FAILED_TITLE"};
}

// <form>_TITLE, _BUTTON_1, _BUTTON_2, _BUTTON_DONE, _BUTTON_CANCEL, and
// _LABEL_1_STEP_k and _LABEL_2_STEP_k for every step k, and the shared keys.
inline std::vector<std::string> WizardFrameKeys(const std::string& formKey, int stepCount) {
    std::vector<std::string> keys;
    for (const char* suffix :
         {"_TITLE", "_BUTTON_1", "_BUTTON_2", "_BUTTON_DONE", "_BUTTON_CANCEL"}) {
        keys.push_back(formKey + suffix);
    }
    for (const std::string& key : WizardSharedKeys()) keys.push_back(key);
    for (int step = 1; step <= stepCount; ++step) {
        keys.push_back(formKey + "_LABEL_1_STEP_" + std::to_string(step));
        keys.push_back(formKey + "_LABEL_2_STEP_" + std::to_string(step));
    }
    return keys;
}

inline std::vector<std::string> NetlogonKeys() {
    constexpr int kSteps = 6;
    std::vector<std::string> keys = WizardFrameKeys("FORM_2", kSteps);
    // FORM_2_<kind>_<n>_STEP_<step> for n = 1 ... count.
    auto numbered = [&keys](const char* kind, int count, int step) {
        for (int n = 1; n <= count; ++n) {
            keys.push_back("FORM_2_" + std::string(kind) + "_" + std::to_string(n) + "_STEP_" +
                           std::to_string(step));
        }
    };
    numbered("RB", 3, 1);
    numbered("LB", 3, 1);
    numbered("LB", 3, 2);
    numbered("RB", 2, 3);
    numbered("CK", 7, 3);
    numbered("CK", 3, 4);
    numbered("LB", 5, 4);
    numbered("LB", 2, 5);
    for (int n = 1; n <= 5; ++n) keys.push_back("FORM_2_OPENDIALOG_TITLE_" + std::to_string(n));
    for (const char* key :
         {"FORM_2_WARNING_1", "FORM_2_WARNING_2", "FORM_2_XDG_NAME", "FORM_2_WARNING_WINDOWS_PATH",
          "FORM_2_WARNING_CHARACTER", "FORM_2_WARNING_CODE_PAGE", "FORM_2_WARNING_PERCENT",
          "FORM_2_CODE_PAGE"}) {
        keys.push_back(key);
    }
    return keys;
}

inline std::vector<std::string> SendMailKeys() {
    constexpr int kSteps = 4;
    std::vector<std::string> keys = {
        "FORM_4_TITLE", "FORM_4_BUTTON_1", "FORM_4_BUTTON_2", "FORM_4_BUTTON_DONE",
        "FORM_4_LB_1_STEP_2", "FORM_4_CK_1_STEP_2", "FORM_4_LB_2_STEP_2", "FORM_4_WARNING_1",
        "FORM_4_WARNING_2", "FORM_4_WARNING_3",
        // The browse dialog's title is shared with the security wizard, and
        // so is the browse button's name (that wizard's totals file title).
        "FORM_3_OPENDIALOG_TITLE_1", "FORM_3_OPENDIALOG_TITLE_4", "FORM_4_BUTTON_CANCEL"};
    for (const std::string& key : WizardSharedKeys()) keys.push_back(key);
    for (int step = 1; step <= kSteps; ++step) {
        keys.push_back("FORM_4_LABEL_1_STEP_" + std::to_string(step));
        keys.push_back("FORM_4_LABEL_2_STEP_" + std::to_string(step));
    }
    return keys;
}

inline std::vector<std::string> SecurityWizardKeys() {
    std::vector<std::string> keys = {"FORM_3_TITLE", "FORM_3_BUTTON_1", "FORM_3_BUTTON_2",
                                     "FORM_3_BUTTON_DONE"};
    auto numbered = [&keys](const std::string& prefix, int last, const std::string& suffix) {
        for (int n = 1; n <= last; ++n) keys.push_back(prefix + std::to_string(n) + suffix);
    };
    numbered("FORM_3_LABEL_1_STEP_", 7, "");
    numbered("FORM_3_LABEL_2_STEP_", 7, "");
    numbered("FORM_3_LB_", 3, "_STEP_1");
    numbered("FORM_3_LB_", 5, "_STEP_2");
    numbered("FORM_3_CK_", 3, "_STEP_2");
    keys.push_back("FORM_3_LB_1_STEP_3");
    numbered("FORM_3_BUTTON_", 3, "_STEP_2");
    for (const char* key : {"FORM_3_LB_1_STEP_4", "FORM_3_LB_3_STEP_4", "FORM_3_LB_4_STEP_4"}) {
        keys.push_back(key);
    }
    numbered("FORM_3_LB_", 4, "_STEP_5");
    keys.push_back("FORM_3_CK_1_STEP_5");
    keys.push_back("FORM_3_BUTTON_1_STEP_5");
    numbered("FORM_3_LB_", 4, "_STEP_6");
    numbered("FORM_3_CK_", 3, "_STEP_6");
    numbered("FORM_3_OPENDIALOG_TITLE_", 5, "");
    for (const char* key : {"FORM_3_INPUT_1", "FORM_3_INPUT_ALLOW", "FORM_3_INPUT_DENY"}) {
        keys.push_back(key);
    }
    numbered("FORM_3_WARNING_", 3, "");
    for (ScriptNameProblem p :
         {ScriptNameProblem::BreaksKeyLine, ScriptNameProblem::HoldsComputerName,
          ScriptNameProblem::SameNameInOtherCase}) {
        keys.push_back(ScriptProblemKey(p));
    }
    for (BlockProblemKind k :
         {BlockProblemKind::ValueTooLong, BlockProblemKind::LineBreakInValue,
          BlockProblemKind::NotAComputerName, BlockProblemKind::LoginNotPath}) {
        keys.push_back(BlockProblemKey(k));
    }
    keys.push_back("FORM_3_WARNING_NAME");
    for (const char* key :
         {"FORM_3_BUTTON_CANCEL", "FORM_3_ALLOWED", "FORM_3_DENIED", "FORM_3_SCRIPTS_EMPTY",
          "FORM_3_SCRIPTS_MISSING", "FORM_3_TEMPLATE_NOT_USABLE"}) {
        keys.push_back(key);
    }
    for (const std::string& key : WizardSharedKeys()) keys.push_back(key);
    for (ComputerNameProblemKind k :
         {ComputerNameProblemKind::TooLong, ComputerNameProblemKind::ForbiddenCharacter,
          ComputerNameProblemKind::NetworkName}) {
        keys.push_back(ComputerNameProblemKey(k));
    }
    keys.push_back("FORM_3_COMMENTED_OUT");
    return keys;
}

inline std::vector<std::string> ScriptEditorKeys() {
    std::vector<std::string> keys = {
        "FORM_1_TITLE", "FORM_1_BROWSELOG", "FORM_1_CHECK", "FORM_1_UNCHECK", "FORM_1_CHECKBOX_1",
        "FORM_1_EXT_ALLnote", "FORM_1_EXT_BACKUP", "FORM_1_EXT_BACKUPnote", "FORM_1_EXT_EXCEPT",
        "FORM_1_EXT_EXCEPTnote", "FORM_1_LOADDIALOG", "FORM_1_POPUPBACKUP", "FORM_1_POPUPSYNC",
        "FORM_1_SAVED", "FORM_1_SAVEDIALOG",
        // Beyond the original texts: the jobs refused or questioned, and the
        // failures of saving and opening that are reported.
        "FORM_1_REFUSED", "FORM_1_ASK_EMPTY", "FORM_1_ASK_OVERLAP", "FORM_1_SAVE_FAILED",
        "FORM_1_OPEN_FAILED", "FORM_1_DAMAGED", "FORM_1_BROWSEFOLDER",
        // The two folder buttons, told apart by their field.
        "FORM_1_BROWSE_SOURCE", "FORM_1_BROWSE_DESTINATION",
        // The jobs that could delete each other's backups, and the job kinds.
        "FORM_1_ASK_SYNC_OVERLAP", "FORM_1_JOB_NAMED", "FORM_1_KIND_BACKUP", "FORM_1_KIND_SYNC"};
    for (int i = 1; i <= 6; ++i) keys.push_back("FORM_1_BUTTON_" + std::to_string(i));
    for (int i = 1; i <= 7; ++i) keys.push_back("FORM_1_LABEL_" + std::to_string(i));
    for (int i = 1; i <= 6; ++i) keys.push_back("FORM_1_LISTVIEW_" + std::to_string(i));
    for (int i = 1; i <= 3; ++i) keys.push_back("FORM_1_RADIOBUTTON_" + std::to_string(i));
    return keys;
}

}  // namespace halvora::admin::test
