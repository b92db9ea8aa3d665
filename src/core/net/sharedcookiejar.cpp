/*
 * Puts a lock around the Qt cookie jar and reports the changes that transfers make to it. Changes
 * that come in through adoptExternal and dropExternal are applied without a report, so they are
 * not echoed back. Two flags, guarded by the same lock, tell the overrides what caused a nested
 * call.
 */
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

QList<QNetworkCookie> SharedCookieJar::cookiesForUrl(const QUrl& url) const
{
    const QMutexLocker locker(&m_lock);
    return QNetworkCookieJar::cookiesForUrl(url);
}

bool SharedCookieJar::setCookiesFromUrl(const QList<QNetworkCookie>& cookieList, const QUrl& url)
{
    const QMutexLocker locker(&m_lock);
    // The base class calls the insertCookie override from here, which takes m_lock again on the
    // same thread.
    return QNetworkCookieJar::setCookiesFromUrl(cookieList, url);
}

QList<QNetworkCookie> SharedCookieJar::cookies() const
{
    const QMutexLocker locker(&m_lock);
    return allCookies();
}

bool SharedCookieJar::updateCookie(const QNetworkCookie& cookie)
{
    const QMutexLocker locker(&m_lock);
    return QNetworkCookieJar::updateCookie(cookie);
}

bool SharedCookieJar::insertCookie(const QNetworkCookie& cookie)
{
    const QMutexLocker locker(&m_lock);
    bool inserted = false;
    {
        // The base insert first calls the virtual deleteCookie to replace an older cookie; the
        // flag keeps that step from being reported as a removal.
        const QScopedValueRollback<bool> inInsert(m_inInsert, true);
        inserted = QNetworkCookieJar::insertCookie(cookie);
    }
    // Reported even when nothing was inserted, since a cookie that has already expired is a
    // request to remove it.
    if (!m_fromOutside)
        emit changedByTransfer(cookie, isDeletion(cookie));
    return inserted;
}

bool SharedCookieJar::deleteCookie(const QNetworkCookie& cookie)
{
    const QMutexLocker locker(&m_lock);
    const bool deleted = QNetworkCookieJar::deleteCookie(cookie);
    if (deleted && !m_fromOutside && !m_inInsert)
        emit changedByTransfer(cookie, true);
    return deleted;
}

void SharedCookieJar::adoptExternal(const QNetworkCookie& cookie)
{
    const QMutexLocker locker(&m_lock);
    // The qualified call skips the insertCookie override, but the base insert still reaches the
    // virtual deleteCookie, which this flag silences.
    const QScopedValueRollback<bool> fromOutside(m_fromOutside, true);
    QNetworkCookieJar::insertCookie(cookie);
}

void SharedCookieJar::dropExternal(const QNetworkCookie& cookie)
{
    const QMutexLocker locker(&m_lock);
    const QScopedValueRollback<bool> fromOutside(m_fromOutside, true);
    QNetworkCookieJar::deleteCookie(cookie);
}
