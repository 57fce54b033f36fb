#pragma once
// Writes backup scripts in the one form that both the runtime and the
// script editor read:
//   "/S:" source " /D:" destination " /A:" TRUE|FALSE [" /SYNC"] " /L:" log
//   " " ["/FILES_SKIP:" list | "/FILES_ONLY:" list]
// one job per line, CR LF after every line.

#include <string>
#include <vector>

#include "administrator/core/script_job.h"

namespace halvora::admin {

// The line of one job, without its line end.
std::string JobLine(const ScriptJob& job);

// The whole file: every job's line followed by CR LF.
std::string ScriptContent(const std::vector<ScriptJob>& jobs);

struct SaveResult {
    bool Saved = false;
    std::string Reason;  // the system's words for what failed
};

// Writes the script to a temp file beside the target and renames it over the
// target once it is complete and on disk, so a failed save never leaves half a
// script, nor destroys the script that was there. A link at the target is
// followed: the file it names is replaced.
SaveResult SaveScriptFile(const std::string& path, const std::vector<ScriptJob>& jobs);

}  // namespace halvora::admin
