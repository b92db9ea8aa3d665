#pragma once

#include <QString>

// The embedded browser's rendering mode as stored per executable in the registry store:
// value "<executable>.exe" under the browser-emulation feature key, a 32-bit number.
namespace BrowserEmulation {

QString featureKeyPath();
QString valueName();

// Version name ("IE11" ... "IE7", or "IE默认" for any other value) and mode (1 or 2).
QString storedBrowserEmulation(int osBits, int* mode);
// Removes the value, then writes the table value of the version name (mode 2 or else
// mode 1); an unknown name (the default choice) only removes it. With osBits 64 both views
// are changed. Failures are silent.
void setBrowserEmulation(const QString& versionName, int mode, int osBits);

} // namespace BrowserEmulation
