#include "runtime/gui/animation_frames.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace halvora {
namespace {

// The frames one phase shows from counter 0 over a whole cycle ("" = the
// picture stays), and that the counter is back at 0 afterwards.
struct PhaseCycle {
    int phase;
    std::vector<std::string> frames;
};

class AnimationCycleTest : public ::testing::TestWithParam<PhaseCycle> {};

TEST_P(AnimationCycleTest, ShowsTheFramesOfItsPhaseAndWraps) {
    const PhaseCycle& cycle = GetParam();
    int counter = 0;
    for (size_t tick = 0; tick < cycle.frames.size(); ++tick) {
        AnimationStep step = AnimationFrames::Tick(cycle.phase, counter);
        EXPECT_EQ(step.Frame, cycle.frames[tick]) << "phase " << cycle.phase << " tick " << tick;
        counter = step.NextCounter;
        if (tick + 1 < cycle.frames.size()) {
            EXPECT_EQ(counter, static_cast<int>(tick) + 1);
        }
    }
    EXPECT_EQ(counter, 0) << "the counter wraps after " << cycle.frames.size() << " ticks";
}

INSTANTIATE_TEST_SUITE_P(
    Phases, AnimationCycleTest,
    ::testing::Values(PhaseCycle{1,
                                 {"AnimBrowse_1", "AnimBrowse_1", "AnimBrowse_2", "AnimBrowse_3",
                                  "AnimBrowse_4", "AnimBrowse_5", "AnimBrowse_6", "AnimBrowse_7",
                                  "AnimBrowse_8", "AnimBrowse_9"}},
                      PhaseCycle{2,
                                 {"", "", "AnimCopy_1", "AnimCopy_2", "AnimCopy_3", "AnimCopy_4",
                                  "AnimCopy_5", "AnimCopy_6", "AnimCopy_7", "AnimCopy_8",
                                  "AnimCopy_9", "", ""}},
                      PhaseCycle{3,
                                 {"AnimSync_1", "AnimSync_1", "AnimSync_2", "AnimSync_3",
                                  "AnimSync_4", "AnimSync_5", "AnimSync_6", "AnimSync_7",
                                  "AnimSync_8", "AnimSync_9", "", ""}}));

TEST(AnimationFramesTest, CounterIsSharedAcrossPhaseChanges) {
    // Copy stands at 12 and the job moves on to synchronise: 12 is beyond the
    // synchronise table, the picture stays, and the counter wraps to 0.
    AnimationStep step = AnimationFrames::Tick(3, 12);
    EXPECT_EQ(step.Frame, "");
    EXPECT_EQ(step.NextCounter, 0);
    EXPECT_EQ(AnimationFrames::Tick(3, 0).Frame, "AnimSync_1");

    // Browse at 9 moving to copy is not reset: copy goes on with its own frame 9.
    EXPECT_EQ(AnimationFrames::Tick(2, 10).Frame, "AnimCopy_9");
    // Copy at 11 moving to browse wraps at browse's shorter cycle.
    step = AnimationFrames::Tick(1, 11);
    EXPECT_EQ(step.Frame, "");
    EXPECT_EQ(step.NextCounter, 0);
}

}  // namespace
}  // namespace halvora
