#pragma once

class QWebEngineCookieStore;

// Keeps the browser profile's cookie store and the shared cookie jar equal: the store's
// additions and removals (page scripts, responses shown in the browser, cookies loaded
// from disk) go into the jar, and what transfers change in the jar goes to the store.
namespace BrowserCookieMirror {

void attach(QWebEngineCookieStore* store);

} // namespace BrowserCookieMirror
