#include "gui/platform/browsercookiemirror.h"

#include "core/net/sharedcookiejar.h"
#include "core/net/sharedcookies.h"

#include <QNetworkCookie>
#include <QUrl>
#include <QWebEngineCookieStore>

namespace {

void writeToStore(QWebEngineCookieStore* store, const QNetworkCookie& cookie, bool deletion)
{
    // A jar cookie whose domain has no leading dot belongs to that host only; the browser
    // keeps it host-only when it gets the host as origin and no domain attribute.
    QNetworkCookie copy = cookie;
    QString host = cookie.domain();
    if (host.startsWith(QLatin1Char('.')))
        host.remove(0, 1);
    else
        copy.setDomain(QString());
    if (host.isEmpty())
        return;
    QUrl origin;
    origin.setScheme(cookie.isSecure() ? QStringLiteral("https") : QStringLiteral("http"));
    origin.setHost(host);
    origin.setPath(QStringLiteral("/"));
    if (deletion)
        store->deleteCookie(copy, origin);
    else
        store->setCookie(copy, origin);
}

} // namespace

namespace BrowserCookieMirror {

void attach(QWebEngineCookieStore* store)
{
    if (!store)
        return;
    SharedCookieJar* jar = SharedCookies::jar();
    QObject::connect(store, &QWebEngineCookieStore::cookieAdded, jar,
                     &SharedCookieJar::adoptExternal);
    QObject::connect(store, &QWebEngineCookieStore::cookieRemoved, jar,
                     &SharedCookieJar::dropExternal);
    QObject::connect(jar, &SharedCookieJar::changedByTransfer, store,
                     [store](const QNetworkCookie& cookie, bool deletion) {
                         writeToStore(store, cookie, deletion);
                     });
    // Cookies that transfers received before the browser existed go to the browser;
    // the browser's stored cookies come back through cookieAdded.
    for (const QNetworkCookie& cookie : jar->cookies())
        writeToStore(store, cookie, false);
    store->loadAllCookies();
}

} // namespace BrowserCookieMirror
