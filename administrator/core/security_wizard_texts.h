#pragma once
// The keys of the security settings wizard's refusals.

#include <string>

#include "administrator/core/computer_name_rule.h"
#include "administrator/core/script_security.h"
#include "administrator/core/settings_block.h"

namespace halvora::admin {

// The key of the reason why a script cannot carry rules of its own.
std::string ScriptProblemKey(ScriptNameProblem problem);

// The key of the message that refuses a block its readers would misread;
// its text holds %1 (the key) and %2 (the value's length, or the entry that
// names no computer).
std::string BlockProblemKey(BlockProblemKind kind);

// The key of the message that refuses a typed computer name; its text holds
// %1 (the name) and %2 (the character, or the computer name to use instead).
std::string ComputerNameProblemKey(ComputerNameProblemKind kind);

}  // namespace halvora::admin
