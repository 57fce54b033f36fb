#pragma once
// After the counter file has been mailed, its counts must not be counted
// again in the next mail, yet they must not be destroyed either: the file is
// renamed to a dated copy beside it ("total.txt.sent-2026-12-16"), under the
// totals lock, and the runtime starts a new file on its next update.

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

}  // namespace halvora::admin
