#include "core/base/messageloop.h"
#include "core/download/downloadengine.h"
#include "core/net/sharedcookiejar.h"
#include "core/net/sharedcookies.h"
#include "support/fakesiteprocess.h"
#include "support/scriptedprompter.h"
#include "support/testenvironment.h"

#include <QDir>
#include <QNetworkCookie>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <utility>

// The scheduler's rules with both roads running against the stand-in site, where slots
// refill the moment a transfer ends.
namespace {

QStringList filesIn(const QString& folder)
{
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    names.sort();
    return names;
}

struct Run
{
    QTemporaryDir dir;
    DownloadEngine engine;
    DownloadList& list = engine.list();
    DownloadScheduler& scheduler = engine.scheduler();

    explicit Run(int method, const std::function<void(DownloadOptions&)>& change = {})
    {
        DownloadOptions options = engine.options();
        options.method = method;
        options.threadCount = 6;
        options.duplicateRule = DuplicateRule::Rename;
        if (change)
            change(options);
        engine.setOptions(options);
    }

    void add(const QString& address, const QString& name, const QString& type)
    {
        QVERIFY(list.add(address, name, type, dir.path(), {}) > 0);
    }

    bool finished(int seconds = 30)
    {
        return MessageLoop::waitFor([this] { return list.allFinished() && !engine.transferring(); },
                                    seconds * 1000);
    }
};

void setLoggedIn(const QString& siteUrl, bool loggedIn)
{
    QList<QNetworkCookie> cookies{QNetworkCookie("xk.passport.uid", "12345"),
                                  QNetworkCookie("xk.session", "s1")};
    for (QNetworkCookie& cookie : cookies) {
        cookie.setPath(QStringLiteral("/"));
        if (!loggedIn)
            cookie.setExpirationDate(QDateTime::currentDateTimeUtc().addDays(-1));
    }
    SharedCookies::jar()->setCookiesFromUrl(cookies, QUrl(siteUrl));
}

} // namespace

class TestSchedulerRules : public QObject
{
    Q_OBJECT

private:
    FakeSiteProcess m_site;

private slots:
    void initTestCase() { QVERIFY(m_site.start()); }
    void init() { setLoggedIn(m_site.url(), false); }

    void roads_data()
    {
        QTest::addColumn<int>("method");
        QTest::newRow("method 1") << 1;
        QTest::newRow("method 2") << 2;
    }

    // Switching the method right after the start lets the old road's transfers end and
    // goes on with the new road; the queue never stalls.
    void methodSwitch_neverStalls_data() { roads_data(); }
    void methodSwitch_neverStalls()
    {
        QFETCH(int, method);
        Run run(method);
        for (int i = 0; i < 12; ++i)
            run.add(m_site.url(QStringLiteral("/dl/drip?count=40&ms=5&n=%1").arg(i)),
                    QStringLiteral("f%1").arg(i), QStringLiteral("pdf"));
        // The switch comes while the first transfers run (method 1 runs its transfer
        // inside the tick, so the click arrives through the event loop).
        bool switched = false;
        connect(&run.scheduler, &DownloadScheduler::rowStarted, this, [&] {
            if (std::exchange(switched, true))
                return;
            QTimer::singleShot(50, this, [&] {
                QCOMPARE(run.list.countInState(DownloadState::Downloading) > 0, true);
                QCOMPARE(run.engine.switchDownloadMethod(), method == 1 ? 2 : 1);
            });
        });
        run.scheduler.startDownloads();
        QVERIFY(run.finished());
        QVERIFY(switched);
        QCOMPARE(run.engine.options().method, method == 1 ? 2 : 1);
        QCOMPARE(run.list.countInState(DownloadState::Completed), 12);
        QCOMPARE(filesIn(run.dir.path()).size(), 12);
    }

    // A login page while automatic login is on holds the queue until the login ends;
    // the rows that brought the page wait again and get their files after the login.
    void automaticLogin_holdsTheQueue_data() { roads_data(); }
    void automaticLogin_holdsTheQueue()
    {
        QFETCH(int, method);
        Run run(method, [](DownloadOptions& o) { o.autoLogin = true; });
        for (int i = 1; i <= 20; ++i)
            run.add(m_site.url(QStringLiteral("/Download.aspx?SoftID=%1").arg(i)),
                    QStringLiteral("soft%1").arg(i), QStringLiteral("doc"));
        int logins = 0;
        int startedDuringLogin = 0;
        bool completedDuringLogin = false;
        bool inLogin = false;
        connect(&run.scheduler, &DownloadScheduler::rowStarted, this,
                [&] { startedDuringLogin += inLogin ? 1 : 0; });
        connect(&run.list, &DownloadList::rowChanged, this, [&](int id) {
            completedDuringLogin =
                completedDuringLogin || (inLogin && run.list.state(id) == DownloadState::Completed);
        });
        connect(&run.engine, &DownloadEngine::webPageArrived, this, [&] {
            ++logins;
            inLogin = true;
            QVERIFY(run.engine.loginRunning());
            // The login takes its time; transfers already under way end meanwhile.
            QTest::qWait(1500);
            setLoggedIn(m_site.url(), true);
            inLogin = false;
        });
        run.scheduler.startDownloads();
        QVERIFY(run.finished());
        QCOMPARE(logins, 1);
        QCOMPARE(startedDuringLogin, 0);
        QVERIFY(!completedDuringLogin);
        QCOMPARE(run.list.countInState(DownloadState::Completed), 20);
        for (const DownloadItem& row : run.list.items())
            QCOMPARE(row.type, QStringLiteral("doc"));
        const QStringList files = filesIn(run.dir.path());
        QCOMPARE(files.size(), 20);
        QCOMPARE(files.filter(QStringLiteral(".htm")), QStringList());
    }

    // A row that keeps bringing a page after its own login is a page after all: it is
    // finished, not re-queued for ever.
    void automaticLogin_pageAfterLoginIsKept()
    {
        Run run(2, [](DownloadOptions& o) { o.autoLogin = true; });
        run.add(m_site.url(QStringLiteral("/dl/file?kind=html&ct=text/html")),
                QStringLiteral("page"), QStringLiteral("doc"));
        int logins = 0;
        connect(&run.engine, &DownloadEngine::webPageArrived, this, [&] { ++logins; });
        run.scheduler.startDownloads();
        QVERIFY(run.finished());
        QCOMPARE(logins, 1);
        QCOMPARE(run.list.state(1), DownloadState::Completed);
        QCOMPARE(run.list.type(1), QStringLiteral("htm"));
    }

    // "有5个以上下载出错…就停止下载": every failure counts the moment it happens, and no
    // row starts once there are five.
    void fiveFailures_stopAtTheFifth_data() { roads_data(); }
    void fiveFailures_stopAtTheFifth()
    {
        QFETCH(int, method);
        Run run(method, [](DownloadOptions& o) { o.stopOnFailures = true; });
        for (int i = 0; i < 40; ++i)
            run.add(m_site.url(QStringLiteral("/dl/missing?n=%1").arg(i)),
                    QStringLiteral("m%1").arg(i), QStringLiteral("pdf"));
        QList<int> failuresAtStart;
        connect(&run.scheduler, &DownloadScheduler::rowStarted, this,
                [&] { failuresAtStart << run.list.errorAndPageCount(); });
        run.scheduler.startDownloads();
        QVERIFY(MessageLoop::waitFor(
            [&] { return !run.scheduler.isRunning() && !run.engine.transferring(); }, 30000));
        QTest::qWait(200);
        QVERIFY(!failuresAtStart.isEmpty());
        for (const int failures : std::as_const(failuresAtStart))
            QVERIFY2(failures < 5, qPrintable(QString::number(failures)));
        const int failed = run.list.countInState(DownloadState::Failed);
        QVERIFY2(failed >= 5 && failed <= (method == 1 ? 5 : 10),
                 qPrintable(QString::number(failed)));
        QCOMPARE(run.list.countInState(DownloadState::Waiting), 40 - failed);
    }

    // One numbering on both roads: a name taken before or after the type was corrected
    // gets the same three-digit counter.
    void numbering_oneRuleOnBothRoads_data() { roads_data(); }
    void numbering_oneRuleOnBothRoads()
    {
        QFETCH(int, method);
        Run run(method);
        // Word documents announced as PDF: the type is corrected once they are whole.
        for (int i = 0; i < 4; ++i)
            run.add(m_site.url(QStringLiteral("/dl/file?kind=doc&size=2000&n=%1").arg(i)),
                    QStringLiteral("t"), QStringLiteral("pdf"));
        run.add(m_site.url(QStringLiteral("/dl/file?kind=doc&size=2000&n=9")), QStringLiteral("t"),
                QStringLiteral("doc"));
        run.scheduler.startDownloads();
        QVERIFY(run.finished());
        QCOMPARE(run.list.countInState(DownloadState::Completed), 5);
        QCOMPARE(filesIn(run.dir.path()),
                 (QStringList{"t.doc", "t[001].doc", "t[002].doc", "t[003].doc", "t[004].doc"}));
    }

    // Names are settled before the transfer: the file is never hidden nor disguised.
    void names_settledBeforeTheTransfer_data() { roads_data(); }
    void names_settledBeforeTheTransfer()
    {
        QFETCH(int, method);
        Run run(method);
        run.add(m_site.url(QStringLiteral("/dl/file?kind=pdf&size=100&n=1")), QStringLiteral("."),
                QStringLiteral("pdf"));
        run.add(m_site.url(QStringLiteral("/dl/file?kind=pdf&size=100&n=2")), QStringLiteral("..."),
                QString());
        run.add(m_site.url(QStringLiteral("/dl/file?kind=pdf&size=100&n=3")),
                QStringLiteral("invoice\u202Efdp"), QStringLiteral("pdf "));
        run.scheduler.startDownloads();
        QVERIFY(run.finished());
        QCOMPARE(run.list.countInState(DownloadState::Completed), 3);
        QCOMPARE(filesIn(run.dir.path()),
                 (QStringList{"invoicefdp.pdf", "未命名.pdf", "未命名[001].pdf"}));
    }

    // The list lives with the download window: its unload empties it.
    void unload_emptiesTheList()
    {
        ScriptedPrompter prompter;
        Run run(2);
        run.add(m_site.url(QStringLiteral("/dl/file?kind=pdf&size=100")), QStringLiteral("a"),
                QStringLiteral("pdf"));
        run.engine.loadWindowSettings();
        prompter.expectMessage(DownloadScheduler::unloadQuestion(), PromptAnswer::No);
        QVERIFY(!run.engine.unloadWindow(0));
        QCOMPARE(run.list.count(), 1);
        prompter.expectMessage(DownloadScheduler::unloadQuestion(), PromptAnswer::Yes);
        QVERIFY(run.engine.unloadWindow(0));
        QVERIFY(prompter.allAnswered());
        QVERIFY(run.list.isEmpty());
        run.engine.loadWindowSettings();
        QVERIFY(run.list.isEmpty());
        // The same address can be handed over again.
        QVERIFY(run.list.add(m_site.url(QStringLiteral("/dl/file?kind=pdf&size=100")),
                             QStringLiteral("a"), QStringLiteral("pdf"), run.dir.path(), {}) > 0);
    }

    // While rows download the summary carries the overall speed and the time left.
    void summary_showsSpeedAndTimeLeft()
    {
        Run run(2);
        for (int i = 0; i < 3; ++i)
            run.add(m_site.url(QStringLiteral("/dl/drip?count=400&ms=5&n=%1").arg(i)),
                    QStringLiteral("d%1").arg(i), QStringLiteral("pdf"));
        QVERIFY(!run.engine.statusSummary().contains(QStringLiteral("速度")));
        run.scheduler.startDownloads();
        QVERIFY(MessageLoop::waitFor(
            [&] { return run.engine.statusSummary().contains(QStringLiteral("剩余时间:")); },
            10000));
        QVERIFY(run.engine.statusSummary().startsWith(QStringLiteral("总数:3 ")));
        QVERIFY(run.engine.statusSummary().contains(QStringLiteral("KB/s")));
        QVERIFY(run.finished());
        QCOMPARE(run.engine.statusSummary(), run.list.summaryText());
    }
};

ZIYUAN_CORE_TEST_MAIN(TestSchedulerRules)
#include "test_schedulerrules.moc"
