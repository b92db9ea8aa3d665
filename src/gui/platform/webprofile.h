#pragma once

class QString;
class QWebEngineProfile;

// The one browser profile of the program: every embedded browser uses it, so a login in
// one browser is seen by all of them and by the transfers (its cookie store is mirrored
// with the shared cookie jar). Storage, cookies and disk cache persist across runs.
namespace WebProfile {

// Created on first use (needs the GUI application object).
QWebEngineProfile* shared();

// The User-Agent every page of the profile sends from now on: that of the browser version
// chosen in the options ("IE7" ... "IE11"), or the browser engine's own for any other name.
// The transfers keep their own.
void setEmulatedBrowser(const QString& versionName);

} // namespace WebProfile
