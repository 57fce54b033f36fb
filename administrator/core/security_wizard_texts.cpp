/*
 * Maps each kind of refusal to the key of the text that explains it, never to the text itself. The
 * functions are independent and hold no state. The switches have no default label, so a compiler
 * that warns about unhandled enumerators can point out a kind added later without a key.
 */
#include "administrator/core/security_wizard_texts.h"

namespace halvora::admin {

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
    // Reached for None, so a script that can carry rules of its own yields an empty key.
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
        case BlockProblemKind::LoginNotPath:
            return "FORM_3_WARNING_CREDENTIALS";
    }
    // A value outside the listed kinds ends here with an empty key.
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
