#pragma once
// Reads a backup script into the job table. A job line is a sequence of
// fields (/S:, /D:, /A:, /SYNC, /L:, /FILES_SKIP:, /FILES_ONLY:); a value runs
// from its field name to the next " /" or the end of the line.
//
// Two rules keep hand-written scripts from losing data: a field name counts
// only at the start of the line or right after a blank (so a path holding
// "/sync" never turns a job into a deleting one), and a line whose /S: or /D:
// value is empty is skipped like a line without that field. Trailing blanks of
// values are removed, as the Windows file functions would ignore them in a
// path; switch values are trimmed the same way.
//
// A script holding a NUL byte is damaged (zero-filled blocks after a crash,
// a truncated copy): no line of it is trusted, and nothing runs.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/core/job.h"
#include "runtime/core/settings.h"

namespace halvora {

// Index 1 = Sunday ... 7 = Saturday; index 0 is unused.
using CycleFolderNames = std::array<std::string, 8>;

// The weekday folder names of section CYCLE.
CycleFolderNames ReadCycleFolders();

struct ScriptContext {
    std::string ComputerName;
    bool Cycle = false;
    CycleFolderNames CycleFolders;
    int Weekday = 1;  // 1 = Sunday ... 7 = Saturday, today
};

// The job of one script line, or nullopt when the line gives none. anyLog is
// updated as the settings flag AnyLog is: by every line that carries /L:.
std::optional<TJob> ParseJobLine(const std::string& line, const ScriptContext& context,
                                 bool& anyLog);

enum class ScriptLoadResult { Loaded, CannotOpen, NoUsableJob, Damaged };

// The jobs of a script's content; jobs is cleared first.
ScriptLoadResult ParseScript(std::string_view content, const ScriptContext& context,
                             std::vector<TJob>& jobs, TSettings& settings);

ScriptLoadResult LoadScriptFile(const std::string& path, const ScriptContext& context,
                                std::vector<TJob>& jobs, TSettings& settings);

}  // namespace halvora
