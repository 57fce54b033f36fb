#pragma once
// Carries the copy thread's reports to the backup window without ever making
// the copy thread wait for the UI. Rare reports (job caption, phase, status
// line, close request) are queued calls on the window. Frequent ones (the
// current path, the progress bars) only leave their latest value here; the
// window picks it up on its next timer tick, so a tree of many small files is
// not paced by repaints.

#include <mutex>
#include <optional>
#include <string>

#include "runtime/core/copy_observer.h"

namespace halvora {

class TBackupForm;

// What the lower label and the bars should show, as last reported.
struct PendingDisplay {
    std::optional<std::string> Label2;
    bool Label2IsPath = false;
    std::optional<int> FilePercent;
    std::optional<int> JobPercent;
};

class WindowObserver : public CopyObserver {
public:
    explicit WindowObserver(TBackupForm& form);

    void JobCaption(const std::string& text) override;
    void StatusLine(const std::string& text) override;
    void PhaseChanged(int phase) override;
    void AnimationOn() override;
    void Progress(std::optional<int> filePercent, std::optional<int> jobPercent) override;
    void CurrentPath(const std::string& path) override;
    void CloseRequest() override;

    // UI thread: the values reported since the last call.
    PendingDisplay TakePending();

private:
    TBackupForm* form_;
    std::mutex mutex_;
    PendingDisplay pending_;
};

}  // namespace halvora
