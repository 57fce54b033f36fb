#pragma once
// The servers of shares that stopped answering during a run, as every client
// of a share in the run knows them: a server found not answering is asked
// nothing more by any of them (no request, no reconnection, no goodbye),
// since each of those would wait out its own time-out before failing too.
//
// The clients alive at one time share one record: a run's copy clients, the
// clients that write side by side, and those of its log, totals and flags.
// The record ends with the last of them, so the next run asks again.

#include <memory>
#include <mutex>
#include <set>
#include <string>

namespace halvora {

class ShareOutages {
public:
    // The record of the clients alive now; a new, empty one when none is.
    static std::shared_ptr<ShareOutages> Current();

    // Names are matched without regard to case, as the network does. True
    // when the server was not known as lost before.
    bool MarkLost(const std::string& server);
    bool IsLost(const std::string& server) const;

private:
    mutable std::mutex mutex_;
    std::set<std::string> lost_;
};

}  // namespace halvora
