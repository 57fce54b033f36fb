#pragma once
// What the script editor checks before it adds a job. Nothing is checked
// against the disk: the folders are often those of other computers.
//
// Refused: a value that the runtime would read back as a different one. A
// value ends at the next blank followed by a slash (" /"), so
// "/home/ann/My Docs /old" would become "/home/ann/My Docs"; and the runtime
// drops blanks at the end of a path, so "/srv/data " would become "/srv/data".
//
// Asked: jobs the runtime skips or guards, which the administrator should
// know about before adding them: an empty source or destination, and folders
// that lie one inside the other (or are the same).

#include <string>

#include "administrator/core/script_job.h"

namespace halvora::admin {

enum class JobField { None, Source, Destination, LogFile, Extensions };

enum class JobQuestion { None, EmptyFolder, Overlapping };

struct JobCheck {
    JobField RefusedField = JobField::None;  // the first field that cannot be written
    JobQuestion Question = JobQuestion::None;
};

JobCheck CheckJob(const ScriptJob& job);

// True when the value holds " /", a line break or NUL, or, for a path, ends
// with a blank or tab.
bool CannotBeWritten(const std::string& value, bool isPath);

// True when one folder is the other or lies inside it, by their names
// ("/srv/a" and "/srv/a/b/", not "/srv/a" and "/srv/ab").
bool FoldersOverlap(const std::string& first, const std::string& second);

}  // namespace halvora::admin
