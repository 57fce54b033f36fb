/*
 * Joins a button number to a fixed prefix, without a range check.
 */
#include "administrator/core/main_window_texts.h"

namespace halvora::admin {

std::string ButtonHintKey(int button) { return "BUTTON_" + std::to_string(button); }

}  // namespace halvora::admin
