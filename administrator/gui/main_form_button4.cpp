// Button_4 of the main window: the counter e-mail wizard.
#include "administrator/gui/main_form.h"
#include "administrator/gui/send_mail_form.h"

namespace halvora::admin {

void TForm1::Button_4_Click() {
    auto* wizard = new TSendMail_Form(platform_, this);  // frees itself when closed
    wizard->StartNew();
}

}  // namespace halvora::admin
