// The logon launcher wizard, opened by Button_2.
#include "administrator/gui/main_form.h"
#include "administrator/gui/new_netlogon_form.h"

namespace halvora::admin {

void TForm1::OpenLauncherWizard() {
    auto* wizard = new TNewNetlogon_Form(platform_, this);  // frees itself when closed
    wizard->StartNew();
}

}  // namespace halvora::admin
