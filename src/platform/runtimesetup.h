#pragma once

// Process set-up shared by the GUI, the command line and the tests.
namespace RuntimeSetup {

// Before the application object: the browser engine's needs (shared GL contexts,
// the sandbox switched off only when running as root).
void beforeApplication();
// After it: application name (the settings and data folders follow it), version.
void afterApplication();

} // namespace RuntimeSetup
