/*
 * Keeps one mutex-guarded set of upper-cased server names, shared by all who hold it at the same
 * time.
 */
#include "runtime/core/share_outages.h"

#include "common/core/ascii.h"

namespace halvora {

std::shared_ptr<ShareOutages> ShareOutages::Current() {
    static std::mutex mutex;
    static std::weak_ptr<ShareOutages> current;
    // Held across both the look and the creation, so two first callers cannot each make a record.
    std::lock_guard lock(mutex);
    std::shared_ptr<ShareOutages> outages = current.lock();
    if (!outages) {
        outages = std::make_shared<ShareOutages>();
        current = outages;
    }
    return outages;
}

bool ShareOutages::MarkLost(const std::string& server) {
    std::lock_guard lock(mutex_);
    // Of several threads marking "srv" or "SRV", only the first gets true.
    return lost_.insert(UpperCase(server)).second;
}

bool ShareOutages::IsLost(const std::string& server) const {
    std::lock_guard lock(mutex_);
    return lost_.count(UpperCase(server)) != 0;
}

}  // namespace halvora
