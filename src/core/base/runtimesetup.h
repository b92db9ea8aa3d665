#pragma once

// Process set-up shared by the GUI, the command line and the tests.
namespace RuntimeSetup {

// After it: application name (the settings and data folders follow it), version.
void afterApplication();

} // namespace RuntimeSetup
