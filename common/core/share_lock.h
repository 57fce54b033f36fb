#pragma once
// A lock that every workstation on a network share sees: a folder created
// beside the file it guards, named "<file>.lock", holding one file "holder"
// with the holder's computer name, process id and the time it was taken (one
// per line, then a random token that tells two holders apart). flock() and
// fcntl() locks hold only within one machine on SMB and FUSE mounts, and an
// exclusive create (O_EXCL) through a FUSE SMB client is a look-up followed by
// a create, which two clients can both pass; creating a folder is decided by
// the server in one step.
//
// A lock older than a bound, or held by a process of this computer that no
// longer exists, is stale and is broken (reported through Report). Its age
// is told by the share's clock alone: the lock's modification time against
// the time the server gives a file this process has just written beside it.
// Workstation clocks are often wrong (a dead clock battery, a dual-boot PC),
// and a holder's own idea of the time would let a wrong one break a live
// lock or keep a dead one. The holder file is read with a bound and only
// when it is a regular file; anything else is a damaged lock that its age
// alone breaks. Waiting is
// bounded and ends early when the stop flag is set, so a termination signal
// is never kept waiting by another workstation's crash. A lock file (not a
// folder) of the same name, left by an older version, is judged and broken
// the same way.
//
// SMB clients answer late: close() may return before the server has closed
// the handle, a removal may be refused (EBUSY) and still happen a moment
// later, and a create may meet a lock being removed (EIO, EACCES). So a
// refused create means "busy, wait"; a release moves the lock to a name of
// its own in one step and removes it there, so no retried removal can ever
// meet the next holder's lock; and waiters read a holder once, not at every
// try, so that their reads rarely hold the lock open when it is given up.
//
// Used by the runtime for the totals file and by the Administrator before it
// moves the totals file aside to mail it: both take the same lock.

#include <atomic>
#include <chrono>
#include <ctime>
#include <functional>
#include <optional>
#include <string>

#include "common/core/share_lock_files.h"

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
    // One line each time the wait starts, when a stale lock is broken and
    // when the lock cannot be removed on release.
    std::function<void(const std::string&)> Report;
    // How long Release tries to give up a lock that the share refuses to move
    // (a reader holds it open). A lock left behind is broken as stale later.
    std::chrono::milliseconds ReleaseWait{10000};
    // How the share is reached; null for the kernel's file system (a local
    // disk or a mounted share). Must outlive the lock.
    share_lock_files::Files* Files = nullptr;
};

enum class ShareLockResult {
    Acquired,
    TimedOut,  // another holder kept it for the whole wait
    Stopped,   // the stop flag was set while waiting
    Failed,    // the lock file cannot be created (no folder, no right, ...)
};

class ShareLock {
public:
    // The lock that guards a file, and the holder file inside it.
    static std::string LockPathFor(const std::string& guardedFile) { return guardedFile + ".lock"; }
    static std::string HolderFileOf(const std::string& lockPath);
    // The holder's lines of a lock (folder or older lock file); empty for a
    // folder whose holder file is not written yet.
    static std::optional<std::string> ReadLock(const std::string& lockPath);
    static std::optional<std::string> ReadLock(share_lock_files::Files& files,
                                               const std::string& lockPath);
    // When the lock was taken, by the clock of the server holding it; none
    // when it cannot be looked at (given up a moment ago, or the share
    // failed): a lock that is not seen has no age that could make it stale.
    static std::optional<std::time_t> LockTime(const std::string& lockPath);
    static std::optional<std::time_t> LockTime(share_lock_files::Files& files,
                                               const std::string& lockPath);

    ShareLock() = default;
    ~ShareLock() { Release(); }
    ShareLock(const ShareLock&) = delete;
    ShareLock& operator=(const ShareLock&) = delete;

    // Takes the lock file lockPath, waiting at most options.Wait.
    ShareLockResult Acquire(const std::string& lockPath, const ShareLockOptions& options);
    // Gives the lock up and removes it, unless another process has broken it as stale
    // meanwhile and taken it (its lock is left alone). Safe to call twice.
    // False when the lock could not be given up (Problem() says why).
    bool Release();
    bool Held() const { return held_; }
    // The lock is still this one's on the share: nobody has broken it as
    // stale since. Asked before an update under the lock is made final.
    bool StillHeld() const;
    // Why the last Acquire did not succeed: who holds the lock and since when,
    // or the system's error.
    const std::string& Problem() const { return problem_; }

private:
    enum class Breakable { No, Stale, HolderGone };

    // 0 when created; else the errno of the create.
    int TryCreate(const ShareLockOptions& options);
    bool StillOurs() const;
    // Removes given-up and broken locks beside ours older than the bound.
    void SweepLeftovers(std::chrono::seconds olderThan) const;
    // Removes a lock (folder or file) under a name nobody else uses, trying
    // again within the bound while the share refuses.
    static bool RemoveLock(share_lock_files::Files& files, const std::string& lockPath,
                           std::chrono::milliseconds bound);
    Breakable Judge(const std::string& content, long long ageSeconds,
                    const ShareLockOptions& options) const;
    bool BreakLock(const std::string& content, unsigned long long inode);

    share_lock_files::Files* files_ = &share_lock_files::Kernel();
    std::string path_;
    std::string content_;
    std::string problem_;
    bool held_ = false;
    std::function<void(const std::string&)> report_;
    std::chrono::milliseconds releaseWait_{10000};
};

}  // namespace halvora
