#pragma once
// Pause, resume and stop of the copy thread. The thread calls Pass() only at
// safe points: between entries and between the blocks of a file copy, never
// while it holds a half-built error or log entry or an open log file. So once
// HaltReached() says so, the window may read and flush the run's shared state
// (error list, counters, pending log entries) until it calls Resume().

#include <condition_variable>
#include <functional>
#include <mutex>

namespace halvora {

class RunGate {
public:
    // Window side. Asks for the halt without waiting (the window must stay
    // responsive): the thread parks at its next safe point. HaltReached()
    // tells when it stands there or has finished.
    void RequestHalt();
    bool HaltReached() const;
    void Resume();
    // The thread never goes on: its next (or current) Pass() returns false and
    // it unwinds without touching another file. Stop does not wait; halt
    // first when the state must be read.
    void Stop();
    bool IsHalted() const;
    bool IsStopped() const;
    bool IsFinished() const;

    // Copy thread side. Blocks while halted; false once stopped.
    bool Pass();
    // The thread has finished its work (normally or after a stop).
    void MarkFinished();

    // Called on the copy thread each time Pass() lets it go on, after the
    // decision: tests act there at an exact point of a run.
    void SetPassedHook(std::function<void()> hook) { passedHook_ = std::move(hook); }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool haltRequested_ = false;
    bool parked_ = false;
    bool stopped_ = false;
    bool finished_ = false;
    std::function<void()> passedHook_;
};

}  // namespace halvora
