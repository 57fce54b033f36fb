// The counter e-mail wizard, opened by Button_4.
#include "administrator/gui/main_form.h"
#include "administrator/gui/send_mail_form.h"

namespace halvora::admin {

void TForm1::OpenCounterMailWizard() {
    auto* wizard = new TSendMail_Form(platform_, this);  // frees itself when closed
    wizard->StartNew();
}

}  // namespace halvora::admin
