// Button_1 of the main window and its menu: the script editor.
#include "main_form.h"

namespace halvora::admin {

void TForm1::Button_1_Click(QObject* sender) {
    // Button_1 itself only drops its menu; the entries act.
    if (sender != Button_1_Popup_A && sender != Button_1_Popup_B) return;
    WizardNotReady();
}

}  // namespace halvora::admin
