/*
 * Checks which pairs of jobs are reported when one job is added to a list and a /SYNC destination
 * is the same as, above or below another job's destination. Each case hands the list and the added
 * job to OverlapOfNewJob and compares the pair of job numbers it returns. Pairs without a /SYNC
 * job, and pairs that do not involve the added job, must come back empty.
 */
#include "administrator/core/job_overlaps.h"

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace halvora::admin {
namespace {

ScriptJob Job(const std::string& source, const std::string& destination, bool sync) {
    ScriptJob job;
    job.Source = source;
    job.Destination = destination;
    job.Sync = sync;
    return job;
}

TEST(OverlapOfNewJob, ASynchronisingJobNextToAnotherJobsBackupIsFound) {
    halvora::test::TempDir dir;
    // Makes backup/PC07 real, while backup/new is left out, so the cases cover folders that exist
    // and folders that do not.
    halvora::test::WriteFile(dir / "backup/PC07/keep.txt", "x");
    const std::string backup = dir / "backup";
    struct Case {
        const char* name;
        std::vector<ScriptJob> list;
        ScriptJob added;
        // Jobs count from 1 and the added job comes after the list: with one job listed it is
        // number 2. The /SYNC job stands first whichever of the two was added, hence {2, 1} in one
        // case and {1, 2} in another.
        std::optional<std::pair<int, int>> found;  // sync job, other job
    };
    const std::vector<Case> cases = {
        {"only the source changed, made /SYNC",
         {Job(dir / "docs", backup, false)},
         Job(dir / "mail", backup, true),
         std::pair{2, 1}},
        {"a backup job into the folder of a /SYNC job",
         {Job(dir / "docs", backup, true)},
         Job(dir / "mail", backup, false),
         std::pair{1, 2}},
        {"/SYNC over a folder holding another backup",
         {Job(dir / "docs", backup + "/PC07", false)},
         Job(dir / "mail", backup, true),
         std::pair{2, 1}},
        {"/SYNC inside another backup, not yet made",
         {Job(dir / "docs", backup, false)},
         Job(dir / "mail", backup + "/new/$COMPUTERNAME$", true),
         std::pair{2, 1}},
        {"the same placeholder twice",
         {Job(dir / "docs", backup + "/$COMPUTERNAME$", false)},
         Job(dir / "mail", backup + "/$COMPUTERNAME$", true),
         std::pair{2, 1}},
        {"side by side",
         {Job(dir / "docs", backup + "/docs", false)},
         Job(dir / "mail", backup + "/mail", true),
         std::nullopt},
        {"two backup jobs into one folder",
         {Job(dir / "docs", backup, false)},
         Job(dir / "mail", backup, false),
         std::nullopt},
        {"an overlap of the list alone is not the new job's",
         {Job(dir / "docs", backup, false), Job(dir / "mail", backup, true)},
         Job(dir / "photos", dir / "elsewhere", false),
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<DestinationConflict> found = OverlapOfNewJob(c.list, c.added);
        // Stops here on a mismatch, because the lines below read both optionals.
        ASSERT_EQ(found.has_value(), c.found.has_value());
        if (!found) continue;
        EXPECT_EQ(found->SyncJob, c.found->first);
        EXPECT_EQ(found->OtherJob, c.found->second);
    }
}

}  // namespace
}  // namespace halvora::admin
