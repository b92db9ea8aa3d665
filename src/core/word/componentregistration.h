#pragma once

#include <QString>

// Registers the header/footer component with its registration tool, when that tool lies in
// the given folder (the per-user data folder). The tool is started and not awaited.
namespace ComponentRegistration {

// False when the tool is missing (then nothing is started); otherwise whether the type
// library file exists right after the start.
bool registerComponent(const QString& folder);

} // namespace ComponentRegistration
