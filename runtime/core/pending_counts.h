#pragma once
// Figures of runs that are not yet in the totals file, kept on this computer
// (never on the share that may be what failed): the user's state folder,
// "$XDG_STATE_HOME/halvora/" or else "~/.local/state/halvora/". A run writes
// its own figures here first, so that no step of the totals update, and no
// kill, can lose them; the run that holds the totals lock adds every pending
// figure of its totals file and then clears it.
//
// "pending-counts.txt" holds one line per run: its id, bytes, files and the
// totals file they belong to, separated by tabs, with CR LF. The file is
// replaced whole (a temporary file, then a rename) under a lock of this
// computer, so two runs here never lose each other's lines.

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace halvora {

struct PendingCount {
    std::string Id;  // "<owner>-<random>": unique among all workstations
    std::uint64_t Bytes = 0;
    std::uint64_t Files = 0;
    std::string TotalsFile;
};

class PendingCounts {
public:
    // The state folder of this user; empty when there is no home to find.
    static std::string DefaultFolder();

    explicit PendingCounts(std::string folder) : folder_(std::move(folder)) {}
    const std::string& Folder() const { return folder_; }
    std::string File() const;

    // A new id of this store: its owner's part, then a random part.
    std::string NewId();
    // The id part that marks every figure of this store (created once).
    std::string Owner();

    // Keeps one more figure; false with problem() when it cannot be kept.
    bool Add(const PendingCount& count);
    // The figures kept for one totals file, in the order they were kept;
    // false when the file is there and cannot be read.
    bool For(const std::string& totalsFile, std::vector<PendingCount>& counts);
    // Forgets the figures of these ids.
    bool Remove(const std::set<std::string>& ids);

    const std::string& Problem() const { return problem_; }

private:
    bool ReadAll(std::vector<PendingCount>& counts);
    bool WriteAll(const std::vector<PendingCount>& counts);

    std::string folder_;
    std::string owner_;
    std::string problem_;
};

}  // namespace halvora
