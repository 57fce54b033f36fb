/*
 * Folds the copy thread's reports into one pending record, which TakeChanges hands over and
 * empties. One mutex guards both the record and the wake callback.
 */
#include "runtime/core/run_progress.h"

#include <utility>

namespace halvora {

void RunProgress::JobCaption(const std::string& text) {
    std::lock_guard lock(mutex_);
    changes_.jobCaption = text;
}

void RunProgress::StatusLine(const std::string& text) {
    std::lock_guard lock(mutex_);
    // Replaces a path not yet shown, and is replaced by the next path.
    changes_.lowerLine = text;
    changes_.lowerLineIsPath = false;
}

void RunProgress::PhaseChanged(int phase) {
    std::lock_guard lock(mutex_);
    changes_.phase = phase;
}

void RunProgress::AnimationOn() {
    std::lock_guard lock(mutex_);
    changes_.animationOn = true;
}

void RunProgress::Progress(std::optional<int> filePercent, std::optional<int> jobPercent) {
    std::lock_guard lock(mutex_);
    // An absent value leaves the pending one alone: (40, none) followed by (none, 10) is taken as
    // 40 and 10.
    if (filePercent) changes_.filePercent = filePercent;
    if (jobPercent) changes_.jobPercent = jobPercent;
}

void RunProgress::CurrentPath(const std::string& path) {
    std::lock_guard lock(mutex_);
    changes_.lowerLine = path;
    changes_.lowerLineIsPath = true;
}

void RunProgress::CloseRequest() {
    std::lock_guard lock(mutex_);
    // Set before the wake call, so whoever it wakes finds the request in the record.
    changes_.closeRequested = true;
    if (wakeOnClose_) wakeOnClose_();
}

void RunProgress::WakeOnCloseRequest(std::function<void()> wake) {
    std::lock_guard lock(mutex_);
    wakeOnClose_ = std::move(wake);
}

RunProgressChanges RunProgress::TakeChanges() {
    std::lock_guard lock(mutex_);
    // A default record takes its place, so closeRequested too is handed out once.
    return std::exchange(changes_, {});
}

}  // namespace halvora
