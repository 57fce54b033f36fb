#pragma once
// What the copy thread last reported, for the window to read on its own
// timer. The copy thread never waits for the window: each report only leaves
// its value here under a short lock. The window takes what changed since its
// last look, so nothing is shown twice, and only the latest value of each
// report counts, so a tree of many small files is neither paced by repaints
// nor held in memory. The copy starts before the window library is loaded;
// a window that comes late finds the run where it stands.

#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "common/core/export.h"
#include "runtime/core/copy_observer.h"

namespace halvora {

// The reports since the last look; an empty field: nothing new.
struct RunProgressChanges {
    std::optional<std::string> jobCaption;
    // The lower label: a status line, or the current path (to be shortened).
    std::optional<std::string> lowerLine;
    bool lowerLineIsPath = false;
    std::optional<int> phase;
    bool animationOn = false;
    std::optional<int> filePercent;
    std::optional<int> jobPercent;
    // The copy thread is done with the last job: the run may close.
    bool closeRequested = false;
};

class HALVORA_EXPORT RunProgress : public CopyObserver {
public:
    void JobCaption(const std::string& text) override;
    void StatusLine(const std::string& text) override;
    void PhaseChanged(int phase) override;
    void AnimationOn() override;
    void Progress(std::optional<int> filePercent, std::optional<int> jobPercent) override;
    void CurrentPath(const std::string& path) override;
    void CloseRequest() override;

    // Any thread: what was reported since the last call.
    RunProgressChanges TakeChanges();
    // Any thread: `wake` is called when the copy thread asks for the close,
    // on that thread and under the lock (so it may only post), and never
    // once it is replaced: the window takes the end at once instead of at
    // its next look. Empty for none.
    void WakeOnCloseRequest(std::function<void()> wake);

private:
    std::mutex mutex_;
    RunProgressChanges changes_;
    std::function<void()> wakeOnClose_;
};

}  // namespace halvora
