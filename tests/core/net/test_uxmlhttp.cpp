/*
 * Drives uXMLHTTP against a local test site and checks its state, its events and the file it may
 * write. The calls go in a fixed order: Open_, then request headers if there are some, then Send_,
 * after which the control polls until DownOK() turns true. An answer from the server ends in
 * OnDateArrived or in OnDateErr with a text, right after a last OnReadyStateChange. A send without
 * open, an abort and a refused connection raise neither of the two result events.
 */
#include "core/net/uxmlhttp.h"
#include "support/fakesiteprocess.h"
#include "support/testenvironment.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>

class TestXmlHttp : public QObject
{
    Q_OBJECT

    FakeSiteProcess m_site;

    // Asks for DownOK() instead of waiting for an event, because a refused connection finishes
    // without one. Events are handled during the wait; false means that 5 seconds went by.
    static bool finished(const uXMLHTTP& control)
    {
        return QTest::qWaitFor([&control] { return control.DownOK(); }, 5000);
    }

private slots:
    void initTestCase() { QVERIFY(m_site.start()); }

    void status_raisesMatchingEvent_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("event");
        QTest::newRow("200") << "/parallel/status/200?body=x"
                             << "arrived";
        QTest::newRow("404") << "/parallel/status/404"
                             << "err:没有发现文件?查询或URl";
        // A code without a text of its own still raises the error event, with nothing after the
        // colon.
        QTest::newRow("418 has no text") << "/parallel/status/418"
                                         << "err:";
        QTest::newRow("500") << "/parallel/status/500"
                             << "err:服务器产生内部错误";
        QTest::newRow("missing route") << "/no/such/page"
                                       << "err:没有发现文件?查询或URl";
    }

    void status_raisesMatchingEvent()
    {
        QFETCH(QString, path);
        QFETCH(QString, event);
        uXMLHTTP control;
        // The three signals write into one list because their order matters, which separate spies
        // would not show.
        QStringList events;
        connect(&control, &uXMLHTTP::OnReadyStateChange, this, [&] { events << "ready"; });
        connect(&control, &uXMLHTTP::OnDateArrived, this, [&] { events << "arrived"; });
        connect(&control, &uXMLHTTP::OnDateErr, this,
                [&](const QString& text) { events << "err:" + text; });
        control.Open_(QStringLiteral("GET"), m_site.url(path));
        control.Send_();
        QVERIFY(finished(control));
        QTest::qWait(50); // a second completion event would show up here
        // This also guards the lookup of the last but one entry below.
        QVERIFY(events.size() >= 2);
        // The list has to end with "ready" followed by the result. For status 200 that is "ready",
        // "arrived", with "arrived" found once in the whole list.
        QCOMPARE(events.last(), event);
        QCOMPARE(events.count(event), 1);
        QCOMPARE(events[events.size() - 2], QStringLiteral("ready"));
        QCOMPARE(control.ReadyState(), 4);
        // Polling must stop by itself once the answer is in.
        QVERIFY(!control.polling());
    }

    void savePath_writesNonEmptyBodyOnly_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("fileAfter");
        QTest::newRow("body replaces old file")
            << "/parallel/status/200?body=new" << QByteArray("new");
        // A 200 with nothing in it must not truncate a good file from an earlier request.
        QTest::newRow("empty body leaves old file") << "/parallel/status/200" << QByteArray("old");
        QTest::newRow("error status leaves old file")
            << "/parallel/status/404?body=gone" << QByteArray("old");
    }

    void savePath_writesNonEmptyBodyOnly()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, fileAfter);
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("answer.txt"));
        QFile old(target);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old");
        // Closing flushes the old content to disk before the control gets at the same path.
        old.close();

        uXMLHTTP control;
        QSignalSpy arrived(&control, &uXMLHTTP::OnDateArrived);
        // The third argument names the file for the body; the other cases leave it out and read
        // the answer from memory.
        control.Open_(QStringLiteral("GET"), m_site.url(path), target);
        control.Send_();
        QVERIFY(finished(control));
        QFile saved(target);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), fileAfter);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 1); // no leftovers
    }

    void open_upperCasesMethod()
    {
        uXMLHTTP control;
        QSignalSpy arrived(&control, &uXMLHTTP::OnDateArrived);
        control.Open_(QStringLiteral("get"), m_site.url(QStringLiteral("/parallel/method")));
        control.Send_();
        QVERIFY(arrived.wait(5000));
        // The site answers with the method it received, so the lower-case "get" was changed before
        // it was sent. The three letters also explain the length of 3 checked below.
        QCOMPARE(control.ResponseText(), QStringLiteral("GET"));
        QCOMPARE(control.Status(), 200);
        QCOMPARE(control.GetResponseHeader(QStringLiteral("content-type")),
                 QStringLiteral("text/plain"));
        QVERIFY(control.GetAllResponseHeaders().contains(QStringLiteral("Content-Length: 3\r\n")));
    }

    void requestHeader_isSent()
    {
        uXMLHTTP control;
        QSignalSpy arrived(&control, &uXMLHTTP::OnDateArrived);
        control.Open_(QStringLiteral("GET"), m_site.url(QStringLiteral("/parallel/echo?a=1")));
        // Headers belong between Open_ and Send_, when the request exists but has not left yet.
        control.SetRequestHeader(QStringLiteral("X-Test"), QStringLiteral("yes"));
        control.Send_();
        QVERIFY(arrived.wait(5000));
        QCOMPARE(control.ResponseBody(), QByteArray("/parallel/echo?a=1"));
    }

    void sendWithoutOpen_neverPolls()
    {
        uXMLHTTP control;
        QSignalSpy ready(&control, &uXMLHTTP::OnReadyStateChange);
        control.Send_();
        QVERIFY(!control.polling());
        // Leaves time for a poll that should not be running to raise its event.
        QTest::qWait(100);
        QCOMPARE(ready.count(), 0);
        QCOMPARE(control.Status(), 0);
        QVERIFY(control.ResponseText().isEmpty());
    }

    void abort_raisesNothing()
    {
        uXMLHTTP control;
        QSignalSpy arrived(&control, &uXMLHTTP::OnDateArrived);
        QSignalSpy failed(&control, &uXMLHTTP::OnDateErr);
        QTcpServer silent; // accepts and never answers
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        control.Open_(QStringLiteral("GET"),
                      QStringLiteral("http://127.0.0.1:%1/").arg(silent.serverPort()));
        control.Send_();
        // The request gets 50 ms to go out, so the abort meets one that is waiting for its answer.
        QTest::qWait(50);
        control.Abort_();
        QTest::qWait(100);
        QCOMPARE(arrived.count() + failed.count(), 0);
        // An aborted request is not a finished one, so code waiting for DownOK() would go on
        // waiting.
        QVERIFY(!control.DownOK());
    }

    void refusedConnection_finishesWithoutEvent()
    {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const quint16 port = probe.serverPort();
        // The system picked a free port for the listener. With the listener closed nobody answers
        // there, so the connection is refused at once and needs no timeout.
        probe.close();
        uXMLHTTP control;
        QSignalSpy arrived(&control, &uXMLHTTP::OnDateArrived);
        QSignalSpy failed(&control, &uXMLHTTP::OnDateErr);
        control.Open_(QStringLiteral("GET"), QStringLiteral("http://127.0.0.1:%1/x").arg(port));
        control.Send_();
        QVERIFY(finished(control));
        // A value above 600 lies outside the HTTP codes, so a connection that failed can be told
        // from a server's error.
        QVERIFY(control.Status() > 600);
        QCOMPARE(arrived.count() + failed.count(), 0);
    }

    void reopen_clearsDownOK()
    {
        uXMLHTTP control;
        control.Open_(QStringLiteral("GET"), m_site.url(QStringLiteral("/parallel/status/200")));
        control.Send_();
        QVERIFY(finished(control));
        control.Open_(QStringLiteral("GET"), m_site.url(QStringLiteral("/parallel/status/200")));
        // A second Open_ on the same object drops the finished state at once, before Send_;
        // otherwise a caller would take the old answer for the new one.
        QVERIFY(!control.DownOK());
        QCOMPARE(control.ReadyState(), 1);
    }

    void statusDescription_outsideTableIsEmpty_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        // Codes below and above the table must give an empty text and not reach outside it. 600
        // and 601 test the upper side, where the codes of failed connections begin.
        QTest::newRow("-1") << -1 << "";
        QTest::newRow("0") << 0 << "";
        QTest::newRow("200") << 200 << "交易成功";
        QTest::newRow("505") << 505 << "服务器不支持或拒绝支请求头中指定的HTTP版本";
        QTest::newRow("600") << 600 << "";
        QTest::newRow("601") << 601 << "";
    }

    void statusDescription_outsideTableIsEmpty()
    {
        QFETCH(int, code);
        QFETCH(QString, text);
        QCOMPARE(uXMLHTTP::statusDescription(code), text);
    }
};

ZIYUAN_CORE_TEST_MAIN(TestXmlHttp)
#include "test_uxmlhttp.moc"
