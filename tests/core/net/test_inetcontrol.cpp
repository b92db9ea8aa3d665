/*
 * Runs InetControl against a local test site that lives in its own process and is shared by the
 * cases. A case sets the body file or proxy first, starts the request with Execute, waits for
 * headers or for Done, and then reads the outcome, the header text and EndedBroken. OpenURL is the
 * blocking way and returns the body itself. Without a body file the bytes end up in the outcome's
 * memoryBody. The proxy cases start a real tinyproxy and are skipped where it is not installed.
 */
#include "core/base/clock.h"
#include "core/base/messageloop.h"
#include "core/net/inetcontrol.h"
#include "core/net/sharedcookiejar.h"
#include "core/net/sharedcookies.h"
#include "support/fakesiteprocess.h"
#include "support/testenvironment.h"
#include "support/tinyproxyprocess.h"

#include <QFile>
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
    // A request that fails before its headers would never fill GetHeader(), so the end of
    // execution stops the wait as well. The result of the wait is dropped: after 10 seconds the
    // caller's own checks have to show what is absent.
    MessageLoop::waitFor([&] { return !inet.StillExecuting() || !inet.GetHeader().isEmpty(); },
                         10000);
}

// Runs Execute and waits (bounded) for its end.
void executeToEnd(InetControl& inet, const QString& address, const QString& headers = {})
{
    // The spy is made before Execute so that a Done raised inside that call is counted too.
    QSignalSpy done(&inet, &InetControl::Done);
    inet.Execute(address, QStringLiteral("GET"), {}, headers);
    // wait() sees only signals raised after it starts, hence the second look at the list. A
    // failure here marks the test as failed but returns just from this helper, so the caller
    // carries on.
    QVERIFY(done.wait(10000) || !done.isEmpty());
}

// A file that cannot be opened gives the same empty result as an empty file.
QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestInetControl : public QObject
{
    Q_OBJECT

private:
    FakeSiteProcess m_site;

private slots:
    // If the site does not start, Qt Test runs none of the cases.
    void initTestCase() { QVERIFY(m_site.start()); }

    void header_statusLineFirstThenFields_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("statusLine");
        QTest::addColumn<QString>("contentType");
        QTest::newRow("200 OK") << "/dl/file?kind=pdf&ct=application/pdf"
                                << "HTTP/1.1 200 OK"
                                << "application/pdf";
        // The reason word comes from the server, so the control has to pass it on instead of
        // deriving a text from the code 200.
        QTest::newRow("200 without OK") << "/dl/file?kind=text&reason=Fine&ct=text/plain"
                                        << "HTTP/1.1 200 Fine"
                                        << "text/plain";
        QTest::newRow("404") << "/dl/missing"
                             << "HTTP/1.1 404 Not Found"
                             << "text/html; charset=utf-8";
        // The header must be that of the page reached at the end, not that of the redirect.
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
        // The wait ends at the first header that is not empty, so the redirect row passes only if
        // the intermediate answer does not show through GetHeader().
        executeAndWait(inet, m_site.url(path));
        const QString header = inet.GetHeader();
        QVERIFY2(header.startsWith(statusLine + QStringLiteral("\r\n")), qPrintable(header));
        QVERIFY(header.endsWith(QStringLiteral("\r\n")));
        // The line end in front of the name makes this match a full header line and proves that
        // the field comes after the status line.
        QVERIFY(header.contains(QStringLiteral("\r\nContent-Type: ") + contentType +
                                QStringLiteral("\r\n")));
        // The lookup by name ignores case and returns the bare value, with an empty string for a
        // field that is absent.
        QCOMPARE(inet.GetHeader(QStringLiteral("content-type")), contentType);
        QCOMPARE(inet.GetHeader(QStringLiteral("X-Not-There")), QString());
        // A 404 counts as an answer that arrived properly, so it is not broken either.
        QVERIFY(!inet.EndedBroken());
    }

    void bodyFile_wholeBodyWrittenAsItArrives_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("size");
        QTest::addColumn<QByteArray>("start");
        QTest::newRow("with length")
            << "/dl/file?kind=pdf&size=70000" << 70000 << QByteArray("%PDF-1.4");
        // 20000 is the size after decoding: both the byte count and the file refer to the decoded
        // body, not to what crossed the wire.
        QTest::newRow("gzip, decoded") << "/dl/gzip" << 20000 << QByteArray("gzip body line\n");
    }

    void bodyFile_wholeBodyWrittenAsItArrives()
    {
        QFETCH(QString, path);
        QFETCH(int, size);
        QFETCH(QByteArray, start);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("body"));
        InetControl inet;
        // The target has to be known before Execute, since the body is written while it arrives.
        inet.setBodyFile(file);
        executeToEnd(inet, m_site.url(path));
        QCOMPARE(inet.outcome().kind, HttpOutcome::Kind::Complete);
        QCOMPARE(inet.outcome().bodyBytes, qint64(size));
        const QByteArray body = contentOf(file);
        QCOMPARE(body.size(), size);
        QVERIFY(body.startsWith(start));
        QVERIFY(!inet.EndedBroken());
    }

    void bodyFile_resetMidBodyEndsBroken()
    {
        QTemporaryDir dir;
        InetControl inet;
        QSignalSpy states(&inet, &InetControl::StateChanged);
        inet.setBodyFile(dir.filePath(QStringLiteral("body")));
        executeToEnd(inet, m_site.url(QStringLiteral("/dl/reset")));
        // Part of the body may have been counted before the reset; the kind, not the count, tells
        // that the transfer failed.
        QVERIFY(inet.outcome().bodyBytes < 10000);
        QCOMPARE(inet.outcome().kind, HttpOutcome::Kind::Failed);
        QVERIFY(inet.EndedBroken());
        // The error code and its text must be there even though the connection had begun well.
        QVERIFY(inet.ResponseCode() != 0);
        QVERIFY(!inet.ResponseInfo().isEmpty());
        // A broken transfer ends on state 11; a complete one ends on 12, as checked in
        // execute_sendsCallerHeadersAndReportsStates().
        QCOMPARE(states.last().at(0).toInt(), 11);
    }

    void cancel_endsAtOnceAsCancelled()
    {
        QTemporaryDir dir;
        InetControl inet;
        inet.setBodyFile(dir.filePath(QStringLiteral("body")));
        QSignalSpy grew(&inet, &InetControl::BodyGrew);
        executeAndWait(inet, m_site.url(QStringLiteral("/dl/stall")));
        // Waiting for exactly 1000 reported bytes puts the cancel in the middle of a body, with
        // the transfer still running.
        QTRY_VERIFY_WITH_TIMEOUT(!grew.isEmpty() && grew.last().at(0).toLongLong() == 1000, 10000);
        QVERIFY(inet.StillExecuting());
        // No event loop runs between this spy and the check, so Done has to be raised inside
        // Cancel() itself, and once.
        QSignalSpy done(&inet, &InetControl::Done);
        inet.Cancel();
        QCOMPARE(done.size(), 1);
        QVERIFY(inet.cancelled());
        QVERIFY(!inet.StillExecuting());
    }

    void execute_noAnswerKeepsHeaderEmpty()
    {
        InetControl inet;
        inet.Execute(m_site.url(QStringLiteral("/dl/noanswer")), QStringLiteral("GET"), {}, {});
        // The pause gives an early end or a stray header time to appear before the checks.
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
        executeToEnd(inet, m_site.url(QStringLiteral("/dl/echo?h=referer")),
                     QStringLiteral("Referer: http://page.example/a\r\n"));
        // The site sends back the value of the header named in the query, which shows that the
        // caller's header line was sent. No body file is set, so the answer is in memory.
        QCOMPARE(inet.outcome().memoryBody, QByteArray("http://page.example/a"));
        QList<int> seen;
        for (const QList<QVariant>& state : states)
            seen << state.at(0).toInt();
        // The run must begin with state 1, pass through 7 and end with 12; other states in between
        // are left open.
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
        // An error page is still a complete body, so OpenURL returns its 39 bytes. In the two rows
        // below the transfer broke, and the bytes that did arrive are withheld.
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
        // The replaced clock is global to the program and points to a local object, so it is taken
        // out again at the end of the case.
        Clock::setInstance(&clock);
        InetControl inet;
        // OpenURL blocks this function but keeps handling events, so the timer fires during the
        // call. The jump of 61 seconds passes the stall limit after 0.3 seconds of real time.
        QTimer::singleShot(300, this, [&clock] { clock.advanceSeconds(61); });
        QCOMPARE(inet.OpenURL(m_site.url(QStringLiteral("/dl/noanswer"))), QByteArray());
        QVERIFY(inet.EndedBroken());
        Clock::setInstance(nullptr);
    }

    void cookies_jarIsSentWithRequests()
    {
        // The cookie is stored for the site's root, so it also applies to the deeper path
        // requested below. The jar is shared, and this case does not remove the cookie afterwards.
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
        // The body would look the same over a direct connection; the proxy's log is what proves
        // the route.
        QVERIFY2(proxy.log().contains("/dl/file?kind=text&size=100"),
                 "the proxy's log does not show the request");
    }

    void namedProxy_loginGoesToAProxyThatAsksForIt_data()
    {
        // The login is put in front of the proxy's host and port, so it carries its own colon and
        // at sign. An empty one leaves a plain address.
        QTest::addColumn<QString>("login");
        QTest::addColumn<bool>("passes");
        QTest::newRow("right login") << "tester:s3cret@" << true;
        // tinyproxy refuses a wrong login with 401 (not 407): an error answer all the same.
        QTest::newRow("wrong login") << "tester:wrong@" << false;
        QTest::newRow("no login") << "" << false;
    }

    void namedProxy_loginGoesToAProxyThatAsksForIt()
    {
        QFETCH(QString, login);
        QFETCH(bool, passes);
        if (!TinyproxyProcess::isInstalled())
            QSKIP("tinyproxy is not installed");
        TinyproxyProcess proxy;
        // The proxy takes name and password separated by a space, unlike the form used in the
        // address.
        QVERIFY(proxy.start("tester s3cret"));

        QTemporaryDir dir;
        InetControl inet;
        inet.setAccessType(InetControl::icNamedProxy);
        inet.setProxy(login + QStringLiteral("127.0.0.1:") + QString::number(proxy.port()));
        inet.setBodyFile(dir.filePath(QStringLiteral("body")));
        executeToEnd(inet, m_site.url(QStringLiteral("/dl/file?kind=text&size=100")));
        if (passes) {
            QCOMPARE(inet.outcome().kind, HttpOutcome::Kind::Complete);
            QCOMPARE(inet.outcome().bodyBytes, 100);
        } else {
            // The proxy's own error page must not be mistaken for the file: the outcome is not
            // complete and no body bytes are counted.
            QVERIFY(inet.outcome().kind != HttpOutcome::Kind::Complete);
            QVERIFY(inet.outcome().bodyBytes == 0);
        }
    }
};

ZIYUAN_CORE_TEST_MAIN(TestInetControl)
#include "test_inetcontrol.moc"
