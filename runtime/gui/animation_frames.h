#pragma once
// The backup window's animation: which picture each 80 ms tick shows, by
// phase (1 browse, 2 copy, 3 synchronise) and the shared tick counter. The
// counter is never reset on a phase change; it wraps at the cycle length of
// the phase current at the tick.

#include <string>

namespace halvora {

struct AnimationStep {
    std::string Frame;  // picture name, or empty: keep the picture shown
    int NextCounter = 0;
};

class AnimationFrames {
public:
    static AnimationStep Tick(int phase, int counter);
    static int CycleLength(int phase);
};

}  // namespace halvora
