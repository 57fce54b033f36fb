/*
 * Lets one thread park another at Pass() and learn where it stands. Four flags guarded by one
 * mutex hold the state, and parked_ is true only while Pass() waits. Clearing the halt or setting
 * the stop wakes the waiter through changed_.
 */
#include "runtime/core/run_gate.h"

namespace halvora {

void RunGate::RequestHalt() {
    std::lock_guard lock(mutex_);
    haltRequested_ = true;
}

bool RunGate::HaltReached() const {
    std::lock_guard lock(mutex_);
    return parked_ || finished_;
}

void RunGate::Resume() {
    std::lock_guard lock(mutex_);
    haltRequested_ = false;
    changed_.notify_all();
}

void RunGate::Stop() {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    changed_.notify_all();
}

bool RunGate::IsHalted() const {
    std::lock_guard lock(mutex_);
    return haltRequested_;
}

bool RunGate::IsStopped() const {
    std::lock_guard lock(mutex_);
    return stopped_;
}

bool RunGate::IsFinished() const {
    std::lock_guard lock(mutex_);
    return finished_;
}

bool RunGate::Pass() {
    std::unique_lock lock(mutex_);
    if (haltRequested_ && !stopped_) {
        parked_ = true;
        changed_.notify_all();
        changed_.wait(lock, [this] { return !haltRequested_ || stopped_; });
        parked_ = false;
    }
    bool go = !stopped_;
    // Unlocked before the hook runs, so the hook may call the gate's methods without deadlocking
    // on mutex_.
    lock.unlock();
    if (go && passedHook_) passedHook_();
    return go;
}

void RunGate::MarkFinished() {
    std::lock_guard lock(mutex_);
    finished_ = true;
    changed_.notify_all();
}

}  // namespace halvora
