#pragma once
// The counter mail sends exactly what it sets aside: under the totals lock
// the file is first renamed to a dated copy beside it
// ("total.txt.sent-2026-12-16"), and that copy is what is mailed; the
// runtime starts a new file on its next update. When the mail does not go
// out, the copy's counts are put back.

#include <ctime>
#include <string>

#include "administrator/core/totals_lock.h"

namespace halvora::admin {

enum class AsideOutcome {
    Moved,       // the file now lies under the dated name
    NoFile,      // nothing (or no regular file) at the path: nothing was done
    LockNotHad,  // another writer kept the lock: the file was left in place
    Failed,      // the rename was refused: the file was left in place
};

struct AsideResult {
    AsideOutcome Outcome = AsideOutcome::Failed;
    std::string DatedCopy;  // the new name, when moved
    std::string Problem;    // why not, otherwise
};

// Renames counterFile to DatedCopyPath(counterFile, now) while holding the
// totals lock. An earlier dated copy is never replaced.
AsideResult MoveCounterFileAside(const std::string& counterFile, std::time_t now, TotalsLock& lock);

enum class PutBackOutcome {
    PutBack,     // the counts are in the counter file again, the copy is gone
    LockNotHad,  // nothing was changed: the counts stay in the copy
    Failed,      // nothing was changed: the counts stay in the copy
};

struct PutBackResult {
    PutBackOutcome Outcome = PutBackOutcome::Failed;
    std::string Problem;
};

// A copy set aside for a mail that did not go out: under the totals lock its
// counts are added to the counter file (which backups may have started
// anew meanwhile), then the copy is removed, so no count is lost and none is
// sent twice.
PutBackResult PutCountsBack(const std::string& counterFile, const std::string& asideCopy,
                            TotalsLock& lock);

}  // namespace halvora::admin
