#include "core/base/messageloop.h"
#include "core/harvest/harvestlist.h"
#include "core/harvest/harvestsession.h"
#include "core/harvest/pagesource.h"
#include "support/fakesiteprocess.h"
#include "support/testenvironment.h"

#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkReply>

namespace {

// Holds copies of what a reply gave, so it stays valid after the reply is deleted. The status
// remains 0 when no HTTP answer came.
struct Fetched
{
    int status = 0;
    QByteArray body;
    QList<QNetworkReply::RawHeaderPair> headers;
};

// A null body sends a GET; one that is empty but not null would still be posted. The call returns
// only after the wait ends, and requests made through the same manager share its cookies.
Fetched fetch(QNetworkAccessManager& network, const QString& address,
              const QByteArray& postBody = QByteArray())
{
    QNetworkRequest request{QUrl(address)};
    QNetworkReply* reply = nullptr;
    if (postBody.isNull()) {
        reply = network.get(request);
    } else {
        request.setHeader(QNetworkRequest::ContentTypeHeader,
                          QByteArrayLiteral("application/x-www-form-urlencoded"));
        reply = network.post(request, postBody);
    }
    MessageLoop::waitFor([reply] { return reply->isFinished(); }, 10000);
    Fetched fetched;
    fetched.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    fetched.body = reply->readAll();
    fetched.headers = reply->rawHeaderPairs();
    // The reply belongs to the caller of get() or post() and is deleted from the event loop, after
    // its data has been copied out.
    reply->deleteLater();
    return fetched;
}

// The stand-in site seen through plain requests: a click fetches the link's page.
class HttpPages final : public PageSource
{
public:
    QNetworkAccessManager network;
    QString current;
    QString currentHtml;
    // Holds the first page too, so its size is the number of pages seen and not the number of
    // clicks.
    QStringList visited;

    // Blocks until the page has been fetched, which is why isBusy() can always answer false. The
    // done count is set last, when the new HTML is in place.
    void open(const QString& address)
    {
        current = address;
        currentHtml = QString::fromUtf8(fetch(network, address).body);
        visited.append(address);
        m_done = 2;
    }
    HtmlDocument document() override { return HtmlDocument::parse(currentHtml, current); }
    void click(const HtmlElement& link) override { open(link.href()); }
    bool isBusy() override { return false; }
    int doneCount() override { return m_done; }
    void resetDoneCount() override { m_done = 0; }

private:
    int m_done = 0;
};

// Takes what follows the last equals sign: an address ending in "SoftID=201" gives "201".
QStringList idsOf(const HarvestList& list)
{
    QStringList ids;
    for (const ResourceEntry& entry : list.entries())
        ids.append(entry.address.section(u'=', -1));
    return ids;
}

} // namespace

class TestFakeSitePages : public QObject
{
    Q_OBJECT

private:
    // Shared by all tests. If it fails to start in initTestCase(), Qt Test skips the test
    // functions.
    FakeSiteProcess m_site;

private slots:
    void initTestCase()
    {
        QVERIFY(m_site.start());
        m_site.useAsSite();
    }

    void resultPage_everyContainerFormHarvests_data()
    {
        QTest::addColumn<int>("form");
        for (int form = 1; form <= 9; ++form)
            QTest::newRow(qPrintable(QStringLiteral("form %1").arg(form))) << form;
    }

    // Each of the nine forms must give the same entries. With the session's initial filter three
    // are tried and 202 is left out. With onlyFree off all four are tried; three are listed
    // already, so the list grows by just one. The attempts thus count tries, not additions.
    void resultPage_everyContainerFormHarvests()
    {
        QFETCH(int, form);
        HttpPages pages;
        pages.open(m_site.url(QStringLiteral("/s?kw=abc&pn=2&form=%1").arg(form)));
        HarvestList list;
        HarvestSession session(list);
        session.siteUserId = QStringLiteral("5");
        QCOMPARE(session.addPageEntries(pages.document(), QString()).attempts, 3);
        QCOMPARE(idsOf(list), (QStringList{"201", "203", "204"}));
        QCOMPARE(list.entry(0).title, QStringLiteral("abc同步练习第201套"));
        QCOMPARE(list.entry(0).pageAddress, m_site.url(QStringLiteral("/soft201.html")));
        session.onlyFree = false;
        QCOMPARE(session.addPageEntries(pages.document(), QString()).attempts, 4);
        QCOMPARE(list.count(), 4);
    }

    void addAll_runsThroughTheListing_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<AddAllEnd>("end");
        QTest::addColumn<int>("visited");
        QTest::addColumn<QString>("lastId");
        // Ids here are the page number times 100 plus the place on the page, so the last entry of
        // page 4 is 404.
        QTest::newRow("next links to the last page")
            << "/s?kw=%E6%95%B0%E5%AD%A6" << AddAllEnd::LastPage << 4 << "404";
        // Page numbers are followed up to 10 only: page 10's address has "&pn=10".
        QTest::newRow("page numbers without next links")
            << "/s?kw=a&paging=digg&pages=12" << AddAllEnd::LastPage << 10 << "1004";
        // The third page is visited but yields no entries, so the last id comes from page 2.
        QTest::newRow("verification page")
            << "/s?kw=a&blockat=3" << AddAllEnd::Blocked << 3 << "204";
    }

    void addAll_runsThroughTheListing()
    {
        QFETCH(QString, start);
        QFETCH(AddAllEnd, end);
        QFETCH(int, visited);
        QFETCH(QString, lastId);
        HttpPages pages;
        pages.open(m_site.url(start));
        HarvestList list;
        HarvestSession session(list);
        session.siteUserId = QStringLiteral("5");
        session.addAllStop = false;
        QCOMPARE(session.addAllPages(pages, QString()), end);
        QCOMPARE(pages.visited.size(), visited);
        // Three entries come from each listing page. A blocked run leaves out its last page: 3
        // visited give (3 - 1) * 3 = 6 entries.
        QCOMPARE(list.count(), (end == AddAllEnd::Blocked ? visited - 1 : visited) * 3);
        QCOMPARE(idsOf(list).last(), lastId);
    }

    // Without a login the download address answers 200 with the login form, so the status cannot
    // tell the two cases apart and the body has to be checked. A wrong password must leave that
    // unchanged.
    void login_thenDownloadGivesTheDocument()
    {
        QNetworkAccessManager network;
        const QString download = m_site.url(QStringLiteral("/Download.aspx?SoftID=4321"));
        Fetched before = fetch(network, download);
        QCOMPARE(before.status, 200);
        QVERIFY(before.body.contains("UserName"));

        const Fetched wrong =
            fetch(network, m_site.url(QStringLiteral("/login")), "UserName=777&PassWord=wrong");
        QVERIFY(wrong.body.contains("PassWord"));
        QVERIFY(fetch(network, download).body.contains("UserName"));

        fetch(network, m_site.url(QStringLiteral("/login")), "UserName=777&PassWord=secret");
        const QList<QNetworkCookie> cookies =
            network.cookieJar()->cookiesForUrl(QUrl(m_site.url(QStringLiteral("/"))));
        bool uidReadable = false;
        for (const QNetworkCookie& cookie : cookies) {
            // The cookie must not be HttpOnly, because scripts in a page cannot read one that is.
            if (cookie.name() == "xk.passport.uid")
                uidReadable = cookie.value() == "777" && !cookie.isHttpOnly();
        }
        QVERIFY(uidReadable);
        // The same manager is used as for the login, so its cookies go along with the request; a
        // new one would get the form again.
        const Fetched file = fetch(network, download);
        QVERIFY(file.body.startsWith(QByteArray::fromHex("D0CF11E0A1B11AE1")));
        bool named = false;
        // HTTP header names ignore case, so the comparison does too. One matching header is
        // enough.
        for (const auto& [name, value] : file.headers)
            named = named || (name.compare("Content-Disposition", Qt::CaseInsensitive) == 0 &&
                              value.contains("soft4321.doc"));
        QVERIFY(named);
    }
};

ZIYUAN_CORE_TEST_MAIN(TestFakeSitePages)
#include "test_fakesitepages.moc"
