#pragma once
// Windows built from layouts whose labels wrap: Qt does not make a window
// tall enough for text that wraps at the window's width, so a longer text or
// a larger font would cut the last lines. This keeps a window at least as
// large as its design size and as its layout needs at its present width.

#include <QSize>

class QWidget;

namespace halvora {

// Raises (or lowers again, never below least) the window's minimum size to
// what its layout needs at the present width, and grows the window to it.
// Call it after texts change and when the window's width changes.
void FitWindowToContents(QWidget* window, QSize least);

}  // namespace halvora
