#pragma once
// The hint each of the Administrator's five buttons gives in the status bar.

#include <string>

namespace halvora::admin {

// "BUTTON_1" ... "BUTTON_5" for buttons 1 to 5.
std::string ButtonHintKey(int button);

}  // namespace halvora::admin
