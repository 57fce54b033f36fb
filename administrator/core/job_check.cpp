/*
 * Checks a script job by its text alone. CheckJob stops at the first field that CannotBeWritten
 * refuses; only a job without one goes on to the questions, where an empty folder takes precedence
 * over an overlap. FoldersOverlap compares normalised paths part by part, so links on the disk
 * play no role.
 */
#include "administrator/core/job_check.h"

#include <filesystem>

#include "common/core/ascii.h"

namespace halvora::admin {

bool CannotBeWritten(const std::string& value, bool isPath) {
    if (value.find(" /") != std::string::npos) return true;
    // A line break or NUL would end the job's line, or the whole script.
    if (value.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) return true;
    return isPath && !value.empty() && (value.back() == ' ' || value.back() == '\t');
}

namespace {
std::filesystem::path Normal(const std::string& folder) {
    // Resolves "." and ".." by text: "/srv/x/../a/" becomes "/srv/a/", which then loses its last
    // slash. The root "/" has no relative part and stays.
    std::filesystem::path path = std::filesystem::path(folder).lexically_normal();
    // "/srv/a/" and "/srv/a" are one folder.
    if (!path.has_filename() && path.has_relative_path()) path = path.parent_path();
    return path;
}

// True when the parts of outer begin inner, equal paths included. Whole parts are compared, so
// "/srv/ab" is not inside "/srv/a".
bool Inside(const std::filesystem::path& inner, const std::filesystem::path& outer) {
    auto o = outer.begin();
    auto i = inner.begin();
    for (; o != outer.end(); ++o, ++i) {
        if (i == inner.end() || *i != *o) return false;
    }
    return true;
}
}  // namespace

bool FoldersOverlap(const std::string& first, const std::string& second) {
    // An empty path has no parts, so Inside would find every folder inside it.
    if (Trim(first).empty() || Trim(second).empty()) return false;
    std::filesystem::path a = Normal(first);
    std::filesystem::path b = Normal(second);
    return Inside(a, b) || Inside(b, a);
}

JobCheck CheckJob(const ScriptJob& job) {
    JobCheck check;
    if (CannotBeWritten(job.Source, true)) {
        check.RefusedField = JobField::Source;
    } else if (CannotBeWritten(job.Destination, true)) {
        check.RefusedField = JobField::Destination;
    } else if (CannotBeWritten(job.LogFile, true)) {
        check.RefusedField = JobField::LogFile;
    } else if (job.Filter != FilterChoice::AllFiles && CannotBeWritten(job.Extensions, false)) {
        // With all files chosen the extensions are not checked, so text left in that field does
        // not refuse the job.
        check.RefusedField = JobField::Extensions;
    }
    if (check.RefusedField != JobField::None) return check;

    if (Trim(job.Source).empty() || Trim(job.Destination).empty()) {
        check.Question = JobQuestion::EmptyFolder;
    } else if (FoldersOverlap(job.Source, job.Destination)) {
        check.Question = JobQuestion::Overlapping;
    }
    return check;
}

}  // namespace halvora::admin
