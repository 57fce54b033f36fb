#pragma once
// Last-write times compared as the DOS date-time of the local time, which has
// two-second steps: backups made on Windows and on POSIX agree on "unchanged".

#include <cstdint>
#include <ctime>

namespace halvora {

// A number that is equal for two times exactly when their local DOS
// date-times are equal (year, month, day, hour, minute, second / 2).
std::int64_t DosDateTimeKey(std::time_t time);

// The instant at the start of the time's two-second step (the local second
// rounded down to an even one): the last-write time a copy gets.
std::time_t DosRoundedTime(std::time_t time);

// Whether two last-write times fall in the same two-second step.
inline bool SameDosTime(std::time_t a, std::time_t b) {
    return a == b || DosDateTimeKey(a) == DosDateTimeKey(b);
}

}  // namespace halvora
