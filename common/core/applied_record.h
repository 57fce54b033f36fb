#pragma once
// Which pending figures the totals file already holds: "<totals>.applied",
// kept beside the totals file and written only under its lock. Without it a
// run killed after replacing the totals file, but before clearing its
// pending figures, would have them added a second time.
//
// Two files cannot be replaced in one step, so the record says which state
// of the totals file its last ids belong to: they count as added only while
// the totals file holds `After`. The record is written before the totals
// file; a kill between the two leaves a record whose last ids do not count,
// and a totals file without them, which is the truth.
//
//   after <megabytes> <files>
//   last <id>        (ids added by the last update)
//   base <id>        (ids added earlier, whose owners may not have cleared them)

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/core/totals.h"

namespace halvora {

struct AppliedRecord {
    Totals After;
    std::vector<std::string> Last;
    std::vector<std::string> Base;

    // The ids the totals file holds, given what it holds now.
    std::set<std::string> AddedTo(const Totals& current) const;
};

std::string AppliedRecordPathFor(const std::string& totalsFile);

// An empty record when there is none; nullopt with errno when it is there
// and cannot be read.
std::optional<AppliedRecord> ReadAppliedRecord(const std::string& path);
AppliedRecord ParseAppliedRecord(const std::string& content);
std::string FormatAppliedRecord(const AppliedRecord& record);

// The record after an update: the ids still known to be added (its base,
// and its last ones while `current` is what they were added to), less those
// of `owner` that its store no longer keeps (they can never come again),
// the newest `limit` of them; then the ids just added, as the last ones.
AppliedRecord NextAppliedRecord(const AppliedRecord& old, const Totals& current,
                                const std::string& owner, const std::set<std::string>& stillKept,
                                const std::vector<std::string>& justAdded, const Totals& after,
                                size_t limit);

// Before the totals file is changed by anything but an update (moved aside
// for the counter mail, or given counts back when the mail did not go out),
// under the totals lock: every id the record shows as added for `current`
// stays known as added, and `next` becomes the state the record belongs to.
// True when there is no record or it was rewritten in one step.
bool SettleAppliedRecord(const std::string& totalsFile, const Totals& current, const Totals& next);

}  // namespace halvora
