/*
 * Measures the layout afresh, sets the window's minimum size from it and enlarges the window only
 * where it is too small.
 */
#include "common/gui/window_fit.h"

#include <QLayout>
#include <QWidget>
#include <algorithm>

namespace halvora {

void FitWindowToContents(QWidget* window, QSize least) {
    QLayout* layout = window->layout();
    if (layout == nullptr) return;
    // Drops cached size hints, which may predate a text change.
    layout->invalidate();
    layout->activate();
    const QSize needed = layout->totalMinimumSize().expandedTo(least);
    window->setMinimumWidth(needed.width());
    const int width = std::max(window->width(), needed.width());
    int height = needed.height();
    if (layout->hasHeightForWidth()) {
        // Wrapped text needing 340 pixels lifts a height of 300 to 340.
        height = std::max(height, layout->totalHeightForWidth(width));
    }
    window->setMinimumHeight(height);
    if (window->width() < width || window->height() < height) {
        window->resize(width, std::max(window->height(), height));
    }
}

}  // namespace halvora
