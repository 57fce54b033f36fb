#pragma once
// What the backup window shows and allows in each state of its run, and its
// caption: decided here, so the window only carries it out.

#include <string>

#include "common/core/export.h"
#include "runtime/core/run_view.h"

namespace halvora {

// The copy thread was started: Stop, Pause, an interruption and the close
// box mean something from now on. Before (or when refused) the window only
// shows a refusal or nothing.
HALVORA_EXPORT bool RunStarted(RunState state);

// Whether a job caption the copy reports replaces the upper label: paused,
// the label says so; closing, the caption no longer matters.
HALVORA_EXPORT bool ShowsJobCaption(RunState state);

// Whether the lower label and the bars follow the copy's reports: closing,
// the label says so and the bars stand.
HALVORA_EXPORT bool ShowsProgress(RunState state);

// Whether the copy's "animation on" starts the stopped animation: only
// while running (paused or asking, the animation stands).
HALVORA_EXPORT bool AnimationFollowsTheCopy(RunState state);

// The window manager's close box or Alt+F4. Before the run started nothing
// is lost and the window closes; after, it asks like Stop (and like Stop does
// nothing while paused, asking or closing). A window that has finished its
// close closes in any case.
enum class CloseBoxAnswer { Close, AskLikeStop };
HALVORA_EXPORT CloseBoxAnswer AnswerToCloseBox(RunState state, bool windowFinished);

// "Halvora.lite (" + the script's file name, without folder, in lower case
// + ")". Letters of every alphabet are lowered in a name that is UTF-8; in
// one that is not, the ASCII letters only, and every other byte stays.
HALVORA_EXPORT std::string BackupWindowCaption(const std::string& scriptPath);

}  // namespace halvora
