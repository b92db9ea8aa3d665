#pragma once

#include <QRect>
#include <QString>

class QWidget;

// A window's position and size kept in the settings store, in the section named after the
// window (its objectName), in twips (pixels × 15).
namespace UiHelpers {

// "width*height" of the primary screen in pixels; empty without a screen.
QString screenResolution();

// A maximized window stores only "分辨率" = "0*0"; any other state stores the screen
// resolution and top, left, width and height.
void saveWindowPlacement(QWidget* window);
// Maximizes the window when the stored resolution differs from the current one (first run,
// saved maximized, other screen); otherwise applies the stored geometry, never narrower than
// 4000 or lower than 3000 twips, in the normal window state, kept on the screen.
void restoreWindowPlacement(QWidget* window);

// The frame rectangle moved (and shrunk when it must be) so that it lies wholly inside the
// available area.
QRect fitInside(const QRect& frame, const QRect& available);
// Moves and, when it must, shrinks a top-level window so that its frame lies wholly on the
// available area of the screen it is mostly on (the primary screen when none).
void keepOnScreen(QWidget* window);
// From now on every top-level window is kept on the screen as it is shown; one without a
// position of its own is centred there.
void keepWindowsOnScreen();

} // namespace UiHelpers
