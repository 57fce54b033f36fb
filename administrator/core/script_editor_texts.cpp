/*
 * Loads the script editor's texts and turns a job into the strings of its row. CellsOf takes most
 * texts from the EditorTexts it is given, but looks up the mark for an unset CopyAlways at each
 * call.
 */
#include "administrator/core/script_editor_texts.h"

#include "administrator/core/admin_texts.h"

namespace halvora::admin {

EditorTexts LoadEditorTexts() {
    // The braces fill EditorTexts by position, so this order must follow its members; two swapped
    // strings would still compile.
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
            // Note and list are joined without a separator, so a blank between them has to be part
            // of one of the two.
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
