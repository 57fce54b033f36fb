#include "administrator/core/security_wizard_texts.h"

#include "administrator/core/wizard_frame_texts.h"

namespace halvora::admin {

std::vector<std::string> SecurityWizardKeys() {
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
    numbered("FORM_3_LB_", 3, "_STEP_6");
    numbered("FORM_3_CK_", 3, "_STEP_6");
    numbered("FORM_3_OPENDIALOG_TITLE_", 4, "");
    for (const char* key : {"FORM_3_INPUT_1", "FORM_3_INPUT_ALLOW", "FORM_3_INPUT_DENY"}) {
        keys.push_back(key);
    }
    numbered("FORM_3_WARNING_", 3, "");
    for (ScriptNameProblem p :
         {ScriptNameProblem::BreaksKeyLine, ScriptNameProblem::HoldsComputerName,
          ScriptNameProblem::SameNameInOtherCase}) {
        keys.push_back(ScriptProblemKey(p));
    }
    for (BlockProblemKind k : {BlockProblemKind::ValueTooLong, BlockProblemKind::LineBreakInValue,
                               BlockProblemKind::NotAComputerName}) {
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

std::string ScriptProblemKey(ScriptNameProblem problem) {
    switch (problem) {
        case ScriptNameProblem::BreaksKeyLine:
            return "FORM_3_SCRIPT_NAME_CHARACTERS";
        case ScriptNameProblem::HoldsComputerName:
            return "FORM_3_SCRIPT_NAME_COMPUTERNAME";
        case ScriptNameProblem::SameNameInOtherCase:
            return "FORM_3_SCRIPT_NAME_CASE";
        case ScriptNameProblem::None:
            break;
    }
    return {};
}

std::string BlockProblemKey(BlockProblemKind kind) {
    switch (kind) {
        case BlockProblemKind::ValueTooLong:
            return "FORM_3_WARNING_TOO_LONG";
        case BlockProblemKind::LineBreakInValue:
            return "FORM_3_WARNING_LINE_BREAK";
        case BlockProblemKind::NotAComputerName:
            return "FORM_3_WARNING_NOT_A_NAME";
    }
    return {};
}

std::string ComputerNameProblemKey(ComputerNameProblemKind kind) {
    switch (kind) {
        case ComputerNameProblemKind::TooLong:
            return "FORM_3_WARNING_NAME_LONG";
        case ComputerNameProblemKind::ForbiddenCharacter:
            return "FORM_3_WARNING_NAME";
        case ComputerNameProblemKind::NetworkName:
            return "FORM_3_WARNING_NAME_DNS";
    }
    return {};
}

}  // namespace halvora::admin
