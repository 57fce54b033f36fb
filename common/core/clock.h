#pragma once
// "Now" for everything that depends on the calendar (backup days, weekday
// folders, log dates), so tests can set the day.

#include <ctime>

#include "common/core/export.h"

namespace halvora {

class Clock {
public:
    virtual ~Clock() = default;
    virtual std::time_t Now() const = 0;

    // 1 = Sunday ... 7 = Saturday, in local time.
    int Weekday() const;
    std::tm LocalTime() const;
};

class HALVORA_EXPORT SystemClock : public Clock {
public:
    std::time_t Now() const override;
};

class FixedClock : public Clock {
public:
    explicit FixedClock(std::time_t now) : now_(now) {}
    std::time_t Now() const override { return now_; }
    void Set(std::time_t now) { now_ = now; }

private:
    std::time_t now_;
};

}  // namespace halvora
