#include "administrator/core/job_overlaps.h"

namespace halvora::admin {

std::optional<DestinationConflict> OverlapOfNewJob(const std::vector<ScriptJob>& jobs,
                                                   const ScriptJob& added) {
    // "$COMPUTERNAME$" stays as written: the same placeholder below the same
    // folder is the same folder on every workstation.
    std::vector<TJob> run;
    run.reserve(jobs.size() + 1);
    for (const ScriptJob& job : jobs) {
        TJob line;
        line.Source = job.Source;
        line.Destination = job.Destination;
        line.SyncMode = job.Sync;
        run.push_back(line);
    }
    TJob line;
    line.Source = added.Source;
    line.Destination = added.Destination;
    line.SyncMode = added.Sync;
    run.push_back(line);
    const int number = static_cast<int>(run.size());
    for (const DestinationConflict& conflict : DestinationConflicts(run)) {
        if (conflict.SyncJob == number || conflict.OtherJob == number) return conflict;
    }
    return std::nullopt;
}

}  // namespace halvora::admin
