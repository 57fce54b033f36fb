#include "administrator/core/script_editor_texts.h"

#include "administrator/core/admin_texts.h"

namespace halvora::admin {

std::vector<std::string> ScriptEditorKeys() {
    std::vector<std::string> keys = {
        "FORM_1_TITLE", "FORM_1_BROWSELOG", "FORM_1_CHECK", "FORM_1_UNCHECK", "FORM_1_CHECKBOX_1",
        "FORM_1_EXT_ALLnote", "FORM_1_EXT_BACKUP", "FORM_1_EXT_BACKUPnote", "FORM_1_EXT_EXCEPT",
        "FORM_1_EXT_EXCEPTnote", "FORM_1_LOADDIALOG", "FORM_1_POPUPBACKUP", "FORM_1_POPUPSYNC",
        "FORM_1_SAVED", "FORM_1_SAVEDIALOG",
        // Beyond the original texts: the jobs refused or questioned, and the
        // failures of saving and opening that are reported.
        "FORM_1_REFUSED", "FORM_1_ASK_EMPTY", "FORM_1_ASK_OVERLAP", "FORM_1_SAVE_FAILED",
        "FORM_1_OPEN_FAILED", "FORM_1_DAMAGED", "FORM_1_BROWSEFOLDER",
        // The two folder buttons, told apart by their field.
        "FORM_1_BROWSE_SOURCE", "FORM_1_BROWSE_DESTINATION",
        // The jobs that could delete each other's backups, and the job kinds.
        "FORM_1_ASK_SYNC_OVERLAP", "FORM_1_JOB_NAMED", "FORM_1_KIND_BACKUP", "FORM_1_KIND_SYNC"};
    for (int i = 1; i <= 6; ++i) keys.push_back("FORM_1_BUTTON_" + std::to_string(i));
    for (int i = 1; i <= 7; ++i) keys.push_back("FORM_1_LABEL_" + std::to_string(i));
    for (int i = 1; i <= 6; ++i) keys.push_back("FORM_1_LISTVIEW_" + std::to_string(i));
    for (int i = 1; i <= 3; ++i) keys.push_back("FORM_1_RADIOBUTTON_" + std::to_string(i));
    return keys;
}

EditorTexts LoadEditorTexts() {
    return {AdminText("FORM_1_CHECK"), AdminText("FORM_1_EXT_ALLnote"),
            AdminText("FORM_1_EXT_EXCEPTnote"), AdminText("FORM_1_EXT_BACKUPnote")};
}

JobCells CellsOf(const ScriptJob& job, const EditorTexts& texts) {
    JobCells cells;
    cells.Source = job.Source;
    cells.Destination = job.Destination;
    cells.CopyAlways = job.CopyAlways ? texts.Check : AdminText("FORM_1_UNCHECK");
    cells.LogFile = job.LogFile;
    switch (job.Filter) {
        case FilterChoice::AllFiles:
            cells.Filter = texts.AllNote;
            break;
        case FilterChoice::SkipListed:
            cells.Filter = texts.ExceptNote + job.Extensions;
            break;
        case FilterChoice::OnlyListed:
            cells.Filter = texts.BackupNote + job.Extensions;
            break;
    }
    return cells;
}

std::string DefaultExtensions(FilterChoice choice) {
    switch (choice) {
        case FilterChoice::SkipListed:
            return AdminText("FORM_1_EXT_EXCEPT");
        case FilterChoice::OnlyListed:
            return AdminText("FORM_1_EXT_BACKUP");
        case FilterChoice::AllFiles:
            break;
    }
    return {};
}

}  // namespace halvora::admin
