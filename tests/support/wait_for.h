#pragma once
// Waiting in tests for something another thread does: always with a
// deadline, so a fault shows as a failure, never as a hung test.

#include <chrono>
#include <functional>
#include <thread>

namespace halvora::test {

// True once the condition holds; false when the deadline passed first.
// `between` runs between two looks (an event loop, a controller's poll).
inline bool WaitUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds deadline = std::chrono::seconds(20),
                      const std::function<void()>& between = {}) {
    auto until = std::chrono::steady_clock::now() + deadline;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until) return false;
        if (between) between();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace halvora::test
