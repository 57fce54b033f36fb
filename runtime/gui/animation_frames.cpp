/*
 * Maps a phase and a tick counter to a picture name and the next counter. No state is kept here:
 * the caller hands NextCounter back at its next tick.
 */
#include "runtime/gui/animation_frames.h"

namespace halvora {

namespace {
std::string Numbered(const char* series, int n) { return std::string(series) + std::to_string(n); }
}  // namespace

int AnimationFrames::CycleLength(int phase) {
    switch (phase) {
        case 2:
            return 13;
        case 3:
            return 12;
        default:
            return 10;
    }
}

AnimationStep AnimationFrames::Tick(int phase, int counter) {
    AnimationStep step;
    switch (phase) {
        case 1:
            if (counter >= 0 && counter <= 1) step.Frame = Numbered("AnimBrowse_", 1);
            if (counter >= 2 && counter <= 9) step.Frame = Numbered("AnimBrowse_", counter);
            break;
        case 2:
            // The copy picture rests for four ticks between its runs.
            if (counter >= 2 && counter <= 10) step.Frame = Numbered("AnimCopy_", counter - 1);
            break;
        case 3:
            if (counter >= 0 && counter <= 1) step.Frame = Numbered("AnimSync_", 1);
            if (counter >= 2 && counter <= 9) step.Frame = Numbered("AnimSync_", counter);
            break;
        default:
            break;
    }
    // A counter left over from a longer phase is caught here too: 12 from phase 2, ticked in phase
    // 1, matches no picture, becomes 13, is not below 10 and wraps to 0.
    step.NextCounter = counter + 1;
    if (step.NextCounter >= CycleLength(phase)) step.NextCounter = 0;
    return step;
}

}  // namespace halvora
