#include "administrator/core/main_window_texts.h"

namespace halvora::admin {

std::vector<std::string> MainWindowKeys() {
    return {"TITLE",    "BUTTON_1", "BUTTON_2",   "BUTTON_3",
            "BUTTON_4", "BUTTON_5", "BUTTON_1_A", "BUTTON_1_B"};
}

std::string ButtonHintKey(int button) { return "BUTTON_" + std::to_string(button); }

}  // namespace halvora::admin
