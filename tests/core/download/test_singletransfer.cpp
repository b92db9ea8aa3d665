#include "core/base/clock.h"
#include "core/download/downloadengine.h"
#include "support/fakesiteprocess.h"
#include "support/hanguplistener.h"
#include "support/testenvironment.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

namespace {

// The single road inside its engine, which applies what the road reports to the list.
struct Road
{
    // Must stay the first member: the references below are bound to parts of it, and members are
    // initialised in the order of their declaration.
    DownloadEngine engine;
    DownloadList& list = engine.list();
    DownloadSession& session = engine.session();
    InetControl& inet = engine.inet();
    // Row ids in the order in which transferEnded reported them. It stays empty when the road
    // turns a row away.
    QList<int> ended;

    // The 10 MB limit splits the streams used below: 3 MB fits, an announced 11 MB is refused, and
    // 12 MB without a length crosses the limit on the way. The connected lambda keeps this
    // object's address, so a Road must not be copied or moved.
    Road()
    {
        DownloadOptions options = engine.options();
        options.maxFileSizeMB = 10;
        engine.setOptions(options);
        QObject::connect(&engine, &DownloadEngine::transferEnded,
                         [this](const TransferResult& result) { ended << result.rowId; });
    }

    // Starts from the current options so that the size limit set by the constructor survives.
    void setRule(DuplicateRule rule)
    {
        DownloadOptions options = engine.options();
        options.duplicateRule = rule;
        engine.setOptions(options);
    }

    // Runs the row on the single road as the scheduler does.
    // Runs the row on the single road as the scheduler does, and waits (bounded) for its end.
    void runRow(int position)
    {
        // Connected before start(), so that an end reported from within start() is noticed too.
        bool done = false;
        const QMetaObject::Connection end =
            QObject::connect(&engine.single(), &TransferRoad::finished, [&done] { done = true; });
        engine.single().start(1, engine.scheduler().jobFor(position));
        // Real time: tests move the program's clock.
        QElapsedTimer waited;
        waited.start();
        // qWait() keeps the event loop running, which the transfer and the tests' timers need.
        // After 60 seconds the loop gives up silently, and the caller can tell only from the state
        // of the row.
        while (!done && waited.elapsed() < 60000)
            QTest::qWait(10);
        // The lambda refers to a local variable, so the connection must not outlive this call.
        QObject::disconnect(end);
    }

    // Adds the row and runs it.
    void run(const QString& address, const QString& folder, const QString& type = {},
             const QString& referer = {})
    {
        // The row is called a, which is why the expected files are a.pdf, a.htm and the like. The
        // steps below address position 1, so a Road is meant for one run.
        list.add(address, QStringLiteral("a"), type, folder, referer);
        // No scheduler loop runs here, so the state that goes with a started transfer is set by
        // hand.
        list.setState(1, DownloadState::Downloading);
        runRow(1);
    }
};

// Hidden files are listed too, so a partial file left under a dotted name would show up.
// Subfolders are not listed, and a folder that does not exist gives an empty list.
QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// A file that cannot be opened reads as empty, which then fails the caller's comparison with the
// expected text.
QByteArray contentOf(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// Makes a file undeletable: the immutable flag when running as root, else a read-only folder.
bool lockFile(const QString& path)
{
    // execute() returns the exit code, or a negative number when the program cannot be started.
    // Anything but 0 leads to the second way.
    if (QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), path}) == 0)
        return true;
    // Deleting a file takes write permission on its folder, not on the file. The trial removal
    // shows whether the lock holds; where it does not, as for root, the file is gone afterwards
    // and the caller has to stop.
    return QFile::setPermissions(QFileInfo(path).absolutePath(),
                                 QFile::ReadOwner | QFile::ExeOwner) &&
           !QFile(path).remove();
}

// Takes back both kinds of lock without knowing which one was used, so a failing chattr is
// ignored. It has to run before the temporary folder is removed.
void unlockFile(const QString& path)
{
    QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), path});
    QFile::setPermissions(QFileInfo(path).absolutePath(),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace

class TestSingleTransfer : public QObject
{
    Q_OBJECT

private:
    FakeSiteProcess m_site;

private slots:
    // If the site does not start, Qt Test skips the test functions instead of letting each one
    // fail.
    void initTestCase() { QVERIFY(m_site.start()); }

    // The replacement clocks are locals of their tests. This also runs after a failed check, so
    // the next test does not find a pointer to a clock that is gone.
    void cleanup() { Clock::setInstance(nullptr); }

    // The rows fix that protocol 4 goes with http and 5 with https, and that access type 2 goes
    // with a named proxy.
    void connection_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<int>("proxyEnabled");
        QTest::addColumn<int>("accessType");
        QTest::addColumn<QString>("proxy");
        QTest::addColumn<int>("port");
        QTest::addColumn<int>("protocol");
        QTest::newRow("plain http") << "http://h/a.doc" << 0 << 0 << "" << 80 << 4;
        QTest::newRow("http with port") << "http://h:8080/a" << 0 << 0 << "" << 8080 << 4;
        QTest::newRow("https with port") << "https://h:8443/a" << 0 << 0 << "" << 8443 << 5;
        QTest::newRow("https upper case") << "HTTPS://h/a" << 0 << 0 << "" << 443 << 5;
        // A port that is no number, or a host with more than one colon as in the next row, falls
        // back to 80, the default of the scheme.
        QTest::newRow("port not numeric") << "http://h:abc/a" << 0 << 0 << "" << 80 << 4;
        QTest::newRow("three parts") << "http://h:1:2/a" << 0 << 0 << "" << 80 << 4;
        // The port is read only when a path follows it, so h:81 without a slash gives 80.
        QTest::newRow("no path") << "http://h:81" << 0 << 0 << "" << 80 << 4;
        // For plain http the proxy's port takes the place of the address's own, 3128 instead of
        // 8080. The https row keeps 443 although the same proxy is named.
        QTest::newRow("named proxy") << "http://h:8080/a" << 1 << 2 << "10.0.0.1:3128" << 3128 << 4;
        QTest::newRow("named proxy, https")
            << "https://h/a" << 1 << 2 << "10.0.0.1:3128" << 443 << 5;
    }

    void connection()
    {
        QFETCH(QString, address);
        QFETCH(int, proxyEnabled);
        QFETCH(int, accessType);
        QFETCH(QString, proxy);
        QFETCH(int, port);
        QFETCH(int, protocol);
        // The proxy's host and port are passed in for each row, so the rows with the proxy
        // switched off also show that the two are then ignored.
        const InetConnection c = SingleTransfer::connectionFor(
            address, proxyEnabled == 1, QStringLiteral("10.0.0.1"), QStringLiteral("3128"));
        QCOMPARE(c.accessType, accessType);
        QCOMPARE(c.proxy, proxy);
        QCOMPARE(c.remotePort, port);
        QCOMPARE(c.protocol, protocol);
    }

    void dispositionFromHeader_data()
    {
        QTest::addColumn<QString>("header");
        QTest::addColumn<QString>("expected");
        // The value ends at the line break, and the name of the header is not part of it.
        QTest::newRow("present") << "HTTP/1.1 200 OK\r\nContent-Type: x\r\nContent-Disposition: "
                                    "attachment; filename=a.doc\r\n"
                                 << "attachment; filename=a.doc";
        // The header's name matches in any case, the space after the colon may be missing, and so
        // may the last line break.
        QTest::newRow("lower case, no space") << "HTTP/1.1 200 OK\r\ncontent-disposition:inline"
                                              << "inline";
        QTest::newRow("absent") << "HTTP/1.1 200 OK\r\nContent-Type: x\r\n"
                                << "";
    }

    void dispositionFromHeader()
    {
        QFETCH(QString, header);
        QFETCH(QString, expected);
        QCOMPARE(SingleTransfer::contentDispositionFromHeader(header), expected);
    }

    void dispositionExtension_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("expected");
        // The extension keeps its capitals, so the saved file is a.DOCX and not a.docx.
        QTest::newRow("quoted, case kept") << "attachment; filename=\"report.DOCX\""
                                           << "DOCX";
        // The last dot counts. The run after it, gz2xyzabc, has nine characters and is refused as
        // a whole, neither cut short nor replaced by tar.
        QTest::newRow("unquoted, run too long") << "attachment; filename=a.tar.gz2xyzabc"
                                                << "";
        // The closing quote ends the run, so the size parameter behind it does not get into the
        // extension.
        QTest::newRow("single quotes, parameter after") << "attachment; filename='x.pdf'; size=3"
                                                        << "pdf";
        QTest::newRow("upper-case key, no dot") << "attachment; FILENAME=noext"
                                                << "";
        QTest::newRow("no file name") << "inline"
                                      << "";
        QTest::newRow("path in the name: extension only")
            << "attachment; filename=\"../../evil.pdf\""
            << "pdf";
        // A space ends the run after the p. The tab in a later row is different: it is taken out
        // first, so d, tab, oc gives doc.
        QTest::newRow("run stops at a space") << "attachment; filename=\"a.p d f\""
                                              << "p";
        QTest::newRow("digits") << "attachment; filename=a.7z"
                                << "7z";
        QTest::newRow("line break and tab removed") << "attachment; filename=\"a.d\toc\r\n\""
                                                    << "doc";
        QTest::newRow("Chinese name") << "attachment; filename=\"试卷.rar\""
                                      << "rar";
    }

    void dispositionExtension()
    {
        QFETCH(QString, value);
        QFETCH(QString, expected);
        QCOMPARE(SingleTransfer::extensionFromContentDisposition(value), expected);
    }

    // A known state gives its number and a fixed sentence, and 11 adds the error code and its
    // text. For an unknown state such as 13 only the code and text remain, without the number.
    void stateText_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("expected");
        QTest::newRow("0") << 0 << "0 无状态可报告。";
        QTest::newRow("6") << 6 << "6 发送请求已成功。";
        QTest::newRow("11") << 11 << "11 与主机通讯时出现了错误:2:closed";
        QTest::newRow("12") << 12 << "12 该请求已经完成，并且所有数据均已接收到。";
        QTest::newRow("other") << 13 << "2:closed";
    }

    void stateText()
    {
        QFETCH(int, state);
        QFETCH(QString, expected);
        QCOMPARE(SingleTransfer::stateText(state, 2, QStringLiteral("closed")), expected);
    }

    void variants_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("sizeText");
        QTest::addColumn<QString>("receivedText");
        QTest::addColumn<QString>("percentText");
        QTest::addColumn<QString>("file"); // the one file left in the folder, or empty
        // "*": not compared (how much of a broken body arrives depends on timing)
        const int done = int(DownloadState::Completed);
        const int failed = int(DownloadState::Failed);
        QTest::newRow("length, 200 OK") << "/dl/file?kind=pdf&size=5000&ct=application/pdf"
                                        << "" << done << "5000"
                                        << "5000"
                                        << "100%"
                                        << "a.pdf";
        QTest::newRow("no length, 200 OK")
            << "/dl/file?kind=pdf&size=3000&nolen=1&ct=application/pdf"
            << "" << done << "3000"
            << "3000"
            << "100%"
            << "a.pdf";
        // The row says doc, but the name follows the content and becomes a.pdf.
        QTest::newRow("length, status without OK: type from the bytes")
            << "/dl/file?kind=pdf&size=3000&reason=Fine"
            << "doc" << done << "3000"
            << "3000"
            << "100%"
            << "a.pdf";
        QTest::newRow("neither: streamed all the same")
            << "/dl/file?kind=doc&size=3000&nolen=1&reason=Fine"
            << "bin" << done << "3000"
            << "3000"
            << "100%"
            << "a.doc";
        // An empty body offers no bytes to judge by, so the row's own type doc stays. No data is
        // still a completed download, with size 0 and 100%.
        QTest::newRow("status without OK, empty body") << "/dl/file?kind=empty&nolen=1&reason=Fine"
                                                       << "doc" << done << "0"
                                                       << "0"
                                                       << "100%"
                                                       << "a.doc";
        QTest::newRow("200 OK, empty body, no length") << "/dl/file?kind=empty&nolen=1"
                                                       << "doc" << done << "0"
                                                       << "0"
                                                       << "100%"
                                                       << "a.doc";
        // The extension in the disposition wins over the row's type doc. Decoded, the cd parameter
        // reads: attachment; filename="report.DOCX".
        QTest::newRow("disposition quoted")
            << "/dl/file?kind=text&size=100&cd=attachment%3B%20filename%3D%22report.DOCX%22"
            << "doc" << done << "100"
            << "100"
            << "100%"
            << "a.DOCX";
        // The extension is refused for its length and application/octet-stream names no type, so
        // the row's doc is kept.
        QTest::newRow("disposition unquoted, extension too long")
            << "/dl/file?kind=text&size=100&ct=application/octet-stream"
               "&cd=attachment%3Bfilename%3Da.tar.gz2xyzabc"
            << "doc" << done << "100"
            << "100"
            << "100%"
            << "a.doc";
        // Decoded, the header names ../../evil.txt. The base name still comes from the row, and
        // only txt is taken over.
        QTest::newRow("disposition with a path: only its extension")
            << "/dl/file?kind=text&size=100&cd=attachment%3Bfilename%3D..%2F..%2Fevil.txt"
            << "" << done << "100"
            << "100"
            << "100%"
            << "a.txt";
        // The same content type as two rows above, but with a charset. That makes it a web page,
        // so the type becomes htm instead of staying doc.
        QTest::newRow("unknown type with charset: htm")
            << "/dl/file?kind=text&size=100&ct=application/octet-stream%3B%20charset%3Dgbk"
            << "doc" << done << "100"
            << "100"
            << "100%"
            << "a.htm";
        QTest::newRow("slow drip") << "/dl/drip?count=30&ms=20"
                                   << "txt" << done << "30"
                                   << "30"
                                   << "100%"
                                   << "a.txt";
        QTest::newRow("reset mid-body") << "/dl/reset"
                                        << "" << failed << "下载失败"
                                        << "*"
                                        << "*"
                                        << "";
        // The 2000 bytes received stay on display while the file itself is deleted. The reason for
        // the failure takes the place of the percent text.
        QTest::newRow("body shorter than its length") << "/dl/short"
                                                      << "" << failed << "下载失败"
                                                      << "2000"
                                                      << "连接提前断开，数据不完整"
                                                      << "";
        // The error page's body is not saved under the row's name. The size texts stay empty and
        // the status stands where the percentage would be.
        QTest::newRow("404 page is no file") << "/dl/missing"
                                             << "doc" << failed << ""
                                             << ""
                                             << "HTTP 404"
                                             << "";
        // The redirect is followed and the page it leads to is saved. The row counts as completed,
        // with htm in place of doc.
        QTest::newRow("redirect to the login page") << "/dl/tologin"
                                                    << "doc" << done << "*"
                                                    << "*"
                                                    << "100%"
                                                    << "a.htm";
        // 11 MB is above the limit of 10, and the announced length is enough to skip the transfer.
        // The row ends as completed and not as failed.
        QTest::newRow("announced length above the limit") << "/dl/stream?mb=11"
                                                          << "zip" << done << ""
                                                          << ""
                                                          << "大文件，跳过"
                                                          << "";
        // Without a length the limit can be noticed only while data arrives, so a part has been
        // received by then. It must be gone at the end, and the size reads 未知.
        QTest::newRow("no length, grows past the limit: nothing kept") << "/dl/stream?mb=12&nolen=1"
                                                                       << "zip" << done << "未知"
                                                                       << "*"
                                                                       << "大文件，跳过"
                                                                       << "";
        QTest::newRow("gzip encoded") << "/dl/gzip"
                                      << "" << done << "*"
                                      << "20000"
                                      << "100%"
                                      << "a.txt";
    }

    void variants()
    {
        QFETCH(QString, path);
        QFETCH(QString, type);
        QFETCH(int, state);
        QFETCH(QString, sizeText);
        QFETCH(QString, receivedText);
        QFETCH(QString, percentText);
        QFETCH(QString, file);
        QTemporaryDir dir;
        // This folder does not exist yet, so a row that saves a file also shows that the folder is
        // created. The outer one stays free of files, which lets the last check notice a name that
        // climbed one level up.
        const QString folder = dir.filePath(QStringLiteral("dl"));
        Road road;
        road.run(m_site.url(path), folder, type);

        QCOMPARE(int(road.list.state(1)), state);
        if (sizeText != QLatin1String("*"))
            QCOMPARE(road.list.sizeText(1), sizeText);
        if (receivedText != QLatin1String("*"))
            QCOMPARE(road.list.receivedText(1), receivedText);
        if (percentText != QLatin1String("*"))
            QCOMPARE(road.list.percentText(1), percentText);
        // The whole listing is compared, so a leftover partial file fails the row just as a
        // missing result does.
        QCOMPARE(filesIn(folder), file.isEmpty() ? QStringList{} : QStringList{file});
        // One end is reported per row, whether it completed, failed or was skipped.
        QCOMPARE(road.ended, QList<int>{1});
        // The flag and the control must both be free again, or the next row would be sent back to
        // waiting.
        QCOMPARE(road.session.transferBusy, qint16(0));
        QVERIFY(!road.inet.StillExecuting());
        QCOMPARE(filesIn(dir.path()), QStringList{}); // nothing escaped the folder
    }

    void variants_bodyIsWrittenWhole()
    {
        QTemporaryDir dir;
        Road road;
        // 3 MB stays below the 10 MB limit, so the file must have all 3145728 bytes.
        road.run(m_site.url(QStringLiteral("/dl/stream?mb=3")), dir.path(), QStringLiteral("bin"));
        QCOMPARE(road.list.state(1), DownloadState::Completed);
        QCOMPARE(QFileInfo(dir.filePath(QStringLiteral("a.bin"))).size(), 3 * 1024 * 1024);
    }

    void referer_rowsOwnOrTheAddressRoot_data()
    {
        QTest::addColumn<QString>("referer");
        QTest::addColumn<bool>("useRoot");
        QTest::newRow("row's referer") << "http://page.example/list?p=2" << false;
        // A row without a referer sends the root of its own address instead of no referer at all.
        QTest::newRow("none: the address root") << "" << true;
    }

    void referer_rowsOwnOrTheAddressRoot()
    {
        QFETCH(QString, referer);
        QFETCH(bool, useRoot);
        QTemporaryDir dir;
        Road road;
        // The site answers with the header it received, so the saved file holds the referer that
        // was really sent.
        road.run(m_site.url(QStringLiteral("/dl/echo?h=referer")), dir.path(),
                 QStringLiteral("txt"), referer);
        const QString expected = useRoot ? m_site.url(QString()) : referer;
        QCOMPARE(QString::fromUtf8(contentOf(dir.filePath(QStringLiteral("a.txt")))), expected);
    }

    void limits_stallOf120SecondsFailsAndDeletes()
    {
        // Declared before the Road, so the clock is destroyed after the engine that may still ask
        // it for the time.
        AdjustableClock clock;
        Clock::setInstance(&clock);
        QTemporaryDir dir;
        Road road;
        // 119 seconds of silence stay just under the limit of 120. The second timer confirms that
        // the row is still downloading, then adds 2 to reach 121.
        QTimer::singleShot(500, &road.engine, [&clock] { clock.advanceSeconds(119); });
        QTimer::singleShot(2000, &road.engine, [&road, &clock] {
            // A failed check here leaves only the lambda. The clock is then not moved on, and the
            // test waits until the real-time bound in runRow() ends it.
            QCOMPARE(road.list.state(1), DownloadState::Downloading); // 119 s: still waiting
            clock.advanceSeconds(2);
        });
        road.run(m_site.url(QStringLiteral("/dl/stall")), dir.path(), QStringLiteral("pdf"));
        QCOMPARE(road.list.state(1), DownloadState::Failed);
        QCOMPARE(road.list.sizeText(1), QStringLiteral("下载失败"));
        // The count of bytes that arrived before the stall stays on the row although the file is
        // deleted.
        QCOMPARE(road.list.receivedText(1), QStringLiteral("1000"));
        QCOMPARE(filesIn(dir.path()), QStringList{});
    }

    void limits_noHeadersWithin30SecondsFails()
    {
        AdjustableClock clock;
        Clock::setInstance(&clock);
        QTemporaryDir dir;
        Road road;
        // One second more than the 30 allowed for the headers.
        QTimer::singleShot(300, &road.engine, [&clock] { clock.advanceSeconds(31); });
        road.run(m_site.url(QStringLiteral("/dl/noanswer")), dir.path(), QStringLiteral("pdf"));
        QCOMPARE(road.list.state(1), DownloadState::Failed);
        // No headers means that no size was ever known, so this text stays empty and the reason
        // goes into the percent column. A stall after the headers shows 下载失败 here instead.
        QCOMPARE(road.list.sizeText(1), QString());
        QCOMPARE(road.list.percentText(1), QStringLiteral("服务器没有回答"));
        QCOMPARE(filesIn(dir.path()), QStringList{});
        // Giving up must also end the open request, or the control would still be busy for the
        // next row.
        QVERIFY(!road.inet.StillExecuting());
    }

    void stop_clearedFlagCancelsAndDeletes()
    {
        QTemporaryDir dir;
        Road road;
        // Stopping takes two steps, cancelling the request and clearing the session's flag. The
        // half second lets the transfer get under way first, and the stalling address keeps it
        // from ending by itself.
        QTimer::singleShot(500, &road.engine, [&road] {
            road.inet.Cancel();
            road.session.transferBusy = 0;
        });
        road.run(m_site.url(QStringLiteral("/dl/stall")), dir.path(), QStringLiteral("pdf"));
        QCOMPARE(road.list.state(1), DownloadState::Failed);
        // A stop by hand is told apart from a failure by this text; the state is Failed in both
        // cases.
        QCOMPARE(road.list.sizeText(1), QStringLiteral("下载取消"));
        QCOMPARE(filesIn(dir.path()), QStringList{});
    }

    void busy_rowGoesBackToWaiting()
    {
        QTemporaryDir dir;
        Road road;
        // A flag other than 0 stands for a transfer already under way.
        road.session.transferBusy = -1;
        road.run(m_site.url(QStringLiteral("/dl/file?kind=pdf")), dir.path());
        // run() had set the row to Downloading, so Waiting shows that the road gave it back. No
        // end is reported for it, because nothing was transferred.
        QCOMPARE(road.list.state(1), DownloadState::Waiting);
        QCOMPARE(road.list.sizeText(1), QStringLiteral("等待重新下载"));
        QVERIFY(road.ended.isEmpty());
    }

    void target_rules_data()
    {
        QTest::addColumn<int>("rule");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("name");
        // With Rename the old a.pdf stays and the new file takes the first free counter, which the
        // row's name has to follow. With Overwrite the single a.pdf is the new one.
        QTest::newRow("rename") << int(DuplicateRule::Rename) << QStringList{"a.pdf", "a[001].pdf"}
                                << "a[001]";
        QTest::newRow("overwrite") << int(DuplicateRule::Overwrite) << QStringList{"a.pdf"} << "a";
    }

    void target_rules()
    {
        QFETCH(int, rule);
        QFETCH(QStringList, files);
        QFETCH(QString, name);
        QTemporaryDir dir;
        QFile old(dir.filePath(QStringLiteral("a.pdf")));
        old.open(QIODevice::WriteOnly);
        old.write("old");
        old.close();
        Road road;
        road.setRule(DuplicateRule(rule));
        road.run(m_site.url(QStringLiteral("/dl/file?kind=pdf&size=500&ct=application/pdf")),
                 dir.path(), QStringLiteral("pdf"));
        QCOMPARE(road.list.state(1), DownloadState::Completed);
        QCOMPARE(road.list.name(1), name);
        QCOMPARE(filesIn(dir.path()), files);
        // The old file has 3 bytes and the new one 500, so the size proves that the row points to
        // the new file.
        QCOMPARE(QFileInfo(road.list.fullPath(1)).size(), 500);
    }

    void target_oldFileThatCannotBeReplaced()
    {
        QTemporaryDir dir;
        const QString old = dir.filePath(QStringLiteral("a.pdf"));
        QFile file(old);
        file.open(QIODevice::WriteOnly);
        file.write("1234567");
        file.close();
        // The lock comes after the writing, since an immutable file cannot be opened for writing.
        // Skipping leaves the test at once, which matters because the trial removal may have
        // deleted the file.
        if (!lockFile(old))
            QSKIP("cannot make a file undeletable here");
        Road road;
        road.setRule(DuplicateRule::Overwrite);
        road.run(m_site.url(QStringLiteral("/dl/file?kind=pdf&size=500&ct=application/pdf")),
                 dir.path(), QStringLiteral("pdf"));
        // Unlocked before the checks: a failed QCOMPARE returns at once, and a file still locked
        // could not be removed along with the temporary folder.
        unlockFile(old);
        QCOMPARE(road.list.state(1), DownloadState::Failed);
        // Both texts show the 7 bytes of the file that stayed, not the 500 of the one on offer.
        QCOMPARE(road.list.sizeText(1), QStringLiteral("7"));
        QCOMPARE(road.list.receivedText(1), QStringLiteral("7"));
        QCOMPARE(road.list.percentText(1), QStringLiteral("无法替换"));
        QCOMPARE(contentOf(old), QByteArray("1234567"));
    }

    void target_nameCannotEscapeTheFolder()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("inner"));
        Road road;
        road.list.add(m_site.url(QStringLiteral("/dl/file?kind=pdf")), QStringLiteral("x"),
                      QString(), folder, {});
        // Both parts of the file name try to climb out. They are set on the row after add(), so
        // what add() does with its arguments plays no part.
        road.list.setName(1, QStringLiteral("../../escaped"));
        road.list.setType(1, QStringLiteral("/../pdf"));
        road.list.setState(1, DownloadState::Downloading);
        // run() would add a row of its own, so the prepared one is started directly.
        road.runRow(1);
        QCOMPARE(road.list.state(1), DownloadState::Completed);
        QCOMPARE(filesIn(dir.path()), QStringList{});
        // One file inside the folder is the real proof. Its exact name is left open, because only
        // the place matters here.
        QCOMPARE(filesIn(folder).size(), 1);
    }

    void webPage_announcedToLoginOnlyWhenAutomatic_data()
    {
        QTest::addColumn<bool>("autoLogin");
        QTest::newRow("automatic login on") << true;
        QTest::newRow("automatic login off") << false;
    }

    void webPage_announcedToLoginOnlyWhenAutomatic()
    {
        QFETCH(bool, autoLogin);
        QTemporaryDir dir;
        Road road;
        DownloadOptions options = road.engine.options();
        options.autoLogin = autoLogin;
        // Sounds are switched on because the test counts them below.
        options.sounds = true;
        road.engine.setOptions(options);
        // Both spies must be listening before the transfer, as a QSignalSpy records only what is
        // emitted after its creation.
        QSignalSpy arrived(&road.engine, &DownloadEngine::webPageArrived);
        QSignalSpy sounds(&road.engine, &DownloadEngine::soundPlayed);
        road.run(m_site.url(QStringLiteral("/dl/file?kind=html&ct=text/html")), dir.path(),
                 QStringLiteral("doc"));
        QCOMPARE(road.list.type(1), QStringLiteral("htm"));
        QCOMPARE(road.list.state(1), DownloadState::Completed);
        // The page is saved as htm either way; the option decides only whether the login hears of
        // it.
        QCOMPARE(arrived.count(), autoLogin ? 1 : 0);
        // Guarded because first() must not be called on an empty list. The signal carries the
        // row's id, not its position.
        if (autoLogin)
            QCOMPARE(arrived.first().at(0).toInt(), road.list.idAt(1));
        // One sound is played in both cases, so it does not depend on automatic login.
        QCOMPARE(sounds.count(), 1);
        QCOMPARE(sounds.first().at(0).toInt(), 101);
    }

    void httpsWithPort_requestGoesToThatPort()
    {
        // A listener that is no TLS server and hangs up at once: the request fails, but the
        // connection shows where it went.
        HangUpListener listener;
        QVERIFY(listener.isListening());
        QTemporaryDir dir;
        Road road;
        road.run(QStringLiteral("https://127.0.0.1:%1/a.doc").arg(listener.serverPort()),
                 dir.path());
        // At least one, since the client may try again after the hang-up. A request that ignored
        // the port in the address would go to 443 and leave this at 0.
        QVERIFY(listener.connections() >= 1);
        QCOMPARE(road.list.state(1), DownloadState::Failed);
        QCOMPARE(filesIn(dir.path()), QStringList{});
    }
};

ZIYUAN_CORE_TEST_MAIN(TestSingleTransfer)
#include "test_singletransfer.moc"
