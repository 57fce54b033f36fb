#include "share_lock.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <optional>
#include <random>
#include <thread>

#include "ascii.h"
#include "text_file.h"

namespace halvora {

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

bool WriteAll(int fd, const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

std::string RandomToken() {
    std::random_device random;
    return std::to_string(random()) + std::to_string(random());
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

bool ShareLock::TryCreate(const ShareLockOptions& options) {
    int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) return false;
    content_ = options.ComputerName + "\r\n" + std::to_string(::getpid()) + "\r\n" +
               std::to_string(static_cast<long long>(std::time(nullptr))) + "\r\n" + RandomToken() +
               "\r\n";
    bool ok = WriteAll(fd, content_);
    if (::close(fd) != 0) ok = false;
    if (!ok) {
        int saved = errno;
        ::unlink(path_.c_str());
        errno = saved != 0 ? saved : EIO;
        return false;
    }
    held_ = true;
    return true;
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
    // fresh lock taken in the meantime goes back in place.
    std::string aside = path_ + ".broken." + std::to_string(::getpid()) + "." + RandomToken();
    if (::rename(path_.c_str(), aside.c_str()) != 0) return false;
    struct stat st {};
    std::optional<std::string> moved = ReadWholeFile(aside);
    bool same =
        ::lstat(aside.c_str(), &st) == 0 && st.st_ino == inode && moved && *moved == content;
    if (same) {
        ::unlink(aside.c_str());
        return true;
    }
    if (::link(aside.c_str(), path_.c_str()) == 0) {
        ::unlink(aside.c_str());
    } else if (errno != EEXIST) {
        // Shares without hard links: put it back by name.
        ::rename(aside.c_str(), path_.c_str());
    } else {
        ::unlink(aside.c_str());
    }
    return false;
}

ShareLockResult ShareLock::Acquire(const std::string& lockPath, const ShareLockOptions& options) {
    Release();
    path_ = lockPath;
    problem_.clear();
    const auto deadline = Clock::now() + options.Wait;
    milliseconds pause(5);
    std::minstd_rand jitter(static_cast<unsigned>(::getpid()) ^
                            static_cast<unsigned>(Clock::now().time_since_epoch().count()));
    bool waitReported = false;
    while (true) {
        if (TryCreate(options)) return ShareLockResult::Acquired;
        if (errno == EINTR) continue;
        if (errno != EEXIST) {
            problem_ = "the lock " + path_ + " cannot be created: " + std::strerror(errno);
            return ShareLockResult::Failed;
        }

        struct stat st {};
        bool present = ::lstat(path_.c_str(), &st) == 0;
        if (present && !S_ISREG(st.st_mode)) {
            problem_ = "the lock " + path_ + " is not a file: it is never taken or broken";
            return ShareLockResult::Failed;
        }
        if (present) {
            std::string content = ReadWholeFile(path_).value_or("");
            long long now = static_cast<long long>(std::time(nullptr));
            Holder holder = ParseHolder(content);
            // The holder's own clock first; the file's time when the lock is
            // still being written or its time lies far in the future.
            long long age = now - static_cast<long long>(st.st_mtime);
            if (holder.Parsed && holder.Time - now <= options.StaleAfter.count()) {
                age = now - holder.Time;
            }
            Breakable judged = Judge(content, age, options);
            if (judged != Breakable::No && BreakLock(content, st.st_ino)) {
                if (options.Report) {
                    options.Report(
                        "broke the stale lock " + path_ + " (" + Describe(content, age) +
                        (judged == Breakable::HolderGone ? "; that process has ended)" : ")"));
                }
                continue;
            }
            problem_ = "the lock " + path_ + " is " + Describe(content, age);
            if (!waitReported && options.Report) {
                options.Report("waiting for the lock " + path_ + " (" + Describe(content, age) +
                               ")");
                waitReported = true;
            }
        }
        if (StopRequested(options)) {
            problem_ = problem_.empty() ? "the wait for the lock " + path_ + " was interrupted"
                                        : "the wait was interrupted: " + problem_;
            return ShareLockResult::Stopped;
        }
        if (Clock::now() >= deadline) {
            if (problem_.empty()) problem_ = "the lock " + path_ + " could not be had in time";
            return ShareLockResult::TimedOut;
        }
        auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
        milliseconds wait(std::uniform_int_distribution<long long>(1, pause.count())(jitter));
        PauseUnlessStopped(std::min(left, wait), options);
        pause = std::min(pause * 2, std::max(options.RetryEvery, milliseconds(1)));
    }
}

void ShareLock::Release() {
    if (!held_) return;
    held_ = false;
    // A holder that took longer than the stale bound may have lost its lock
    // to another process; that process's lock is not ours to remove.
    std::optional<std::string> content = ReadWholeFile(path_);
    if (content && *content == content_) ::unlink(path_.c_str());
}

}  // namespace halvora
