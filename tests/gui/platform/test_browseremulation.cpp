/*
 * Checks that a chosen browser emulation reaches web pages as a User-Agent, and only from the
 * following start on. A local server writes the header it receives into a page; an embedded
 * browser loads that page and the agent is cut out of its HTML again. Saving goes through
 * ProgramOptions, and a program start is imitated by reloading the registry store and loading a
 * new CoverWindow. Ordinary transfers are sent to the same server to show that the choice leaves
 * them alone.
 */
#include "core/base/browseremulation.h"
#include "core/base/registrystore.h"
#include "core/base/settingsstore.h"
#include "core/base/systemfacts.h"
#include "core/base/userpaths.h"
#include "core/download/downloadengine.h"
#include "core/download/programoptions.h"
#include "core/net/inetcontrol.h"
#include "gui/cover/coverwindow.h"
#include "gui/platform/webbrowser.h"
#include "gui/platform/webprofile.h"
#include "support/browserwait.h"
#include "support/guitestmain.h"

#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWebEngineProfile>

// A page that shows the User-Agent header of its request.
class UserAgentEcho final : public QTcpServer
{
public:
    UserAgentEcho()
    {
        // One signal may stand for several waiting connections, so the loop runs until none is
        // left. Each socket is the context of its own connections, which therefore end when it is
        // deleted.
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [socket] { answer(socket); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

    // The port is known only once listen() has succeeded.
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/ua").arg(serverPort()); }

private:
    static void answer(QTcpSocket* socket)
    {
        // A request may arrive in several pieces, so they are gathered per socket until the blank
        // line that ends the headers. The reference is dead once the entry is removed below; by
        // then the agent has been copied out.
        QByteArray& request = s_partial[socket];
        request += socket->readAll();
        if (!request.contains("\r\n\r\n"))
            return;
        QByteArray agent;
        for (const QByteArray& line : request.split('\n')) {
            // Header names may come in any case. "user-agent:" has 11 characters, and trimmed()
            // also drops the "\r" that splitting at "\n" leaves behind.
            if (line.toLower().startsWith("user-agent:"))
                agent = line.mid(11).trimmed();
        }
        s_partial.remove(socket);
        // Escaped so that "&" or "<" in an agent cannot change the markup. The length sent below
        // is counted on these final bytes.
        const QByteArray body = "<html><body><p id=\"ua\">" +
                                QString::fromLatin1(agent).toHtmlEscaped().toUtf8() +
                                "</p></body></html>";
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n"
                      "Connection: close\r\nContent-Length: " +
                      QByteArray::number(body.size()) + "\r\n\r\n" + body);
        // Closes only after the pending bytes have been written, so the answer is not cut off.
        socket->disconnectFromHost();
    }

    static inline QHash<QTcpSocket*, QByteArray> s_partial;
};

class TestBrowserEmulation : public QObject
{
    Q_OBJECT

    UserAgentEcho m_echo;

    // The User-Agent a page of a new embedded browser sends, as the echo page shows it.
    QString browserUserAgent()
    {
        // A new browser for each call, since the tests ask what a newly opened one sends. The
        // bracketed texts returned on failure match no agent, so a failed comparison names the
        // reason.
        WebBrowser browser;
        if (!navigateAndWait(browser, m_echo.url()))
            return QStringLiteral("(no page)");
        const std::optional<PageSnapshot> page = browser.snapshot();
        if (!page)
            return QStringLiteral("(no snapshot)");
        // The opening tag is 11 characters long, hence the offsets below. Without the marks the
        // whole page is returned, to appear in the failure text.
        const qsizetype start = page->html.indexOf(QLatin1String("<p id=\"ua\">"));
        const qsizetype end = page->html.indexOf(QLatin1String("</p>"), start);
        if (start < 0 || end < 0)
            return page->html;
        return page->html.mid(start + 11, end - start - 11)
            .replace(QLatin1String("&amp;"), QLatin1String("&"));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_echo.listen(QHostAddress::LocalHost));
        // Deleting the file is not enough once settings have been loaded: reload() makes the store
        // start again from the missing file.
        QFile::remove(UserPaths::settingsFile());
        SettingsStore::reload();
    }

    void userAgents_oneRealStringPerVersion()
    {
        QStringList seen;
        for (const char* name : {"IE7", "IE8", "IE9", "IE10", "IE11"}) {
            const QString agent = BrowserEmulation::userAgentOf(QLatin1String(name));
            QVERIFY(agent.startsWith(QLatin1String("Mozilla/")));
            QVERIFY(agent.contains(QLatin1String("Windows NT")));
            QVERIFY(!seen.contains(agent));
            seen << agent;
        }
        QVERIFY(BrowserEmulation::userAgentOf(QStringLiteral("ie11")).contains("rv:11.0"));
        // The default entry and an empty name both give an empty agent, which stands for no
        // replacement of the engine's own.
        QVERIFY(BrowserEmulation::userAgentOf(QStringLiteral("IE默认")).isEmpty());
        QVERIFY(BrowserEmulation::userAgentOf(QString()).isEmpty());
    }

    void choice_takesEffectAtTheNextStart_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("readBack");
        QTest::newRow("IE7") << "IE7"
                             << "IE7";
        QTest::newRow("IE8") << "IE8"
                             << "IE8";
        QTest::newRow("IE9") << "IE9"
                             << "IE9";
        QTest::newRow("IE10") << "IE10"
                              << "IE10";
        QTest::newRow("IE11") << "IE11"
                              << "IE11";
        // An empty choice is not read back as empty but as the name of the default entry.
        QTest::newRow("默认") << ""
                              << "IE默认";
    }

    void choice_takesEffectAtTheNextStart()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, readBack);
        // Clears the choice that the previous data row saved, in the file and in the loaded store.
        QFile::remove(RegistryStore::filePath());
        RegistryStore::reload();
        // This start: the engine's own agent, whatever is chosen now.
        CoverWindow thisStart;
        // Earlier rows ran in this same process, so loading without a stored choice must also
        // bring back the engine's own agent.
        thisStart.load();
        const QString engineAgent = browserUserAgent();
        QVERIFY2(engineAgent.contains(QLatin1String("QtWebEngine")), qPrintable(engineAgent));

        DownloadEngine engine;
        // Starts from the current options, so that the emulation is the only value this save
        // changes.
        ProgramOptions edited = ProgramOptions::current(engine.options(), thisStart.systemFacts());
        edited.ieEmulationName = chosen;
        QVERIFY(ProgramOptions::save(edited, engine, thisStart.systemFacts()));
        // Saving must not reach browsers opened during the running start.
        QCOMPARE(browserUserAgent(), engineAgent);

        // The next start reads the choice back and every new browser presents it.
        RegistryStore::reload();
        CoverWindow nextStart;
        nextStart.load();
        QCOMPARE(nextStart.systemFacts().ieEmulationName, readBack);
        const QString expected =
            chosen.isEmpty() ? engineAgent : BrowserEmulation::userAgentOf(chosen);
        QCOMPARE(browserUserAgent(), expected);
        QCOMPARE(WebProfile::shared()->httpUserAgent(), expected);

        // The transfers keep their own agent.
        InetControl transfer;
        // The echo server lives in this same thread, so it can answer only if events are processed
        // while the transfer waits.
        const QByteArray page = transfer.OpenURL(m_echo.url());
        QVERIFY(!page.isEmpty());
        QVERIFY(!page.contains("MSIE"));
        QVERIFY(!page.contains("Trident"));
        QVERIFY(!page.contains("QtWebEngine"));
    }
};

ZIYUAN_TEST_MAIN(TestBrowserEmulation)
#include "test_browseremulation.moc"
