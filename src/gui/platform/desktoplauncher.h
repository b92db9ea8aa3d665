#pragma once

// The real desktop behind the shell helpers: the default browser and file handlers, the
// file manager that selects an item, and the notification sounds.
namespace DesktopLauncher {

void install();

} // namespace DesktopLauncher
