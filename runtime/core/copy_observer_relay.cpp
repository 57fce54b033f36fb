/*
 * Stands between the copy thread and an observer that may come late: a report is either passed to
 * the target or stored, and attaching replays the store. One mutex guards the target and the
 * stored reports, and it stays locked during calls to the target. A target must therefore not call
 * back into the relay from within a report, as std::mutex is not recursive.
 */
#include "runtime/core/copy_observer_relay.h"

namespace halvora {

void CopyObserverRelay::Attach(CopyObserver& target) {
    std::lock_guard lock(mutex_);
    for (const Report& report : held_) {
        switch (report.kind) {
            case Report::Kind::Caption:
                target.JobCaption(report.text);
                break;
            case Report::Kind::Status:
                target.StatusLine(report.text);
                break;
            case Report::Kind::Phase:
                target.PhaseChanged(report.phase);
                break;
            case Report::Kind::Animation:
                target.AnimationOn();
                break;
            case Report::Kind::Close:
                target.CloseRequest();
                break;
        }
    }
    held_.clear();
    // The path comes after the status lines because it is kept only if reported after the last of
    // them.
    if (path_) target.CurrentPath(*path_);
    if (filePercent_ || jobPercent_) target.Progress(filePercent_, jobPercent_);
    path_.reset();
    filePercent_.reset();
    jobPercent_.reset();
    // Set last and under the same lock, so no new report can reach the target ahead of the held
    // ones.
    target_ = &target;
}

void CopyObserverRelay::Detach() {
    std::lock_guard lock(mutex_);
    // Taking the lock waits for a report in progress to finish; from then on the relay no longer
    // uses the target.
    target_ = nullptr;
}

void CopyObserverRelay::JobCaption(const std::string& text) {
    std::lock_guard lock(mutex_);
    if (target_ != nullptr) return target_->JobCaption(text);
    held_.push_back({Report::Kind::Caption, text});
}

void CopyObserverRelay::StatusLine(const std::string& text) {
    std::lock_guard lock(mutex_);
    if (target_ != nullptr) return target_->StatusLine(text);
    // The status line replaces the path shown so far.
    path_.reset();
    held_.push_back({Report::Kind::Status, text});
}

void CopyObserverRelay::PhaseChanged(int phase) {
    std::lock_guard lock(mutex_);
    if (target_ != nullptr) return target_->PhaseChanged(phase);
    held_.push_back({Report::Kind::Phase, {}, phase});
}

void CopyObserverRelay::AnimationOn() {
    std::lock_guard lock(mutex_);
    if (target_ != nullptr) return target_->AnimationOn();
    held_.push_back({Report::Kind::Animation, {}});
}

void CopyObserverRelay::Progress(std::optional<int> filePercent, std::optional<int> jobPercent) {
    std::lock_guard lock(mutex_);
    if (target_ != nullptr) return target_->Progress(filePercent, jobPercent);
    // Each bar keeps its own latest value: (40, nullopt) followed by (nullopt, 10) is held as (40,
    // 10).
    if (filePercent) filePercent_ = filePercent;
    if (jobPercent) jobPercent_ = jobPercent;
}

void CopyObserverRelay::CurrentPath(const std::string& path) {
    std::lock_guard lock(mutex_);
    if (target_ != nullptr) return target_->CurrentPath(path);
    path_ = path;
}

void CopyObserverRelay::CloseRequest() {
    std::lock_guard lock(mutex_);
    if (target_ != nullptr) return target_->CloseRequest();
    held_.push_back({Report::Kind::Close, {}});
}

}  // namespace halvora
