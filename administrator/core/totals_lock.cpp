#include "administrator/core/totals_lock.h"

#include "common/core/share_lock.h"

namespace halvora::admin {

namespace {

// The runtime guards the totals file with the lock "<file>.lock" that
// every workstation of a share sees (the file itself is replaced by a rename,
// so a lock on it would not stop the next reader). This takes that very lock,
// with the runtime's bounded wait.
class RuntimeTotalsLock : public TotalsLock {
public:
    explicit RuntimeTotalsLock(const std::string& computerName) {
        options_.ComputerName = computerName;
    }

    bool Acquire(const std::string& totalsFile) override {
        Release();
        ShareLockResult result = lock_.Acquire(ShareLock::LockPathFor(totalsFile), options_);
        return result == ShareLockResult::Acquired;
    }

    void Release() override { lock_.Release(); }

    std::string Problem() const override { return lock_.Problem(); }

private:
    ShareLockOptions options_;
    ShareLock lock_;
};

}  // namespace

std::unique_ptr<TotalsLock> MakeRuntimeTotalsLock(const std::string& computerName) {
    return std::make_unique<RuntimeTotalsLock>(computerName);
}

}  // namespace halvora::admin
