// Button_3 of the main window: the security settings wizard.
#include "main_form.h"

namespace halvora::admin {

// Replaced by: a fresh wizard window (it frees itself when it closes) and its
// StartNew, which shows it modally.
void TForm1::Button_3_Click() { WizardNotReady(); }

}  // namespace halvora::admin
