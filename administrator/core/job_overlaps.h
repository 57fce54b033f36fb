#pragma once
// The script editor's check of a job before it joins the list: would a
// synchronising job delete another job's backup? The rule is the copy
// engine's own (DestinationConflicts), so the editor warns about exactly
// what the runtime would refuse to synchronise.

#include <optional>
#include <vector>

#include "administrator/core/script_job.h"
#include "runtime/core/destination_conflicts.h"

namespace halvora::admin {

// The first overlap between the job about to be added (job number
// jobs.size() + 1) and a job of the list; nullopt when there is none.
std::optional<DestinationConflict> OverlapOfNewJob(const std::vector<ScriptJob>& jobs,
                                                   const ScriptJob& added);

}  // namespace halvora::admin
