#include "common/gui/fresh_enter_key.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

namespace halvora {

namespace {
bool IsEnter(const QEvent* event) {
    const auto* key = static_cast<const QKeyEvent*>(event);
    return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
}
}  // namespace

FreshEnterKey::FreshEnterKey(QWidget* window, std::function<void()> action)
    : QObject(window), window_(window), action_(std::move(action)) {
    // The application sees a key before the focused widget does, so no
    // button, combo box or dialog default acts on it first.
    qApp->installEventFilter(this);
}

FreshEnterKey::~FreshEnterKey() {
    if (qApp != nullptr) qApp->removeEventFilter(this);
}

bool FreshEnterKey::InWindow(QObject* watched) const {
    if (window_.isNull() || !watched->isWidgetType()) return false;
    return static_cast<QWidget*>(watched)->window() == window_->window();
}

bool FreshEnterKey::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            break;
        case QEvent::Hide:
        case QEvent::WindowDeactivate:
            // A press that began before a box came up ends outside this window.
            if (!window_.isNull() && watched == window_->window()) pressSeen_ = false;
            return false;
        default:
            return false;
    }
    if (!IsEnter(event) || !InWindow(watched)) return false;
    const auto* key = static_cast<const QKeyEvent*>(event);
    if (!window_->window()->isVisible()) return true;
    if (event->type() == QEvent::KeyPress) {
        if (!key->isAutoRepeat()) pressSeen_ = true;
        return true;
    }
    if (key->isAutoRepeat() || !pressSeen_) return true;
    pressSeen_ = false;
    if (action_) action_();
    return true;
}

}  // namespace halvora
