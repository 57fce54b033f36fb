// Button_1 of the main window and its menu: the script editor.
#include "administrator/gui/main_form.h"
#include "administrator/gui/new_script_form.h"

namespace halvora::admin {

void TForm1::Button_1_Click(QObject* sender) {
    // Button_1 itself only drops its menu; the entries act.
    if (sender != Button_1_Popup_A && sender != Button_1_Popup_B) return;
    auto* editor = new TNewScript_Form(platform_, this);  // frees itself on closing
    if (sender == Button_1_Popup_A) {
        editor->StartNew();
    } else {
        editor->StartOpen();
    }
}

}  // namespace halvora::admin
