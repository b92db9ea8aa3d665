#pragma once

class QNetworkAccessManager;
class QNetworkCookieJar;
class QObject;
class QWebEngineCookieStore;

// The one cookie store of the program. Every transfer (downloads, requests, logins) uses
// the jar below; in the GUI it is mirrored both ways with the browser profile's cookie
// store, so a login done in a browser is what downloads rely on, and a cookie set by a
// download response is seen by the pages.
namespace SharedCookies {

// The shared jar (created on first use; in a GUI process this also creates the browser
// profile and loads its stored cookies). Never delete it.
QNetworkCookieJar* jar();

// A new access manager that sends and stores cookies through the shared jar.
QNetworkAccessManager* newAccessManager(QObject* parent = nullptr);

// Mirrors the jar with a browser cookie store (done by the browser profile).
void attachBrowserStore(QWebEngineCookieStore* store);

} // namespace SharedCookies
