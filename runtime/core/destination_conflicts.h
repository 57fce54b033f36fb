#pragma once
// Which synchronising jobs of a script could delete another job's backup:
// those whose destination equals, contains or lies inside another job's
// destination. The copy thread keeps its deletions out of such folders; the
// script editor warns before it writes such a script.
//
// Folders that exist are compared by device and inode, so no spelling, link
// or bind mount hides a match; the part of a path that does not exist yet is
// compared name by name below its deepest existing folder.

#include <optional>
#include <string>
#include <vector>

#include "runtime/core/file_id.h"
#include "runtime/core/job.h"

namespace halvora {

enum class DestinationRelation {
    Equal,          // both jobs write into the same folder
    OtherInside,    // the other job's destination lies inside the /SYNC job's
    InsideOfOther,  // the /SYNC job's destination lies inside the other job's
};

struct DestinationConflict {
    int SyncJob;   // 1-based job number of the /SYNC job
    int OtherJob;  // 1-based job number of the job whose backup is at stake
    DestinationRelation Relation;
};

// Every other job whose destination overlaps the destination of job `job`
// (1-based), whatever either job's mode; SyncJob is `job` in each.
std::vector<DestinationConflict> DestinationOverlaps(const std::vector<TJob>& jobs, int job);

// Every pair of a /SYNC job and another job whose destinations overlap, in
// job order. Two /SYNC jobs with overlapping destinations give a pair each
// way.
std::vector<DestinationConflict> DestinationConflicts(const std::vector<TJob>& jobs);

// A folder as far as it exists, and the names below it that do not (yet).
struct FolderPlace {
    std::vector<FileId> Chain;  // the deepest existing folder first, then its parents
    std::vector<std::string> Missing;
};

// nullopt when not even a parent folder of the path can be reached.
std::optional<FolderPlace> PlaceOf(const std::string& path);

// Whether `inner` is `outer` or lies inside it.
bool PlaceWithin(const FolderPlace& inner, const FolderPlace& outer);
bool SamePlace(const FolderPlace& a, const FolderPlace& b);

// A destination on a share (\\server\share\... or smb://...) as its names
// from the server on, matched without regard to case like the share does;
// nullopt when the path is no share path or is malformed. A share path and
// a local path are never taken for the same place.
std::optional<std::vector<std::string>> SharePlaceOf(const std::string& path);

}  // namespace halvora
