#pragma once
// What the Administrator's main window reads from the language file, and the
// hint each of its five buttons gives in the status bar.

#include <string>
#include <vector>

namespace halvora::admin {

// The keys of section ADMINISTRATOR that the main window reads.
std::vector<std::string> MainWindowKeys();

// "BUTTON_1" ... "BUTTON_5" for buttons 1 to 5.
std::string ButtonHintKey(int button);

}  // namespace halvora::admin
