#pragma once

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
// 4000 or lower than 3000 twips, in the normal window state.
void restoreWindowPlacement(QWidget* window);

} // namespace UiHelpers
