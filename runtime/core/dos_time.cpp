#include "runtime/core/dos_time.h"

namespace halvora {

std::int64_t DosDateTimeKey(std::time_t time) {
    std::tm local{};
    if (localtime_r(&time, &local) == nullptr) return static_cast<std::int64_t>(time) & ~1LL;
    std::int64_t key = local.tm_year;
    key = key * 16 + local.tm_mon;
    key = key * 32 + local.tm_mday;
    key = key * 32 + local.tm_hour;
    key = key * 64 + local.tm_min;
    key = key * 32 + local.tm_sec / 2;
    return key;
}

std::time_t DosRoundedTime(std::time_t time) {
    std::tm local{};
    if (localtime_r(&time, &local) == nullptr) return time;
    // Subtracting the odd second keeps the offset of the zone, whatever it is
    // (some historical zones have offsets with odd seconds), and avoids the
    // ambiguity of mktime in the repeated hour of a daylight-saving change.
    return time - (local.tm_sec & 1);
}

}  // namespace halvora
