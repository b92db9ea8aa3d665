#include "core/base/clock.h"
#include "core/files/partfile.h"
#include "core/net/downloader.h"
#include "core/net/sharedcookiejar.h"
#include "core/net/sharedcookies.h"
#include "support/fakesiteprocess.h"
#include "support/testenvironment.h"

#include <QDir>
#include <QFile>
#include <QNetworkCookie>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

class TestDownloader : public QObject
{
    Q_OBJECT

    FakeSiteProcess m_site;

    static QByteArray contents(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Only the target is left in the folder: no temporary file beside it.
    static QStringList filesIn(const QTemporaryDir& dir)
    {
        return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    }

private slots:
    void initTestCase() { QVERIFY(m_site.start()); }

    void cleanAddress_replacesEntityOnce_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("cleaned");
        QTest::newRow("double encoded") << " http://h/a?x=1&amp;amp;y=2 "
                                        << "http://h/a?x=1&amp;y=2";
        QTest::newRow("upper case") << "http://h/a?x=1&AMP;y=2"
                                    << "http://h/a?x=1&y=2";
        QTest::newRow("plain") << "http://h/a?x=1&y=2"
                               << "http://h/a?x=1&y=2";
    }

    void cleanAddress_replacesEntityOnce()
    {
        QFETCH(QString, address);
        QFETCH(QString, cleaned);
        QCOMPARE(Downloader::cleanAddress(address), cleaned);
    }

    void knownLength_progressThenCompleteWithBody()
    {
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("a.pdf"));
        Downloader control;
        QSignalSpy progress(&control, &Downloader::DownloadProgress);
        QSignalSpy complete(&control, &Downloader::DownloadComplete);
        QSignalSpy error(&control, &Downloader::DownloadError);
        control.BeginDownload(m_site.url(QStringLiteral("/dl/file?kind=pdf&size=300000")), target,
                              QStringLiteral("http://referer/"));
        // Nothing claims the target's name before the whole body is there.
        QVERIFY(!QFile::exists(target));

        QVERIFY(complete.wait(10000));
        QCOMPARE(complete.first().value(0).toLongLong(), 300000);
        QCOMPARE(complete.first().value(1).toLongLong(), 300000);
        QCOMPARE(complete.first().value(2).toString(), target);
        QVERIFY(!progress.isEmpty());
        QCOMPARE(progress.last().value(0).toLongLong(), 300000);
        QCOMPARE(progress.last().value(1).toLongLong(), 300000);
        QCOMPARE(error.count(), 0);
        const QByteArray body = contents(target);
        QCOMPARE(body.size(), 300000);
        QVERIFY(body.startsWith("%PDF-"));
        QCOMPARE(filesIn(dir), QStringList{QStringLiteral("a.pdf")});
        QVERIFY(!control.watchdogActive());
    }

    void noLength_noProgressAndLengthTwiceOnCompletion()
    {
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("b.bin"));
        Downloader control;
        QSignalSpy progress(&control, &Downloader::DownloadProgress);
        QSignalSpy complete(&control, &Downloader::DownloadComplete);
        control.BeginDownload(m_site.url(QStringLiteral("/dl/file?kind=pdf&size=5000&nolen=1")),
                              target);
        QVERIFY(complete.wait(10000));
        QCOMPARE(progress.count(), 0);
        QCOMPARE(complete.first().value(0).toLongLong(), 5000);
        QCOMPARE(complete.first().value(1).toLongLong(), 5000);
        QCOMPARE(contents(target).size(), 5000);
        QCOMPARE(filesIn(dir), QStringList{QStringLiteral("b.bin")});
    }

    void ampersandEntity_sentAsOneReplacement()
    {
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("echo.txt"));
        Downloader control;
        QSignalSpy complete(&control, &Downloader::DownloadComplete);
        control.BeginDownload(m_site.url(QStringLiteral("/parallel/echo?a=1&amp;amp;b=2")), target);
        QVERIFY(complete.wait(10000));
        QCOMPARE(contents(target), QByteArray("/parallel/echo?a=1&amp;b=2"));
    }

    void emptyAnswer_fallbackGetsNothing_cannotDownload()
    {
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("empty.bin"));
        Downloader control;
        QSignalSpy complete(&control, &Downloader::DownloadComplete);
        QSignalSpy error(&control, &Downloader::DownloadError);
        control.BeginDownload(m_site.url(QStringLiteral("/dl/file?kind=zeros&size=0&nolen=1")),
                              target);
        QVERIFY(error.wait(10000));
        QCOMPARE(error.first().value(0).toString(), QStringLiteral("无法下载"));
        QCOMPARE(error.first().value(1).toString(), target);
        QCOMPARE(complete.count(), 0);
        QCOMPARE(filesIn(dir), QStringList{});
    }

    void droppedBeforeAnswer_askedOnceMore()
    {
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("flaky.pdf"));
        Downloader control;
        QSignalSpy complete(&control, &Downloader::DownloadComplete);
        QSignalSpy error(&control, &Downloader::DownloadError);
        control.BeginDownload(
            m_site.url(QStringLiteral("/parallel/flaky?key=downloader&size=4000")), target);
        QVERIFY(complete.wait(10000));
        QCOMPARE(complete.first().value(0).toLongLong(), 4000);
        QCOMPARE(complete.first().value(1).toLongLong(), 4000);
        QVERIFY(contents(target).startsWith("%PDF-"));
        QCOMPARE(error.count(), 0);
        QCOMPARE(filesIn(dir), QStringList{QStringLiteral("flaky.pdf")});
    }

    void brokenBody_failsAndLeavesNothing_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("reset mid-body") << "/dl/reset";
        QTest::newRow("closed short of its length") << "/dl/short";
    }

    void brokenBody_failsAndLeavesNothing()
    {
        QFETCH(QString, path);
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("broken.bin"));
        QFile old(target);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old");
        old.close();
        Downloader control;
        QSignalSpy complete(&control, &Downloader::DownloadComplete);
        QSignalSpy error(&control, &Downloader::DownloadError);
        control.BeginDownload(m_site.url(path), target);
        QVERIFY(error.wait(10000));
        QCOMPARE(error.first().value(0).toString(), QStringLiteral("下载失败"));
        QCOMPARE(complete.count(), 0);
        QCOMPARE(contents(target), QByteArray("old")); // what was there stays as it was
        QCOMPARE(filesIn(dir), QStringList{QStringLiteral("broken.bin")});
    }

    void errorStatus_isNoFile_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("description");
        QTest::newRow("404") << "/dl/missing"
                             << "HTTP 404";
        QTest::newRow("500") << "/parallel/status/500/x?body=oops"
                             << "HTTP 500";
    }

    void errorStatus_isNoFile()
    {
        QFETCH(QString, path);
        QFETCH(QString, description);
        QTemporaryDir dir;
        Downloader control;
        QSignalSpy error(&control, &Downloader::DownloadError);
        control.BeginDownload(m_site.url(path), dir.filePath(QStringLiteral("e.htm")));
        QVERIFY(error.wait(10000));
        QCOMPARE(error.first().value(0).toString(), description);
        QCOMPARE(Downloader::httpStatusOf(description), description.mid(5).toInt());
        QCOMPARE(filesIn(dir), QStringList{});
    }

    void keepBody_ownerPlacesTheWholeBody()
    {
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("kept.pdf"));
        Downloader control;
        control.setKeepBody(true);
        QSignalSpy complete(&control, &Downloader::DownloadComplete);
        control.BeginDownload(m_site.url(QStringLiteral("/dl/file?kind=pdf&size=5000")), target);
        QVERIFY(complete.wait(10000));
        QVERIFY(!QFile::exists(target));
        std::unique_ptr<PartFile> body = control.takeBody();
        QVERIFY(body);
        QCOMPARE(body->size(), 5000);
        QVERIFY(contents(body->path()).startsWith("%PDF-"));
        QCOMPARE(body->placeAt(target, false), PartFile::Placement::Placed);
        QCOMPARE(filesIn(dir), QStringList{QStringLiteral("kept.pdf")});
    }

    void stall_timesOutAfter300SecondsWithoutData()
    {
        AdjustableClock clock;
        Clock::setInstance(&clock);
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("stall.bin"));
        {
            Downloader control;
            QSignalSpy progress(&control, &Downloader::DownloadProgress);
            QSignalSpy error(&control, &Downloader::DownloadError);
            control.BeginDownload(m_site.url(QStringLiteral("/dl/stall")), target);
            QVERIFY(progress.wait(10000));
            QTest::qWait(1100); // a tick sees the data that arrived
            clock.advanceSeconds(298);
            QTest::qWait(1100);
            QCOMPARE(error.count(), 0);
            clock.advanceSeconds(2);
            QVERIFY(error.wait(3000));
            QCOMPARE(error.first().value(0).toString(), QStringLiteral("超时"));
            QCOMPARE(error.first().value(1).toString(), target);
            QVERIFY(!control.watchdogActive());
            QTest::qWait(1100);
            QCOMPARE(error.count(), 1);
        }
        Clock::setInstance(nullptr);
        QCOMPARE(filesIn(dir), QStringList{});
    }

    void dataStillFlowing_isNotAStall()
    {
        AdjustableClock clock;
        Clock::setInstance(&clock);
        QTemporaryDir dir;
        Downloader control;
        QSignalSpy complete(&control, &Downloader::DownloadComplete);
        QSignalSpy error(&control, &Downloader::DownloadError);
        // 40 bytes without a length, one every 100 ms, while the clock jumps 200 s a second.
        control.BeginDownload(m_site.url(QStringLiteral("/parallel/drip?count=40&ms=100")),
                              dir.filePath(QStringLiteral("drip.bin")));
        QTimer jump;
        connect(&jump, &QTimer::timeout, this, [&clock] { clock.advanceSeconds(200); });
        jump.start(1000);
        QVERIFY(complete.wait(15000));
        Clock::setInstance(nullptr);
        QCOMPARE(error.count(), 0);
    }

    // The body is read on the transfer thread; the login it sends and the cookies it gets
    // are still the program's shared ones, and the browser hears of the new ones.
    void cookies_sharedWithTheTransferThread()
    {
        QTemporaryDir dir;
        SharedCookieJar* jar = SharedCookies::jar();
        QNetworkCookie login("xk.passport.uid", "777");
        login.setDomain(QStringLiteral("127.0.0.1"));
        login.setPath(QStringLiteral("/"));
        QVERIFY(jar->insertCookie(login));
        // Heard on this thread, as the browser's cookie store hears it.
        QList<QByteArray> announced;
        QObject listener;
        connect(jar, &SharedCookieJar::changedByTransfer, &listener,
                [&announced](const QNetworkCookie& cookie) { announced << cookie.name(); });

        Downloader sendsLogin;
        QSignalSpy echoed(&sendsLogin, &Downloader::DownloadComplete);
        sendsLogin.BeginDownload(m_site.url(QStringLiteral("/cookie/echo")),
                                 dir.filePath(QStringLiteral("echo.txt")));
        QVERIFY(echoed.wait(10000));
        QCOMPARE(contents(dir.filePath(QStringLiteral("echo.txt"))),
                 QByteArray("xk.passport.uid=777"));

        Downloader getsCookie;
        QSignalSpy set(&getsCookie, &Downloader::DownloadComplete);
        getsCookie.BeginDownload(m_site.url(QStringLiteral("/cookie/set?name=seen&value=yes")),
                                 dir.filePath(QStringLiteral("set.htm")));
        QVERIFY(set.wait(10000));
        bool stored = false;
        for (const QNetworkCookie& cookie : jar->cookiesForUrl(QUrl(m_site.url({}))))
            stored = stored || (cookie.name() == "seen" && cookie.value() == "yes");
        QVERIFY(stored);
        QTRY_COMPARE(announced, QList<QByteArray>{"seen"});
    }

    void unloadWhileReading_leavesNoTemporaryFile()
    {
        QTemporaryDir dir;
        {
            Downloader control;
            QSignalSpy progress(&control, &Downloader::DownloadProgress);
            control.BeginDownload(m_site.url(QStringLiteral("/dl/stall")),
                                  dir.filePath(QStringLiteral("gone.bin")));
            QVERIFY(progress.wait(10000));
            QCOMPARE(control.CancelAsyncRead(), false);
        }
        QCOMPARE(filesIn(dir), QStringList{});
    }

    void unwritableFolder_cannotDownload()
    {
        Downloader control;
        QSignalSpy error(&control, &Downloader::DownloadError);
        control.BeginDownload(m_site.url(QStringLiteral("/dl/file?kind=pdf&size=100")),
                              QStringLiteral("/nonexistent-folder/x/file.pdf"));
        QVERIFY(error.wait(5000));
        QCOMPARE(error.first().value(0).toString(), QStringLiteral("无法下载"));
    }
};

ZIYUAN_CORE_TEST_MAIN(TestDownloader)
#include "test_downloader.moc"
