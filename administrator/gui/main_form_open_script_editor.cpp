// The script editor, opened from Button_1's menu.
#include "administrator/gui/main_form.h"
#include "administrator/gui/new_script_form.h"

namespace halvora::admin {

void TForm1::OpenScriptEditor(ScriptToEdit script) {
    auto* editor = new TNewScript_Form(platform_, this);  // frees itself on closing
    if (script == ScriptToEdit::New) {
        editor->StartNew();
    } else {
        editor->StartOpen();
    }
}

}  // namespace halvora::admin
