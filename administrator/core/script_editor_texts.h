#pragma once
// The script editor's texts: the four it holds for its whole life, and the
// cells of the job list made from them.

#include <string>
#include <vector>

#include "administrator/core/script_job.h"

namespace halvora::admin {

// The texts loaded when the editor starts, kept unchanged while it lives.
struct EditorTexts {
    std::string Check;       // FORM_1_CHECK: the job copies every file
    std::string AllNote;     // FORM_1_EXT_ALLnote
    std::string ExceptNote;  // FORM_1_EXT_EXCEPTnote, followed by the list
    std::string BackupNote;  // FORM_1_EXT_BACKUPnote, followed by the list
};

EditorTexts LoadEditorTexts();

// The five cells of a job's row: source, destination, copy-every-file,
// log, filter.
struct JobCells {
    std::string Source;
    std::string Destination;
    std::string CopyAlways;
    std::string LogFile;
    std::string Filter;
};

JobCells CellsOf(const ScriptJob& job, const EditorTexts& texts);

// The default extension list of a filter choice (empty for all files).
std::string DefaultExtensions(FilterChoice choice);

// The computer-name placeholder appended to the destination on this system.
inline constexpr const char* kComputerNamePlaceholder = "$COMPUTERNAME$/";

}  // namespace halvora::admin
