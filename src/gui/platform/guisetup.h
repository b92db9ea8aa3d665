#pragma once

#include <QIcon>

// What a process with windows adds to the common set-up.
namespace GuiSetup {

// Before the application object: the browser engine's needs (shared GL contexts, the
// sandbox switched off only when running as root).
void beforeApplication();
// After it: the compiled-in pictures, the real dialogs and the real desktop.
void afterApplication();
// The program's icon in the sizes a desktop asks for.
QIcon programIcon();

} // namespace GuiSetup
