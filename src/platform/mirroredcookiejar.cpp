#include "platform/mirroredcookiejar.h"

#include <QDateTime>
#include <QNetworkCookie>
#include <QUrl>
#include <QWebEngineCookieStore>

namespace {
bool isDeletion(const QNetworkCookie& cookie)
{
    return !cookie.isSessionCookie() && cookie.expirationDate() < QDateTime::currentDateTimeUtc();
}

// A flag that is set for one scope.
class ScopedFlag
{
public:
    explicit ScopedFlag(bool& flag) : m_flag(flag), m_old(flag) { m_flag = true; }
    ~ScopedFlag() { m_flag = m_old; }
    ScopedFlag(const ScopedFlag&) = delete;
    ScopedFlag& operator=(const ScopedFlag&) = delete;

private:
    bool& m_flag;
    bool m_old;
};
} // namespace

MirroredCookieJar::MirroredCookieJar(QObject* parent) : QNetworkCookieJar(parent)
{
}

void MirroredCookieJar::attach(QWebEngineCookieStore* store)
{
    if (!store || store == m_store)
        return;
    m_store = store;
    connect(store, &QWebEngineCookieStore::cookieAdded, this, &MirroredCookieJar::adoptFromStore);
    connect(store, &QWebEngineCookieStore::cookieRemoved, this, &MirroredCookieJar::dropFromStore);
    // Cookies that transfers received before the browser existed go to the browser;
    // the browser's stored cookies come back through cookieAdded.
    for (const QNetworkCookie& cookie : allCookies())
        writeToStore(cookie, false);
    store->loadAllCookies();
}

bool MirroredCookieJar::insertCookie(const QNetworkCookie& cookie)
{
    bool inserted = false;
    {
        ScopedFlag inInsert(m_inInsert);
        inserted = QNetworkCookieJar::insertCookie(cookie);
    }
    if (!m_fromStore)
        writeToStore(cookie, isDeletion(cookie));
    return inserted;
}

bool MirroredCookieJar::deleteCookie(const QNetworkCookie& cookie)
{
    const bool deleted = QNetworkCookieJar::deleteCookie(cookie);
    if (deleted && !m_fromStore && !m_inInsert)
        writeToStore(cookie, true);
    return deleted;
}

void MirroredCookieJar::adoptFromStore(const QNetworkCookie& cookie)
{
    ScopedFlag fromStore(m_fromStore);
    QNetworkCookieJar::insertCookie(cookie);
}

void MirroredCookieJar::dropFromStore(const QNetworkCookie& cookie)
{
    ScopedFlag fromStore(m_fromStore);
    QNetworkCookieJar::deleteCookie(cookie);
}

void MirroredCookieJar::writeToStore(const QNetworkCookie& cookie, bool deletion)
{
    if (!m_store)
        return;
    // A jar cookie whose domain has no leading dot belongs to that host only; the browser
    // keeps it host-only when it gets the host as origin and no domain attribute.
    QNetworkCookie copy = cookie;
    QString host = cookie.domain();
    if (host.startsWith(QLatin1Char('.')))
        host.remove(0, 1);
    else
        copy.setDomain(QString());
    QUrl origin;
    origin.setScheme(cookie.isSecure() ? QStringLiteral("https") : QStringLiteral("http"));
    origin.setHost(host);
    origin.setPath(QStringLiteral("/"));
    if (host.isEmpty())
        return;
    if (deletion)
        m_store->deleteCookie(copy, origin);
    else
        m_store->setCookie(copy, origin);
}
