// Button_4 of the main window: the counter e-mail wizard.
#include "main_form.h"

namespace halvora::admin {

// Replaced by: a fresh wizard window (it frees itself when it closes) and its
// StartNew, which shows it modally.
void TForm1::Button_4_Click() { WizardNotReady(); }

}  // namespace halvora::admin
