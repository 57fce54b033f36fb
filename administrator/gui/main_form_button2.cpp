// Button_2 of the main window: the logon launcher wizard.
#include "main_form.h"

namespace halvora::admin {

// Replaced by: a fresh wizard window (it frees itself when it closes) and its
// StartNew, which shows it modally.
void TForm1::Button_2_Click() { WizardNotReady(); }

}  // namespace halvora::admin
