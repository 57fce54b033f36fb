/*
 * Bytes written are counted by the writer, and a full stretch sets a flag that wakes a thread,
 * which then runs syncfs once per watched file system. The mutex guards the folder list and the
 * flags but is let go during syncfs, so a slow disk does not hold up the writer. Requests made
 * during a round merge into a single further round.
 */
#include "runtime/core/write_behind.h"

#include <fcntl.h>
#include <unistd.h>

#include <utility>

namespace halvora {

WriteBehind::WriteBehind(std::uint64_t stretch) : stretch_(stretch) {}

WriteBehind::~WriteBehind() { End(); }

void WriteBehind::Watch(dev_t device, int folder) {
    std::lock_guard lock(mutex_);
    for (const auto& entry : folders_) {
        if (entry.first == device) return;
    }
    int own = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (own >= 0) folders_.emplace_back(device, own);
}

void WriteBehind::Wrote(std::uint64_t bytes) {
    sinceLast_ += bytes;
    if (sinceLast_ < stretch_) return;
    sinceLast_ = 0;
    std::lock_guard lock(mutex_);
    if (folders_.empty() || ending_) return;
    wanted_ = true;
    // Started at the first stretch: a job that writes little never has it.
    if (!thread_.joinable()) thread_ = std::thread([this] { Serve(); });
    wake_.notify_one();
}

void WriteBehind::End() {
    {
        std::lock_guard lock(mutex_);
        ending_ = true;
        wake_.notify_one();
    }
    // Joined without the mutex, because Serve must take it again to finish a round and see
    // ending_. The folders are closed only afterwards, so no syncfs runs on a closed descriptor.
    if (thread_.joinable()) thread_.join();
    std::lock_guard lock(mutex_);
    for (const auto& entry : folders_) ::close(entry.second);
    folders_.clear();
    sinceLast_ = 0;
    wanted_ = false;
    ending_ = false;
}

std::uint64_t WriteBehind::Done() const {
    std::lock_guard lock(mutex_);
    return done_;
}

void WriteBehind::Serve() {
    std::unique_lock lock(mutex_);
    while (true) {
        wake_.wait(lock, [this] { return wanted_ || ending_; });
        if (ending_) return;
        wanted_ = false;
        // Asked for meanwhile: once more after this one, never more often.
        std::vector<int> folders;
        for (const auto& entry : folders_) folders.push_back(entry.second);
        lock.unlock();
        // Its result is the flush's to report.
        for (int folder : folders) (void)::syncfs(folder);
        lock.lock();
        ++done_;
    }
}

}  // namespace halvora
