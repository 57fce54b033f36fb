// What the backup window shows and allows in each state of its run, and its
// caption.

#include "runtime/core/window_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace halvora {
namespace {

TEST(WindowRulesTest, EachStateShowsAndAllowsItsOwn) {
    using S = RunState;
    struct Case {
        RunState state;
        bool started;
        bool caption;
        bool progress;
        bool animation;
    };
    const std::vector<Case> cases = {
        // state         started caption progress animation
        {S::Created, false, false, false, false},
        {S::Refused, false, false, false, false},
        {S::Prepared, false, false, false, false},
        {S::Running, true, true, true, true},
        // Paused (or on the way), the upper label says so and the animation stands.
        {S::Pausing, true, false, true, false},
        {S::Paused, true, false, true, false},
        // Stopping, the copy goes on to its safe point and may still report.
        {S::StopPending, true, true, true, false},
        {S::StopQuestion, true, true, true, false},
        // Closing, the lower label says INFO_4 and nothing moves any more.
        {S::Closing, true, false, false, false},
        {S::Closed, true, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(RunStateName(c.state));
        EXPECT_EQ(RunStarted(c.state), c.started);
        EXPECT_EQ(ShowsJobCaption(c.state), c.caption);
        EXPECT_EQ(ShowsProgress(c.state), c.progress);
        EXPECT_EQ(AnimationFollowsTheCopy(c.state), c.animation);
        // Nothing to lose before the start; after it, the close box asks like
        // Stop until the window has finished its close.
        EXPECT_EQ(AnswerToCloseBox(c.state, false),
                  c.started ? CloseBoxAnswer::AskLikeStop : CloseBoxAnswer::Close);
        EXPECT_EQ(AnswerToCloseBox(c.state, true), CloseBoxAnswer::Close);
    }
}

TEST(WindowRulesTest, TheCaptionNamesTheScriptFileInLowerCase) {
    struct Case {
        std::string path;
        std::string caption;
    };
    const std::vector<Case> cases = {
        {"/srv/scripts/Daily.SCRIPT", "Halvora.lite (daily.script)"},
        {"Weekly.script", "Halvora.lite (weekly.script)"},
        // The folder is no part of it, however it is written.
        {"/SRV/Office Scripts/MONDAY.Script", "Halvora.lite (monday.script)"},
        // Letters of other alphabets in a UTF-8 name.
        {"/s/\xC3\x89T\xC3\x89.script", "Halvora.lite (\xC3\xA9t\xC3\xA9.script)"},
        {"/s/\xD0\x9F\xD0\x9A.script", "Halvora.lite (\xD0\xBF\xD0\xBA.script)"},
        // A Latin-1 name: its own bytes stay, only ASCII letters are lowered.
        {"/s/\xC9T\xC9.SCRIPT", "Halvora.lite (\xC9t\xC9.script)"},
        // A stray byte next to UTF-8: each is treated on its own.
        {"/s/\xC3\x89\xFF\xC3\x89.script", "Halvora.lite (\xC3\xA9\xFF\xC3\xA9.script)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BackupWindowCaption(c.path), c.caption) << c.path;
    }
}

}  // namespace
}  // namespace halvora
