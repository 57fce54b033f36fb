// Button_2 of the main window: the logon launcher wizard.
#include "administrator/gui/main_form.h"
#include "administrator/gui/new_netlogon_form.h"

namespace halvora::admin {

// A fresh wizard for every use: it frees itself when it closes.
void TForm1::Button_2_Click() {
    auto* wizard = new TNewNetlogon_Form(platform_, this);
    wizard->StartNew();
}

}  // namespace halvora::admin
