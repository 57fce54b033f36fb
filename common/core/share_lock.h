#pragma once
// A lock that every workstation on a network share sees: a lock file created
// exclusively (O_CREAT | O_EXCL) beside the file it guards, named
// "<file>.lock", holding the holder's computer name, process id and the time
// it was taken (one per line, then a random token that tells two holders
// apart). flock() and fcntl() locks hold only within one machine on SMB and
// FUSE mounts, so they cannot serve here.
//
// A lock older than a bound, or held by a process of this computer that no
// longer exists, is stale and is broken (reported through Report). Waiting is
// bounded and ends early when the stop flag is set, so a termination signal
// is never kept waiting by another workstation's crash.
//
// Used by the runtime for the totals file and by the Administrator before it
// moves the totals file aside to mail it: both take the same lock.

#include <atomic>
#include <chrono>
#include <functional>
#include <string>

namespace halvora {

struct ShareLockOptions {
    // This computer's name, written into the lock and compared with a
    // holder's to tell whether its process id can be checked here.
    std::string ComputerName;
    std::chrono::milliseconds Wait{30000};
    std::chrono::seconds StaleAfter{120};
    // Longest pause between two tries; the first tries come quicker.
    std::chrono::milliseconds RetryEvery{100};
    // Set (for example by a signal handler) to give up waiting at once.
    const std::atomic<bool>* Stop = nullptr;
    // One line each time the wait starts and when a stale lock is broken.
    std::function<void(const std::string&)> Report;
};

enum class ShareLockResult {
    Acquired,
    TimedOut,  // another holder kept it for the whole wait
    Stopped,   // the stop flag was set while waiting
    Failed,    // the lock file cannot be created (no folder, no right, ...)
};

class ShareLock {
public:
    // The lock file that guards a file.
    static std::string LockPathFor(const std::string& guardedFile) { return guardedFile + ".lock"; }

    ShareLock() = default;
    ~ShareLock() { Release(); }
    ShareLock(const ShareLock&) = delete;
    ShareLock& operator=(const ShareLock&) = delete;

    // Takes the lock file lockPath, waiting at most options.Wait.
    ShareLockResult Acquire(const std::string& lockPath, const ShareLockOptions& options);
    // Removes the lock file, unless another process has broken it as stale
    // meanwhile and taken it (its lock is left alone). Safe to call twice.
    void Release();
    bool Held() const { return held_; }
    // Why the last Acquire did not succeed: who holds the lock and since when,
    // or the system's error.
    const std::string& Problem() const { return problem_; }

private:
    enum class Breakable { No, Stale, HolderGone };

    bool TryCreate(const ShareLockOptions& options);
    Breakable Judge(const std::string& content, long long ageSeconds,
                    const ShareLockOptions& options) const;
    bool BreakLock(const std::string& content, unsigned long long inode);

    std::string path_;
    std::string content_;
    std::string problem_;
    bool held_ = false;
};

}  // namespace halvora
