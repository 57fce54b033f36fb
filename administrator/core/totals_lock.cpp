#include "totals_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace halvora::admin {

namespace {

constexpr std::chrono::seconds kWait{30};
// The first tries come quick: a backup holds the lock only for a moment.
constexpr std::chrono::milliseconds kFirstRetry{2};
constexpr std::chrono::milliseconds kRetryEvery{100};

// The runtime guards the totals file with an flock() on "<file>.lock" beside
// it (the file itself is replaced by a rename, so a lock on it would not stop
// the next reader). This takes that very lock, but never waits without end.
class RuntimeTotalsLock : public TotalsLock {
public:
    ~RuntimeTotalsLock() override { Release(); }

    bool Acquire(const std::string& totalsFile) override {
        Release();
        problem_.clear();
        const std::string lockPath = totalsFile + ".lock";
        fd_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (fd_ < 0) {
            problem_ = lockPath + ": " + std::strerror(errno);
            return false;
        }
        const auto deadline = std::chrono::steady_clock::now() + kWait;
        std::chrono::milliseconds pause = kFirstRetry;
        while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            if (errno != EWOULDBLOCK && errno != EINTR) {
                problem_ = lockPath + ": " + std::strerror(errno);
                Release();
                return false;
            }
            if (std::chrono::steady_clock::now() >= deadline) {
                problem_ = lockPath + ": held by another backup for too long";
                Release();
                return false;
            }
            std::this_thread::sleep_for(pause);
            pause = std::min(pause * 2, kRetryEvery);
        }
        return true;
    }

    void Release() override {
        if (fd_ >= 0) ::close(fd_);  // closing releases the flock
        fd_ = -1;
    }

    std::string Problem() const override { return problem_; }

private:
    int fd_ = -1;
    std::string problem_;
};

}  // namespace

std::unique_ptr<TotalsLock> MakeRuntimeTotalsLock(const std::string&) {
    return std::make_unique<RuntimeTotalsLock>();
}

}  // namespace halvora::admin
