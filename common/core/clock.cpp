/*
 * Derives local calendar values from the virtual Now(), so LocalTime and Weekday follow whatever
 * clock a subclass supplies.
 */
#include "common/core/clock.h"

namespace halvora {

std::tm Clock::LocalTime() const {
    std::time_t now = Now();
    std::tm local{};
    localtime_r(&now, &local);
    return local;
}

int Clock::Weekday() const { return LocalTime().tm_wday + 1; }

std::time_t SystemClock::Now() const { return std::time(nullptr); }

}  // namespace halvora
