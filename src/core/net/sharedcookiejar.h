#pragma once

#include <QMutex>
#include <QNetworkCookie>
#include <QNetworkCookieJar>

// The program's cookie jar. Changes that transfers make are announced, so the browser's
// cookie store can follow them; changes that come from the browser are taken in without
// being announced back. Transfers on the transfer thread use it too, so every access is
// serialised.
class SharedCookieJar final : public QNetworkCookieJar
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SharedCookieJar)

public:
    explicit SharedCookieJar(QObject* parent = nullptr);

    QList<QNetworkCookie> cookiesForUrl(const QUrl& url) const override;
    bool setCookiesFromUrl(const QList<QNetworkCookie>& cookieList, const QUrl& url) override;
    bool insertCookie(const QNetworkCookie& cookie) override;
    bool updateCookie(const QNetworkCookie& cookie) override;
    bool deleteCookie(const QNetworkCookie& cookie) override;

    // Every cookie held (all domains).
    QList<QNetworkCookie> cookies() const;

    // A cookie the browser added or removed.
    void adoptExternal(const QNetworkCookie& cookie);
    void dropExternal(const QNetworkCookie& cookie);

signals:
    // A transfer set (deletion false) or removed (true) a cookie.
    void changedByTransfer(const QNetworkCookie& cookie, bool deletion);

private:
    mutable QRecursiveMutex m_lock; // the base calls insertCookie from setCookiesFromUrl
    bool m_fromOutside = false;     // taking in a browser change: do not echo it back
    bool m_inInsert = false;        // the base insert deletes the old copy first: not a removal
};
