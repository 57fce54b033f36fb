// Loaded into the runtime with LD_PRELOAD to stand for a workstation whose
// clock is wrong (a dead clock battery, a dual-boot PC): the wall clock reads
// HALVORA_TEST_CLOCK_SHIFT seconds off. The share's clock is left alone:
// what the server stamps on files stays the server's time.

#include <dlfcn.h>
#include <sys/time.h>
#include <time.h>

#include <cstdlib>

namespace {

time_t Shift() {
    static const time_t shift = [] {
        const char* value = std::getenv("HALVORA_TEST_CLOCK_SHIFT");
        return static_cast<time_t>(value != nullptr ? std::atol(value) : 0);
    }();
    return shift;
}

bool IsWallClock(clockid_t clock) {
    return clock == CLOCK_REALTIME || clock == CLOCK_REALTIME_COARSE;
}

}  // namespace

extern "C" int clock_gettime(clockid_t clock, struct timespec* now) {
    using Real = int (*)(clockid_t, struct timespec*);
    static const Real real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "clock_gettime"));
    int result = real(clock, now);
    if (result == 0 && now != nullptr && IsWallClock(clock)) now->tv_sec += Shift();
    return result;
}

extern "C" time_t time(time_t* out) {
    struct timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    if (out != nullptr) *out = now.tv_sec;
    return now.tv_sec;
}

extern "C" int gettimeofday(struct timeval* now, void* zone) {
    using Real = int (*)(struct timeval*, void*);
    static const Real real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "gettimeofday"));
    int result = real(now, zone);
    if (result == 0 && now != nullptr) now->tv_sec += Shift();
    return result;
}
