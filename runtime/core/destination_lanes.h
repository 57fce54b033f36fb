#pragma once
// Work on one destination done by several threads at once, each with a
// client of its own (a share's client may not be used by two threads):
// where every request waits for the server's answer, files written side by
// side take a fraction of the time one after the other would. Work is run
// in the order it was handed over, by whichever lane is free; the one who
// handed it over takes the outcomes back in that order.

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "runtime/core/destination.h"

namespace halvora {

class DestinationLanes {
public:
    class Work {
    public:
        virtual ~Work() = default;
        // On a lane's thread with its client. `abandon` turns true when the
        // work is to end as soon as it safely can (the run was stopped).
        virtual void Run(Destination& client, const std::atomic<bool>& abandon) = 0;

    private:
        friend class DestinationLanes;
        bool done_ = false;  // under the lanes' mutex
    };

    // One lane per client.
    explicit DestinationLanes(std::vector<std::unique_ptr<Destination>> clients);
    // Abandons what was not run yet, tells running work to end, and waits
    // for the lanes.
    ~DestinationLanes();
    DestinationLanes(const DestinationLanes&) = delete;
    DestinationLanes& operator=(const DestinationLanes&) = delete;

    size_t Count() const { return lanes_.size(); }
    void Hand(std::shared_ptr<Work> work);
    bool IsDone(const Work& work) const;
    void WaitFor(const Work& work) const;
    // Work not started yet is never run (it is done at once); running work
    // sees `abandon` turn true.
    void Abandon();

private:
    void Serve(std::unique_ptr<Destination> client);

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::deque<std::shared_ptr<Work>> waiting_;
    bool closing_ = false;
    std::atomic<bool> abandon_{false};
    std::mutex signInMutex_;
    std::vector<std::thread> lanes_;
};

}  // namespace halvora
