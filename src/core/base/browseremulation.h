#pragma once

#include <QString>

// The embedded browser's rendering mode as stored per executable in the registry store:
// value "<executable>.exe" under the browser-emulation feature key, a 32-bit number.
namespace BrowserEmulation {

QString featureKeyPath();
QString valueName();

// The name that stands for no stored emulation: "IE默认".
QString defaultVersionName();
// True for the names of the table: "IE7" ... "IE11", exactly as written.
bool isVersionName(const QString& name);

// Version name ("IE11" ... "IE7", or "IE默认" for any other value) and mode (1 or 2).
QString storedBrowserEmulation(int osBits, int* mode);
// Removes the value, then writes the table value of the version name (mode 2 or else
// mode 1); an unknown name (the default choice) only removes it. With osBits 64 both views
// are changed. Failures are silent.
void setBrowserEmulation(const QString& versionName, int mode, int osBits);

// The User-Agent header the embedded browsers send for a version name ("IE7" ... "IE11", any
// letter case); empty for any other name, which keeps the browser engine's own.
QString userAgentOf(const QString& versionName);

} // namespace BrowserEmulation
