#include "common/core/share_lock.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <optional>
#include <random>
#include <thread>

#include "common/core/ascii.h"
#include "common/core/path_parts.h"
#include "common/core/share_lock_files.h"
#include "common/core/text_file.h"

namespace halvora {

namespace files = share_lock_files;

namespace {
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

struct Holder {
    std::string ComputerName;
    long long Pid = 0;
    long long Time = 0;  // seconds since 1970 on the holder's clock
    bool Parsed = false;
};

Holder ParseHolder(const std::string& content) {
    Holder holder;
    std::vector<std::string> lines = SplitLines(content);
    if (lines.size() < 3) return holder;
    holder.ComputerName = lines[0];
    holder.Parsed =
        ParseInt64(Trim(lines[1]), holder.Pid) && ParseInt64(Trim(lines[2]), holder.Time);
    return holder;
}

std::string Describe(const std::string& content, long long ageSeconds) {
    Holder holder = ParseHolder(content);
    std::string text;
    if (holder.Parsed) {
        text =
            "held by computer " + holder.ComputerName + ", process " + std::to_string(holder.Pid);
    } else {
        text = "held by an unknown process";
    }
    return text + ", taken " + std::to_string(ageSeconds) + " s ago";
}

std::string RandomToken() {
    std::random_device random;
    return std::to_string(random()) + std::to_string(random());
}

// How shares refuse a call for the moment: another client holds the file
// open, or its delete is still pending.
bool Refused(int error) {
    return error == EBUSY || error == EACCES || error == EIO || error == ETXTBSY ||
           error == EPERM || error == EINTR;
}

bool StopRequested(const ShareLockOptions& options) {
    return options.Stop != nullptr && options.Stop->load();
}

// Sleeps up to the given time, waking early when the stop flag is set.
void PauseUnlessStopped(milliseconds pause, const ShareLockOptions& options) {
    auto until = Clock::now() + pause;
    while (!StopRequested(options)) {
        auto left = std::chrono::duration_cast<milliseconds>(until - Clock::now());
        if (left.count() <= 0) return;
        std::this_thread::sleep_for(std::min(left, milliseconds(20)));
    }
}
}  // namespace

std::string ShareLock::HolderFileOf(const std::string& lockPath) { return lockPath + "/holder"; }

// The holder's lines in a lock: the holder file of a lock folder, or the
// content of a lock file left by an older version. Read with a bound and only
// from a regular file: anything else is a damaged lock (nullopt), which only
// its age can break.
std::optional<std::string> ShareLock::ReadLock(const std::string& lockPath) {
    return ReadLock(files::Kernel(), lockPath);
}

std::optional<std::string> ShareLock::ReadLock(files::Files& fs, const std::string& lockPath) {
    files::Entry lock = fs.Look(lockPath);
    if (lock.Kind == files::EntryKind::Folder) {
        std::optional<std::string> content =
            fs.ReadBounded(HolderFileOf(lockPath), files::kHolderLimit);
        // A folder without its holder file yet: being taken, or a crash.
        if (!content && errno == ENOENT) return std::string();
        return content;
    }
    if (lock.Kind != files::EntryKind::File) return std::nullopt;
    return fs.ReadBounded(lockPath, files::kHolderLimit);
}

std::optional<std::time_t> ShareLock::LockTime(const std::string& lockPath) {
    return LockTime(files::Kernel(), lockPath);
}

std::optional<std::time_t> ShareLock::LockTime(files::Files& fs, const std::string& lockPath) {
    files::Entry lock = fs.Look(lockPath);
    if (lock.Kind == files::EntryKind::Missing) return std::nullopt;
    std::time_t time = lock.ModifiedAt;
    if (lock.Kind == files::EntryKind::Folder) {
        // The holder is written just after its folder: the later of the two
        // is when the lock was complete.
        files::Entry holder = fs.Look(HolderFileOf(lockPath));
        if (holder.Kind == files::EntryKind::File) time = std::max(time, holder.ModifiedAt);
    }
    return time;
}

bool ShareLock::RemoveLock(files::Files& fs, const std::string& lockPath, milliseconds bound) {
    const auto deadline = Clock::now() + bound;
    while (true) {
        files::Entry lock = fs.Look(lockPath);
        if (lock.Kind == files::EntryKind::Missing) return errno == ENOENT;
        int error = 0;
        if (lock.Kind == files::EntryKind::Folder) {
            error = fs.RemoveFile(HolderFileOf(lockPath));
            // A damaged lock may hold a folder where its holder file belongs.
            if (error == EISDIR) error = fs.RemoveFolder(HolderFileOf(lockPath));
            if (error == 0 || error == ENOENT) {
                error = fs.RemoveFolder(lockPath);
                if (error == ENOENT) error = 0;
            }
        } else {
            error = fs.RemoveFile(lockPath);
            if (error == ENOENT) error = 0;
        }
        if (error == 0) return true;
        errno = error;
        if (!Refused(error) && error != ENOTEMPTY) return false;
        // The name is ours alone: trying again can remove nothing else.
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(milliseconds(20));
    }
}

int ShareLock::TryCreate(const ShareLockOptions& options) {
    // mkdir is the one call that a share decides in one step: an exclusive
    // create through a FUSE SMB client is a look-up and then a create, and two
    // clients can both succeed.
    if (int error = files_->MakeFolder(path_); error != 0) return error;
    content_ = options.ComputerName + "\r\n" + std::to_string(::getpid()) + "\r\n" +
               std::to_string(static_cast<long long>(std::time(nullptr))) + "\r\n" + RandomToken() +
               "\r\n";
    int error = files_->CreateFileWith(HolderFileOf(path_), content_);
    // A holder there already: the folder was replaced by a lock put back
    // after a break; it is not ours to remove.
    if (error == EEXIST) return EEXIST;
    if (error != 0) {
        RemoveLock(*files_, path_, milliseconds(2000));
        return error;
    }
    held_ = true;
    return 0;
}

ShareLock::Breakable ShareLock::Judge(const std::string& content, long long ageSeconds,
                                      const ShareLockOptions& options) const {
    Holder holder = ParseHolder(content);
    if (holder.Parsed && holder.Pid > 0 && !options.ComputerName.empty() &&
        holder.ComputerName == options.ComputerName && holder.Pid != ::getpid() &&
        ::kill(static_cast<pid_t>(holder.Pid), 0) != 0 && errno == ESRCH) {
        return Breakable::HolderGone;
    }
    if (ageSeconds > options.StaleAfter.count()) return Breakable::Stale;
    return Breakable::No;
}

bool ShareLock::BreakLock(const std::string& content, unsigned long long inode) {
    // Moved aside first, so that of several waiters breaking the same stale
    // lock at once only one removes it; and checked afterwards, so that a
    // fresh lock taken in the meantime goes back in place. (Should a third
    // process take the lock in the moment between, the fresh lock cannot go
    // back and two holders overlap once; it takes a stale lock and three
    // processes meeting it within milliseconds.)
    std::string aside = path_ + ".broken." + std::to_string(::getpid()) + "." + RandomToken();
    if (files_->Rename(path_, aside) != 0) return false;
    std::optional<std::string> moved = ReadLock(*files_, aside);
    files::Entry entry = files_->Look(aside);
    bool same = entry.Kind != files::EntryKind::Missing && entry.Inode == inode &&
                moved.value_or(std::string()) == content;
    if (same) {
        RemoveLock(*files_, aside, milliseconds(2000));
        return true;
    }
    if (files_->Rename(aside, path_) != 0) RemoveLock(*files_, aside, milliseconds(2000));
    return false;
}

void ShareLock::SweepLeftovers(std::chrono::seconds olderThan) const {
    // Given-up and broken locks are removed right away; a share that reports
    // a folder deleted and keeps it leaves one behind now and then. The
    // holder clears those that are old enough that nobody still works on them.
    PathParts parts = SplitPath(path_);
    std::string prefixes[] = {parts.Name + ".released.", parts.Name + ".broken."};
    std::optional<std::time_t> now;
    for (const std::string& name : files_->Names(parts.Folder)) {
        bool leftover = false;
        for (const std::string& prefix : prefixes) leftover = leftover || name.starts_with(prefix);
        if (!leftover) continue;
        // Ages on the share are told by its own clock.
        if (!now) now = files_->ServerNow(parts.Folder);
        if (!now) return;
        std::string path = JoinPath(parts.Folder, name);
        files::Entry entry = files_->Look(path);
        if (entry.Kind == files::EntryKind::Missing) continue;
        if (*now - entry.ModifiedAt <= olderThan.count()) continue;
        RemoveLock(*files_, path, milliseconds(500));
    }
}

ShareLockResult ShareLock::Acquire(const std::string& lockPath, const ShareLockOptions& options) {
    Release();
    files_ = options.Files != nullptr ? options.Files : &files::Kernel();
    path_ = lockPath;
    problem_.clear();
    report_ = options.Report;
    releaseWait_ = options.ReleaseWait;
    const auto deadline = Clock::now() + options.Wait;
    milliseconds pause(5);
    std::minstd_rand jitter(static_cast<unsigned>(::getpid()) ^
                            static_cast<unsigned>(Clock::now().time_since_epoch().count()));
    bool waitReported = false;
    // The lock last read: its identity and its holder's lines. A lock is read
    // once per holder, as every read holds it open on the share for a moment,
    // and a lock held open cannot be given up by its holder.
    struct Seen {
        bool valid = false;
        dev_t device = 0;
        ino_t inode = 0;
        std::time_t mtime = 0;
        std::string content;
    } seen;
    // The server's clock, asked once and then carried on by this computer's
    // steady clock: a workstation whose own clock is wrong by any amount
    // neither breaks a live lock nor keeps a dead one.
    bool serverTimeKnown = false;
    long long serverTime = 0;
    Clock::time_point serverTimeTaken{};
    auto serverNow = [&]() -> long long {
        if (!serverTimeKnown) {
            // No file can be made beside the lock: this computer's clock is
            // all there is.
            serverTime = static_cast<long long>(
                files_->ServerNow(SplitPath(path_).Folder).value_or(std::time(nullptr)));
            serverTimeTaken = Clock::now();
            serverTimeKnown = true;
        }
        auto since =
            std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - serverTimeTaken);
        return serverTime + since.count();
    };
    int refusedError = 0;  // the last create refused for another reason than EEXIST
    while (true) {
        int error = TryCreate(options);
        if (error == 0) {
            SweepLeftovers(options.StaleAfter);
            return ShareLockResult::Acquired;
        }
        if (error == EINTR) continue;
        if (error != EEXIST && !Refused(error)) {
            problem_ = "the lock " + path_ + " cannot be created: " + std::strerror(error);
            return ShareLockResult::Failed;
        }
        // A share refuses the create (EIO, EACCES, EBUSY) while the last
        // holder's lock is still being removed: waited for like a held lock.
        refusedError = error == EEXIST ? 0 : error;

        files::Entry lock = files_->Look(path_);
        bool present = lock.Kind != files::EntryKind::Missing;
        if (lock.Kind == files::EntryKind::Other) {
            problem_ = "the lock " + path_ + " is not a lock: it is never taken or broken";
            return ShareLockResult::Failed;
        }
        if (present) {
            // The holder file of a folder is written just after the folder:
            // its identity is the folder's, its content read until complete.
            bool same = seen.valid && seen.device == lock.Device && seen.inode == lock.Inode &&
                        seen.mtime == lock.ModifiedAt && ParseHolder(seen.content).Parsed;
            if (!same) {
                seen = {true, lock.Device, lock.Inode, lock.ModifiedAt,
                        ReadLock(*files_, path_).value_or("")};
            }
            // A lock given up between the look and its time has no age: it
            // is never judged stale for that (taken as the epoch it broke the
            // next holder's fresh lock); the create is simply tried again.
            std::optional<std::time_t> taken = LockTime(*files_, path_);
            long long age = taken ? serverNow() - static_cast<long long>(*taken) : 0;
            Breakable judged = taken ? Judge(seen.content, age, options) : Breakable::No;
            if (judged != Breakable::No) {
                // Judged on what was seen earlier: looked at again, with the
                // server's time asked anew, before breaking.
                serverTimeKnown = false;
                seen.content = ReadLock(*files_, path_).value_or("");
                taken = LockTime(*files_, path_);
                age = taken ? serverNow() - static_cast<long long>(*taken) : 0;
                judged = taken ? Judge(seen.content, age, options) : Breakable::No;
            }
            if (judged != Breakable::No && BreakLock(seen.content, lock.Inode)) {
                if (options.Report) {
                    options.Report(
                        "broke the stale lock " + path_ + " (" + Describe(seen.content, age) +
                        (judged == Breakable::HolderGone ? "; that process has ended)" : ")"));
                }
                seen.valid = false;
                continue;
            }
            problem_ = "the lock " + path_ + " is " + Describe(seen.content, age);
            if (!waitReported && options.Report) {
                options.Report("waiting for the lock " + path_ + " (" +
                               Describe(seen.content, age) + ")");
                waitReported = true;
            }
        }
        if (StopRequested(options)) {
            problem_ = problem_.empty() ? "the wait for the lock " + path_ + " was interrupted"
                                        : "the wait was interrupted: " + problem_;
            return ShareLockResult::Stopped;
        }
        if (Clock::now() >= deadline) {
            if (!present && refusedError != 0) {
                // Never a holder in sight: the share refuses the create itself.
                problem_ =
                    "the lock " + path_ + " cannot be created: " + std::strerror(refusedError);
                return ShareLockResult::Failed;
            }
            if (problem_.empty()) problem_ = "the lock " + path_ + " could not be had in time";
            return ShareLockResult::TimedOut;
        }
        auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
        milliseconds wait(std::uniform_int_distribution<long long>(1, pause.count())(jitter));
        PauseUnlessStopped(std::min(left, wait), options);
        pause = std::min(pause * 2, std::max(options.RetryEvery, milliseconds(1)));
    }
}

bool ShareLock::StillHeld() const {
    if (!held_) return false;
    std::optional<std::string> content = ReadLock(*files_, path_);
    return content && *content == content_;
}

bool ShareLock::StillOurs() const {
    std::optional<std::string> content = ReadLock(*files_, path_);
    if (content) return *content == content_;
    // Present but unreadable for the moment (a share holding it): as long as
    // it may be ours, it is treated as ours.
    return !(files_->Look(path_).Kind == files::EntryKind::Missing && errno == ENOENT);
}

bool ShareLock::Release() {
    if (!held_) return true;
    held_ = false;
    // A holder that took longer than the stale bound may have lost its lock
    // to another process; that process's lock is not ours to remove.
    if (!StillOurs()) return true;
    // The lock is given up by moving it to a name of our own in one step;
    // removing it under its own name would take two (the holder file, then
    // the folder), and a share that answers a removal late could then remove
    // the next holder's lock. A share refuses the move while a reader holds
    // the holder file open: tried again, as nobody else can take the lock
    // meanwhile.
    std::string released = path_ + ".released." + std::to_string(::getpid()) + "." + RandomToken();
    const auto deadline = Clock::now() + releaseWait_;
    while (int error = files_->Rename(path_, released)) {
        if (error == ENOENT) return true;
        if (!Refused(error) || Clock::now() >= deadline) {
            problem_ = "the lock " + path_ + " could not be given up: " + std::strerror(error) +
                       "; it counts as stale after its time";
            if (report_) report_(problem_);
            return false;
        }
        std::this_thread::sleep_for(milliseconds(20));
        if (!StillOurs()) return true;
    }
    std::optional<std::string> moved = ReadLock(*files_, released);
    if (moved && *moved != content_) {
        // Broken as stale and taken by another process between our look and
        // the move: its lock goes back.
        files_->Rename(released, path_);
        return true;
    }
    if (!RemoveLock(*files_, released, releaseWait_)) {
        problem_ = "the given-up lock " + released +
                   " could not be removed: " + std::strerror(errno) +
                   "; it does no harm and may be deleted";
        if (report_) report_(problem_);
    }
    return true;
}

}  // namespace halvora
