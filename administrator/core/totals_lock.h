#pragma once
// The lock that guards the totals file against two writers at once. The
// runtime takes it around every update of the file; the Administrator takes
// the same one before it moves the file aside after mailing it, so a backup
// that finishes at that moment waits and then starts a new file instead of
// writing its count into the copy being set aside (or losing it).

#include <memory>
#include <string>

namespace halvora::admin {

class TotalsLock {
public:
    virtual ~TotalsLock() = default;
    // Takes the lock that guards totalsFile, waiting a bounded time; false
    // (with Problem() saying why) when it could not be had.
    virtual bool Acquire(const std::string& totalsFile) = 0;
    // Gives the lock back; safe to call when it is not held.
    virtual void Release() = 0;
    virtual std::string Problem() const = 0;
};

// The lock exactly as the runtime takes it for the totals file.
std::unique_ptr<TotalsLock> MakeRuntimeTotalsLock(const std::string& computerName);

}  // namespace halvora::admin
