#include "runtime/core/destination_lanes.h"

#include <utility>

namespace halvora {

DestinationLanes::DestinationLanes(std::vector<std::unique_ptr<Destination>> clients) {
    lanes_.reserve(clients.size());
    for (std::unique_ptr<Destination>& client : clients) {
        // The client lives and ends on its own thread: a share's client
        // keeps state per thread.
        lanes_.emplace_back([this, mine = std::move(client)]() mutable { Serve(std::move(mine)); });
    }
}

DestinationLanes::~DestinationLanes() {
    Abandon();
    {
        std::lock_guard lock(mutex_);
        closing_ = true;
        changed_.notify_all();
    }
    for (std::thread& lane : lanes_) lane.join();
}

void DestinationLanes::Hand(std::shared_ptr<Work> work) {
    std::lock_guard lock(mutex_);
    if (abandon_) {
        work->done_ = true;
        return;
    }
    waiting_.push_back(std::move(work));
    changed_.notify_all();
}

bool DestinationLanes::IsDone(const Work& work) const {
    std::lock_guard lock(mutex_);
    return work.done_;
}

void DestinationLanes::WaitFor(const Work& work) const {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return work.done_; });
}

void DestinationLanes::Abandon() {
    std::lock_guard lock(mutex_);
    abandon_ = true;
    for (std::shared_ptr<Work>& work : waiting_) work->done_ = true;
    waiting_.clear();
    changed_.notify_all();
}

void DestinationLanes::Serve(std::unique_ptr<Destination> client) {
    bool signedIn = false;
    std::unique_lock lock(mutex_);
    while (true) {
        changed_.wait(lock, [this] { return closing_ || !waiting_.empty(); });
        if (waiting_.empty()) break;
        std::shared_ptr<Work> work = std::move(waiting_.front());
        waiting_.pop_front();
        lock.unlock();
        if (signedIn) {
            work->Run(*client, abandon_);
        } else {
            // A client's first request signs it in, which reads the user's
            // entry from the system through a buffer shared by the whole
            // process (getpwuid in Samba's library): one lane at a time.
            std::lock_guard signIn(signInMutex_);
            work->Run(*client, abandon_);
            signedIn = true;
        }
        lock.lock();
        work->done_ = true;
        changed_.notify_all();
    }
    lock.unlock();
    client.reset();
}

}  // namespace halvora
