#pragma once
// Holds the copy thread's reports until the window that shows them exists.
// The copy starts before the window library is even loaded; what the thread
// reported meanwhile reaches the window when it attaches, as if it had been
// there from the start: the rare reports (job caption, status line, phase,
// animation, close request) in their order, the frequent ones (the current
// path, the bars) by their latest value only, so the wait costs no memory
// on a tree of many files.

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/core/export.h"
#include "runtime/core/copy_observer.h"

namespace halvora {

class HALVORA_EXPORT CopyObserverRelay : public CopyObserver {
public:
    // Hands over what was held, then passes every report straight on.
    void Attach(CopyObserver& target);
    // Holds the reports again (the window goes away before the thread).
    void Detach();

    void JobCaption(const std::string& text) override;
    void StatusLine(const std::string& text) override;
    void PhaseChanged(int phase) override;
    void AnimationOn() override;
    void Progress(std::optional<int> filePercent, std::optional<int> jobPercent) override;
    void CurrentPath(const std::string& path) override;
    void CloseRequest() override;

private:
    struct Report {
        enum class Kind { Caption, Status, Phase, Animation, Close } kind;
        std::string text;
        int phase = 0;
    };

    std::mutex mutex_;
    CopyObserver* target_ = nullptr;
    std::vector<Report> held_;
    // A path reported after the last status line.
    std::optional<std::string> path_;
    std::optional<int> filePercent_;
    std::optional<int> jobPercent_;
};

}  // namespace halvora
