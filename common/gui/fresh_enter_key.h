#pragma once
// Enter that acts only on a key press this window saw begin. A Return that
// was already held down when the window appeared (its release lost when the
// box before it closed), or that repeats by itself, must never start, write
// or delete something nobody chose. The action runs on the release of a
// real (not auto-repeated) press that reached this window.

#include <QObject>
#include <QPointer>
#include <functional>

class QWidget;

namespace halvora {

class FreshEnterKey : public QObject {
    Q_OBJECT

public:
    // Watches Return and Enter for every widget of window's top-level window
    // and runs action instead of what the focused widget would do with them.
    FreshEnterKey(QWidget* window, std::function<void()> action);
    ~FreshEnterKey() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool InWindow(QObject* watched) const;

    QPointer<QWidget> window_;
    std::function<void()> action_;
    bool pressSeen_ = false;
};

}  // namespace halvora
