#pragma once

#include <QString>

// The embedded browser's rendering mode as stored per executable.
namespace BrowserEmulation {

// Version name ("IE11" ... "IE7", or "IE默认") and mode (1 or 2) from the stored value.
QString GetBrowserEmulation(int osBits, int* mode);
void SetBrowserEmulation(const QString& versionName, int mode, int osBits);

} // namespace BrowserEmulation
