/*
 * Checks that the embedded browser and the program's own transfers work with one set of cookies,
 * in both directions. A fake site sets cookies and echoes those it is sent; get() asks it through
 * a new access manager, sentByBrowser() through a browser page. Cookies cross between the two
 * sides with a delay, so the receiving side is asked again until it agrees or time runs out. The
 * jar lives on from test to test, which is why each cookie test uses a name of its own.
 */
#include "core/net/sharedcookiejar.h"
#include "core/net/sharedcookies.h"
#include "gui/platform/webbrowser.h"
#include "support/browserwait.h"
#include "support/fakesiteprocess.h"
#include "support/guitestmain.h"

#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QPointer>
#include <QSignalSpy>
#include <memory>

class TestSharedCookies : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(m_site.start()); }

    void managers_shareOneJarThatOutlivesThem()
    {
        // Becomes null if the jar is destroyed, which the check after both deletions relies on.
        const QPointer<SharedCookieJar> jar = SharedCookies::jar();
        auto* first = SharedCookies::newAccessManager();
        auto* second = SharedCookies::newAccessManager();
        QVERIFY(first->cookieJar() == static_cast<QNetworkCookieJar*>(SharedCookies::jar()));
        QVERIFY(second->cookieJar() == static_cast<QNetworkCookieJar*>(SharedCookies::jar()));
        // An access manager becomes the parent of a jar set on it and would delete it along with
        // itself, unless the jar is given another parent afterwards.
        delete first;
        QVERIFY(second->cookieJar() == static_cast<QNetworkCookieJar*>(SharedCookies::jar()));
        delete second;
        QVERIFY(jar);
        QCOMPARE(SharedCookies::jar(), jar.data());
    }

    void browserLogin_isSentByTransfers()
    {
        WebBrowser browser;
        QVERIFY(navigateAndWait(browser,
                                m_site.url(QStringLiteral("/cookie/set?name=fromPage&value=p1"))));
        QTRY_VERIFY_WITH_TIMEOUT(get(QStringLiteral("/cookie/echo")).contains("fromPage=p1"), 5000);
    }

    void pageScriptCookie_isSentByTransfers()
    {
        WebBrowser browser;
        // A page of the site has to be open first: document.cookie stores for the host of the
        // current page.
        QVERIFY(navigateAndWait(browser, m_site.url(QStringLiteral("/cookie/echo"))));
        browser.evaluate(QStringLiteral("document.cookie = 'fromScript=s1; path=/'; 1"));
        QTRY_VERIFY_WITH_TIMEOUT(get(QStringLiteral("/cookie/echo")).contains("fromScript=s1"),
                                 5000);
    }

    void transferResponseCookie_isSeenByBrowser()
    {
        get(QStringLiteral("/cookie/set?name=fromTransfer&value=t1"));
        WebBrowser browser;
        // The write into the browser's store is asynchronous: reload until it shows.
        QTRY_VERIFY_WITH_TIMEOUT(sentByBrowser(browser).contains(QLatin1String("fromTransfer=t1")),
                                 8000);
        const std::optional<PageSnapshot> page = browser.snapshot();
        QVERIFY(page);
        // The cookie must be visible to scripts in the page too, not just be sent with its
        // requests.
        QVERIFY(page->cookie.contains(QLatin1String("fromTransfer=t1")));
    }

    void transferDeletion_reachesBrowser()
    {
        get(QStringLiteral("/cookie/set?name=gone&value=g1"));
        WebBrowser browser;
        // The browser has to hold the cookie first; otherwise its absence at the end would prove
        // nothing.
        QTRY_VERIFY_WITH_TIMEOUT(sentByBrowser(browser).contains(QLatin1String("gone=g1")), 8000);
        // A cookie is deleted by setting it again with an expiry in the past. Name, domain and
        // path identify it, so the path must match; the domain comes from the address passed
        // along.
        QNetworkCookie expired("gone", "g1");
        expired.setPath(QStringLiteral("/"));
        expired.setExpirationDate(QDateTime::currentDateTimeUtc().addDays(-1));
        SharedCookies::jar()->setCookiesFromUrl({expired}, QUrl(m_site.url()));
        // Asked once without retries: the jar itself must have dropped the cookie at once, and
        // only the browser may lag behind.
        QVERIFY(!get(QStringLiteral("/cookie/echo")).contains("gone="));
        QTRY_VERIFY_WITH_TIMEOUT(!sentByBrowser(browser).contains(QLatin1String("gone=")), 8000);
    }

private:
    QByteArray get(const QString& path)
    {
        // The reply is deleted before the manager goes out of scope, so it never outlives its
        // owner.
        std::unique_ptr<QNetworkAccessManager> manager(SharedCookies::newAccessManager());
        QNetworkReply* reply = manager->get(QNetworkRequest(QUrl(m_site.url(path))));
        QSignalSpy finished(reply, &QNetworkReply::finished);
        // Waiting for a signal that has already been sent would use up the full five seconds.
        // After a timeout the function returns whatever has arrived.
        if (!reply->isFinished())
            finished.wait(5000);
        const QByteArray body = reply->readAll();
        delete reply;
        return body;
    }

    // An empty result means that the page did not load in time or gave no snapshot.
    QString sentByBrowser(WebBrowser& browser)
    {
        if (!navigateAndWait(browser, m_site.url(QStringLiteral("/cookie/echo")), 5000))
            return {};
        const std::optional<PageSnapshot> page = browser.snapshot();
        return page ? page->html : QString();
    }

    FakeSiteProcess m_site;
};

ZIYUAN_TEST_MAIN(TestSharedCookies)
#include "test_sharedcookies.moc"
