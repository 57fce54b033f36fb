// Button_3 of the main window: the security settings wizard.
#include "administrator/gui/main_form.h"
#include "administrator/gui/new_security_form.h"

namespace halvora::admin {

void TForm1::Button_3_Click() {
    auto* wizard = new TNewSecurity_Form(platform_, this);  // frees itself when closed
    wizard->StartNew();
}

}  // namespace halvora::admin
