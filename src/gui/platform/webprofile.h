#pragma once

class QWebEngineProfile;

// The one browser profile of the program: every embedded browser uses it, so a login in
// one browser is seen by all of them and by the transfers (its cookie store is mirrored
// with the shared cookie jar). Storage, cookies and disk cache persist across runs.
namespace WebProfile {

// Created on first use (needs the GUI application object).
QWebEngineProfile* shared();

} // namespace WebProfile
