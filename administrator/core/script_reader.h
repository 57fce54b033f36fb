#pragma once
// The script editor's reader: takes a job line apart by position, in the
// order in which the editor writes it (see script_writer.h). Lines that do not
// begin with "/S" (in either case) are not jobs.

#include <optional>
#include <string>
#include <vector>

#include "administrator/core/script_job.h"

namespace halvora::admin {

// The job of one line, or nullopt when the line is not a job.
std::optional<ScriptJob> ReadJobLine(const std::string& line);

// The jobs of a whole file's bytes (lines ended by CR LF, LF or CR).
std::vector<ScriptJob> ReadScriptContent(const std::string& content);

struct OpenResult {
    bool Opened = false;
    bool Damaged = false;  // it holds NUL bytes: no text file
    std::string Reason;    // the system's words when the file cannot be read
    std::vector<ScriptJob> Jobs;
};

// Reads a script file; a UTF-8 byte order mark at its start is skipped.
OpenResult OpenScriptFile(const std::string& path);

}  // namespace halvora::admin
