#include "core/net/sharedcookiejar.h"

#include <QDateTime>
#include <QScopedValueRollback>

namespace {
bool isDeletion(const QNetworkCookie& cookie)
{
    return !cookie.isSessionCookie() && cookie.expirationDate() < QDateTime::currentDateTimeUtc();
}
} // namespace

SharedCookieJar::SharedCookieJar(QObject* parent) : QNetworkCookieJar(parent)
{
}

bool SharedCookieJar::insertCookie(const QNetworkCookie& cookie)
{
    bool inserted = false;
    {
        const QScopedValueRollback<bool> inInsert(m_inInsert, true);
        inserted = QNetworkCookieJar::insertCookie(cookie);
    }
    if (!m_fromOutside)
        emit changedByTransfer(cookie, isDeletion(cookie));
    return inserted;
}

bool SharedCookieJar::deleteCookie(const QNetworkCookie& cookie)
{
    const bool deleted = QNetworkCookieJar::deleteCookie(cookie);
    if (deleted && !m_fromOutside && !m_inInsert)
        emit changedByTransfer(cookie, true);
    return deleted;
}

void SharedCookieJar::adoptExternal(const QNetworkCookie& cookie)
{
    const QScopedValueRollback<bool> fromOutside(m_fromOutside, true);
    QNetworkCookieJar::insertCookie(cookie);
}

void SharedCookieJar::dropExternal(const QNetworkCookie& cookie)
{
    const QScopedValueRollback<bool> fromOutside(m_fromOutside, true);
    QNetworkCookieJar::deleteCookie(cookie);
}
