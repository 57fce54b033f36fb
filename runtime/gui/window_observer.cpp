#include "runtime/gui/window_observer.h"

#include <QMetaObject>

#include "runtime/gui/backup_form.h"

namespace halvora {

// The form outlives the copy thread (it joins it), and a call queued on a form
// that is gone is dropped by Qt, so a plain pointer is enough.
WindowObserver::WindowObserver(TBackupForm& form) : form_(&form) {}

void WindowObserver::JobCaption(const std::string& text) {
    QMetaObject::invokeMethod(
        form_, [form = form_, text] { form->ShowJobCaption(text); }, Qt::QueuedConnection);
}

void WindowObserver::StatusLine(const std::string& text) {
    {
        std::lock_guard lock(mutex_);
        pending_.Label2 = text;
        pending_.Label2IsPath = false;
    }
    // A status line replaces any path not yet shown and appears at once.
    QMetaObject::invokeMethod(
        form_, [form = form_] { form->ShowPending(); }, Qt::QueuedConnection);
}

void WindowObserver::PhaseChanged(int phase) {
    QMetaObject::invokeMethod(
        form_, [form = form_, phase] { form->SetPhase(phase); }, Qt::QueuedConnection);
}

void WindowObserver::AnimationOn() {
    QMetaObject::invokeMethod(
        form_, [form = form_] { form->SwitchAnimationOn(); }, Qt::QueuedConnection);
}

void WindowObserver::Progress(std::optional<int> filePercent, std::optional<int> jobPercent) {
    std::lock_guard lock(mutex_);
    if (filePercent) pending_.FilePercent = filePercent;
    if (jobPercent) pending_.JobPercent = jobPercent;
}

void WindowObserver::CurrentPath(const std::string& path) {
    std::lock_guard lock(mutex_);
    pending_.Label2 = path;
    pending_.Label2IsPath = true;
}

void WindowObserver::CloseRequest() {
    QMetaObject::invokeMethod(
        form_, [form = form_] { form->CloseRequested(); }, Qt::QueuedConnection);
}

PendingDisplay WindowObserver::TakePending() {
    std::lock_guard lock(mutex_);
    PendingDisplay taken = std::move(pending_);
    pending_ = {};
    return taken;
}

}  // namespace halvora
