#include "core/base/clock.h"
#include "core/base/messageloop.h"
#include "core/net/inetcontrol.h"
#include "core/net/sharedcookiejar.h"
#include "core/net/sharedcookies.h"
#include "support/fakesiteprocess.h"
#include "support/testenvironment.h"
#include "support/tinyproxyprocess.h"

#include <QNetworkCookieJar>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>

namespace {

// Runs Execute and waits (bounded) for the response headers or the end.
void executeAndWait(InetControl& inet, const QString& address, const QString& headers = {})
{
    inet.Execute(address, QStringLiteral("GET"), {}, headers);
    MessageLoop::waitFor([&] { return !inet.StillExecuting() || !inet.GetHeader().isEmpty(); },
                         10000);
}

QByteArray readAllChunks(InetControl& inet, int chunkSize, int* largest)
{
    QByteArray body;
    *largest = 0;
    for (int guard = 0; guard < 100000; ++guard) {
        const QByteArray chunk = inet.GetChunk(chunkSize);
        *largest = qMax(*largest, int(chunk.size()));
        body += chunk;
        if (chunk.isEmpty() && !inet.StillExecuting())
            break;
    }
    return body;
}

} // namespace

class TestInetControl : public QObject
{
    Q_OBJECT

private:
    FakeSiteProcess m_site;

private slots:
    void initTestCase() { QVERIFY(m_site.start()); }

    void header_statusLineFirstThenFields_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("statusLine");
        QTest::addColumn<QString>("contentType");
        QTest::newRow("200 OK") << "/dl/file?kind=pdf&ct=application/pdf"
                                << "HTTP/1.1 200 OK"
                                << "application/pdf";
        QTest::newRow("200 without OK") << "/dl/file?kind=text&reason=Fine&ct=text/plain"
                                        << "HTTP/1.1 200 Fine"
                                        << "text/plain";
        QTest::newRow("404") << "/dl/missing"
                             << "HTTP/1.1 404 Not Found"
                             << "text/html; charset=utf-8";
        QTest::newRow("redirect followed to the login page") << "/dl/tologin"
                                                             << "HTTP/1.1 200 OK"
                                                             << "text/html; charset=utf-8";
    }

    void header_statusLineFirstThenFields()
    {
        QFETCH(QString, path);
        QFETCH(QString, statusLine);
        QFETCH(QString, contentType);
        InetControl inet;
        executeAndWait(inet, m_site.url(path));
        const QString header = inet.GetHeader();
        QVERIFY(header.startsWith(statusLine + QStringLiteral("\r\n")));
        QVERIFY(header.endsWith(QStringLiteral("\r\n")));
        QVERIFY(header.contains(QStringLiteral("\r\nContent-Type: ") + contentType +
                                QStringLiteral("\r\n")));
        QCOMPARE(inet.GetHeader(QStringLiteral("content-type")), contentType);
        QCOMPARE(inet.GetHeader(QStringLiteral("X-Not-There")), QString());
        QVERIFY(!inet.EndedBroken());
    }

    void chunks_neverLargerThanAskedAndWholeBodyArrives()
    {
        InetControl inet;
        executeAndWait(inet, m_site.url(QStringLiteral("/dl/file?kind=pdf&size=70000")));
        int largest = 0;
        const QByteArray body = readAllChunks(inet, 2048, &largest);
        QCOMPARE(body.size(), 70000);
        QVERIFY(body.startsWith("%PDF-1.4"));
        QCOMPARE(largest, 2048);
    }

    void chunks_gzipBodyArrivesDecoded()
    {
        InetControl inet;
        executeAndWait(inet, m_site.url(QStringLiteral("/dl/gzip")));
        int largest = 0;
        const QByteArray body = readAllChunks(inet, 2048, &largest);
        QCOMPARE(body.size(), 20000);
        QVERIFY(body.startsWith("gzip body line\n"));
    }

    void chunks_resetMidBodyEndsBroken()
    {
        InetControl inet;
        QSignalSpy states(&inet, &InetControl::StateChanged);
        executeAndWait(inet, m_site.url(QStringLiteral("/dl/reset")));
        int largest = 0;
        const QByteArray body = readAllChunks(inet, 2048, &largest);
        QVERIFY(body.size() < 10000);
        QVERIFY(inet.EndedBroken());
        QVERIFY(inet.ResponseCode() != 0);
        QVERIFY(!inet.ResponseInfo().isEmpty());
        QCOMPARE(states.last().at(0).toInt(), 11);
    }

    void chunks_stallGivesEmptyPieceWhileStillExecuting()
    {
        InetControl inet;
        executeAndWait(inet, m_site.url(QStringLiteral("/dl/stall")));
        int received = 0;
        while (received < 1000) {
            const QByteArray chunk = inet.GetChunk(2048);
            QVERIFY(!chunk.isEmpty());
            received += int(chunk.size());
        }
        QCOMPARE(inet.GetChunk(2048), QByteArray());
        QVERIFY(inet.StillExecuting());
        inet.Cancel();
        QVERIFY(!inet.StillExecuting());
        QCOMPARE(inet.GetChunk(2048), QByteArray());
        QCOMPARE(inet.GetHeader(), QString());
    }

    void execute_noAnswerKeepsHeaderEmpty()
    {
        InetControl inet;
        inet.Execute(m_site.url(QStringLiteral("/dl/noanswer")), QStringLiteral("GET"), {}, {});
        MessageLoop::pause(300);
        QVERIFY(inet.StillExecuting());
        QCOMPARE(inet.GetHeader(), QString());
        inet.Cancel();
        QVERIFY(!inet.StillExecuting());
    }

    void execute_sendsCallerHeadersAndReportsStates()
    {
        InetControl inet;
        QSignalSpy states(&inet, &InetControl::StateChanged);
        executeAndWait(inet, m_site.url(QStringLiteral("/dl/echo?h=referer")),
                       QStringLiteral("Referer: http://page.example/a\r\n"));
        int largest = 0;
        QCOMPARE(readAllChunks(inet, 2048, &largest), QByteArray("http://page.example/a"));
        QList<int> seen;
        for (const QList<QVariant>& state : states)
            seen << state.at(0).toInt();
        QCOMPARE(seen.first(), 1);
        QVERIFY(seen.contains(7));
        QCOMPARE(seen.last(), 12);
    }

    void openUrl_wholeBodyOrNothing_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("expectedSize");
        QTest::newRow("without length") << "/dl/file?kind=doc&size=3000&nolen=1" << 3000;
        QTest::newRow("with length") << "/dl/file?kind=pdf&size=5000" << 5000;
        QTest::newRow("404 page body") << "/dl/missing" << 39;
        QTest::newRow("reset: nothing") << "/dl/reset" << 0;
        QTest::newRow("short body: nothing") << "/dl/short" << 0;
    }

    void openUrl_wholeBodyOrNothing()
    {
        QFETCH(QString, path);
        QFETCH(int, expectedSize);
        InetControl inet;
        QCOMPARE(inet.OpenURL(m_site.url(path)).size(), expectedSize);
        QVERIFY(!inet.StillExecuting());
    }

    void openUrl_givesUpAfterLongStall()
    {
        AdjustableClock clock;
        Clock::setInstance(&clock);
        InetControl inet;
        QTimer::singleShot(300, this, [&clock] { clock.advanceSeconds(61); });
        QCOMPARE(inet.OpenURL(m_site.url(QStringLiteral("/dl/noanswer"))), QByteArray());
        QVERIFY(inet.EndedBroken());
        Clock::setInstance(nullptr);
    }

    void cookies_jarIsSentWithRequests()
    {
        SharedCookies::jar()->setCookiesFromUrl({QNetworkCookie("probe", "42")},
                                                QUrl(m_site.url(QStringLiteral("/"))));
        InetControl inet;
        QCOMPARE(inet.OpenURL(m_site.url(QStringLiteral("/dl/echo?h=cookie"))),
                 QByteArray("probe=42"));
    }

    void namedProxy_requestPassesThroughIt()
    {
        if (!TinyproxyProcess::isInstalled())
            QSKIP("tinyproxy is not installed");
        TinyproxyProcess proxy;
        QVERIFY(proxy.start());

        InetControl inet;
        inet.setAccessType(InetControl::icNamedProxy);
        inet.setProxy(QStringLiteral("127.0.0.1:") + QString::number(proxy.port()));
        const QString address = m_site.url(QStringLiteral("/dl/file?kind=text&size=100"));
        const QByteArray body = inet.OpenURL(address);

        QCOMPARE(body.size(), 100);
        QVERIFY2(proxy.log().contains("/dl/file?kind=text&size=100"),
                 "the proxy's log does not show the request");
    }
};

ZIYUAN_CORE_TEST_MAIN(TestInetControl)
#include "test_inetcontrol.moc"
