#pragma once

#include <QNetworkCookie>
#include <QNetworkCookieJar>

// The program's cookie jar. Changes that transfers make are announced, so the browser's
// cookie store can follow them; changes that come from the browser are taken in without
// being announced back.
class SharedCookieJar final : public QNetworkCookieJar
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SharedCookieJar)

public:
    explicit SharedCookieJar(QObject* parent = nullptr);

    bool insertCookie(const QNetworkCookie& cookie) override;
    bool deleteCookie(const QNetworkCookie& cookie) override;

    // Every cookie held (all domains).
    QList<QNetworkCookie> cookies() const { return allCookies(); }

    // A cookie the browser added or removed.
    void adoptExternal(const QNetworkCookie& cookie);
    void dropExternal(const QNetworkCookie& cookie);

signals:
    // A transfer set (deletion false) or removed (true) a cookie.
    void changedByTransfer(const QNetworkCookie& cookie, bool deletion);

private:
    bool m_fromOutside = false; // taking in a browser change: do not echo it back
    bool m_inInsert = false;    // the base insert deletes the old copy first: not a removal
};
