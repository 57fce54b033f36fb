#pragma once
// What the copy thread reports to the window. Every call comes on the copy
// thread and must not make it wait for the window: the run keeps the latest
// of each report (RunProgress) and the window reads them on its own thread.

#include <optional>
#include <string>

namespace halvora {

class CopyObserver {
public:
    virtual ~CopyObserver() = default;

    // "INFO_2 n INFO_2_A JobCount", for the upper label.
    virtual void JobCaption(const std::string& text) = 0;
    // INFO_2_B while browsing, INFO_2_C while synchronising, for the lower label.
    virtual void StatusLine(const std::string& text) = 0;
    // 1 browse, 2 copy, 3 synchronise.
    virtual void PhaseChanged(int phase) = 0;
    // At the start of each job.
    virtual void AnimationOn() = 0;
    // File bar and job bar, 0 to 100; nullopt keeps a bar where it is.
    virtual void Progress(std::optional<int> filePercent, std::optional<int> jobPercent) = 0;
    // The entry being visited in the copy phase (full path, unshortened).
    // The window shows the latest one when it next looks.
    virtual void CurrentPath(const std::string& path) = 0;
    // After the last job: the run is finished and the window should close.
    virtual void CloseRequest() = 0;
};

// Hears nothing: for a copy that nobody watches, and the base of an observer
// that listens for one report only.
class QuietCopyObserver : public CopyObserver {
public:
    void JobCaption(const std::string&) override {}
    void StatusLine(const std::string&) override {}
    void PhaseChanged(int) override {}
    void AnimationOn() override {}
    void Progress(std::optional<int>, std::optional<int>) override {}
    void CurrentPath(const std::string&) override {}
    void CloseRequest() override {}
};

}  // namespace halvora
