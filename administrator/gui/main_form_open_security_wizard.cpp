// The security settings wizard, opened by Button_3.
#include "administrator/gui/main_form.h"
#include "administrator/gui/new_security_form.h"

namespace halvora::admin {

void TForm1::OpenSecurityWizard() {
    auto* wizard = new TNewSecurity_Form(platform_, this);  // frees itself when closed
    wizard->StartNew();
}

}  // namespace halvora::admin
