/*
 * Keeps a text record of which ids are already counted in a totals file, tying the ids of the last
 * update to the totals it produced. NextAppliedRecord and SettleAppliedRecord derive a new record
 * from the old one, and FormatAppliedRecord and ParseAppliedRecord turn it into lines and back.
 * Wherever ids are gathered, Base counts regardless, while Last counts only if the current totals
 * equal After.
 */
#include "common/core/applied_record.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <deque>

#include "common/core/ascii.h"
#include "common/core/temporary_name.h"
#include "common/core/text_file.h"
#include "common/core/write_all.h"

namespace halvora {

std::set<std::string> AppliedRecord::AddedTo(const Totals& current) const {
    std::set<std::string> added(Base.begin(), Base.end());
    // With After at 100 megabytes and 5 files, Base {a} and Last {b}, current totals of 100 and 5
    // give {a, b}, and totals of 90 and 4 give {a}.
    if (current == After) added.insert(Last.begin(), Last.end());
    return added;
}

std::string AppliedRecordPathFor(const std::string& totalsFile) { return totalsFile + ".applied"; }

std::optional<AppliedRecord> ReadAppliedRecord(const std::string& path) {
    std::optional<std::string> content = ReadWholeFile(path);
    if (!content) {
        // Only a missing file may pass as an empty record. Any other failure must reach the
        // caller, or ids already counted would look new. The test needs errno as ReadWholeFile
        // left it.
        if (errno == ENOENT) return AppliedRecord{};
        return std::nullopt;
    }
    return ParseAppliedRecord(*content);
}

AppliedRecord ParseAppliedRecord(const std::string& content) {
    AppliedRecord record;
    for (const std::string& line : SplitLines(content)) {
        size_t blank = line.find(' ');
        // Lines without a blank or with an unknown first word are skipped without an error. Only
        // the first blank splits, so an id may hold blanks itself.
        if (blank == std::string::npos) continue;
        std::string kind = line.substr(0, blank);
        std::string rest = line.substr(blank + 1);
        if (kind == "after") {
            size_t second = rest.find(' ');
            if (second == std::string::npos) continue;
            record.After.Megabytes = TotalsLineValue(rest.substr(0, second));
            record.After.Files = TotalsLineValue(rest.substr(second + 1));
        } else if (kind == "last" && !rest.empty()) {
            record.Last.push_back(rest);
        } else if (kind == "base" && !rest.empty()) {
            record.Base.push_back(rest);
        }
    }
    return record;
}

std::string FormatAppliedRecord(const AppliedRecord& record) {
    std::string text = "after " + std::to_string(record.After.Megabytes) + " " +
                       std::to_string(record.After.Files) + "\r\n";
    for (const std::string& id : record.Last) text += "last " + id + "\r\n";
    for (const std::string& id : record.Base) text += "base " + id + "\r\n";
    return text;
}

AppliedRecord NextAppliedRecord(const AppliedRecord& old, const Totals& current,
                                const std::string& owner, const std::set<std::string>& stillKept,
                                const std::vector<std::string>& justAdded, const Totals& after,
                                size_t limit) {
    // Oldest ids go first, since the limit drops from the front: with a limit of 2, the order a,
    // b, c leaves b and c.
    std::vector<std::string> order = old.Base;
    if (current == old.After) order.insert(order.end(), old.Last.begin(), old.Last.end());
    const std::string ownPrefix = owner + "-";
    std::deque<std::string> base;
    std::set<std::string> seen;
    for (const std::string& id : order) {
        // The dash in the prefix keeps owner pc1 from claiming pc12-7. With an empty owner no id
        // is dropped as no longer kept.
        bool ours = !owner.empty() && id.starts_with(ownPrefix);
        // Our own store no longer has it: no run can ever bring it again.
        if (ours && !stillKept.count(id)) continue;
        if (!seen.insert(id).second) continue;
        base.push_back(id);
    }
    while (base.size() > limit) base.pop_front();
    AppliedRecord next;
    next.After = after;
    // The limit covers Base alone; the ids just added are taken whole.
    next.Last = justAdded;
    next.Base.assign(base.begin(), base.end());
    return next;
}

bool SettleAppliedRecord(const std::string& totalsFile, const Totals& current, const Totals& next) {
    const std::string path = AppliedRecordPathFor(totalsFile);
    if (::access(path.c_str(), F_OK) != 0 && errno == ENOENT) return true;
    std::optional<AppliedRecord> record = ReadAppliedRecord(path);
    if (!record) return false;
    // Last stays empty: its ids either move to Base or, if the totals do not match, are left out.
    // Base is not cut to a limit here.
    AppliedRecord settled;
    settled.After = next;
    settled.Base = record->Base;
    if (current == record->After) {
        settled.Base.insert(settled.Base.end(), record->Last.begin(), record->Last.end());
    }
    std::string temporary;
    int fd = CreateTemporaryBeside(path, 0666, temporary);
    if (fd < 0) return false;
    // The content must be on disk before the rename, or a crash could leave the record's name on
    // an incomplete file. A failed close counts as a failed write, and on failure the old record
    // stays in place.
    bool ok = WriteAll(fd, FormatAppliedRecord(settled)) && ::fsync(fd) == 0;
    if (::close(fd) != 0) ok = false;
    if (ok && ::rename(temporary.c_str(), path.c_str()) == 0) return true;
    ::unlink(temporary.c_str());
    return false;
}

}  // namespace halvora
