#pragma once

#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QPointer>

class QWebEngineCookieStore;

// A cookie jar kept equal to a browser cookie store: changes made by transfers are written
// to the store, and the store's additions and removals (page scripts, responses shown in
// the browser, cookies loaded from disk) are copied into the jar.
class MirroredCookieJar final : public QNetworkCookieJar
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MirroredCookieJar)

public:
    explicit MirroredCookieJar(QObject* parent = nullptr);

    void attach(QWebEngineCookieStore* store);

    bool insertCookie(const QNetworkCookie& cookie) override;
    bool deleteCookie(const QNetworkCookie& cookie) override;

    // Every cookie held (all domains), for diagnostics and tests.
    QList<QNetworkCookie> cookies() const { return allCookies(); }

private:
    void adoptFromStore(const QNetworkCookie& cookie);
    void dropFromStore(const QNetworkCookie& cookie);
    void writeToStore(const QNetworkCookie& cookie, bool deletion);

    QPointer<QWebEngineCookieStore> m_store;
    bool m_fromStore = false; // copying a store change: do not echo it back
    bool m_inInsert = false;  // the base insert deletes the old copy first: not a removal
};
