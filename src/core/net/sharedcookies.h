#pragma once

class QNetworkAccessManager;
class QObject;
class SharedCookieJar;

// The one cookie store of the program. Every transfer (downloads, requests, logins) uses
// the jar below; in the GUI the browser profile mirrors it both ways, so a login done in a
// browser is what downloads rely on, and a cookie set by a download is seen by the pages.
namespace SharedCookies {

// The shared jar, created on first use. Never delete it.
SharedCookieJar* jar();

// A new access manager that sends and stores cookies through the shared jar.
QNetworkAccessManager* newAccessManager(QObject* parent = nullptr);

} // namespace SharedCookies
