/*
 * Drives the download scheduler mostly by calling its two ticks directly and checks what each call
 * does to the row states, the session fields and the options. A bench owns one engine whose
 * parallel road is replaced by a recorder, so with method 2 a test sees which row went to which
 * slot although no bytes move. The tests that really transfer switch to method 1 and fetch from a
 * local fake site. Before each test the settings file is removed and an adjustable clock is
 * installed, and a test that needs time to pass moves that clock on before it ticks.
 */
#include "core/base/clock.h"
#include "core/base/settingscatalogue.h"
#include "core/base/settingsstore.h"
#include "core/base/userpaths.h"
#include "core/download/downloadengine.h"
#include "core/download/transferroad.h"
#include "support/fakesiteprocess.h"
#include "support/scriptedprompter.h"
#include "support/testenvironment.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>

using namespace SettingsCatalogue;

namespace {

// A parallel road that only records what it was asked for.
class RecordingRoad final : public TransferRoad
{
public:
    // A slot stays in here until stop() or the test itself takes it out, because nothing in this
    // road ever finishes by itself. Removing a slot by hand is how a test plays the end of a
    // transfer.
    QSet<int> loadedSlots;
    QList<QPair<int, int>> started; // slot, row id
    QString lastPath;

    // Higher than every thread count these tests reach (5 at most), so the option and not the road
    // limits how many rows start.
    int slotCount() const override { return 6; }
    bool isBusy(int k) const override { return loadedSlots.contains(k); }
    // Only takes notes and emits no result, so a started row stays in Downloading until the test
    // or a stop changes its state.
    void start(int k, const TransferJob& job) override
    {
        loadedSlots.insert(k);
        started << qMakePair(k, job.rowId);
        lastPath = job.targetPath;
    }
    void stop(int k) override { loadedSlots.remove(k); }
};

// The engine with the recording road in place of the parallel slots and the real single
// road, and a record of the sounds it played.
struct Bench
{
    // Declared before the engine, so it is destroyed after it and the folder still exists while
    // the engine shuts down.
    QTemporaryDir dir;
    // The unique_ptr built on the next line takes ownership, so this is only a view for the test
    // and must not be deleted here. It has to stand before the engine, since members are
    // initialised in the order of their declaration.
    RecordingRoad* road = new RecordingRoad;
    DownloadEngine engine{std::unique_ptr<TransferRoad>(road)};
    // This reference and those below are bound to objects that the engine or the road holds, so
    // they must be declared after both.
    DownloadList& list = engine.list();
    DownloadScheduler& scheduler = engine.scheduler();
    DownloadSession& session = engine.session();
    QSet<int>& loadedSlots = road->loadedSlots;
    QList<QPair<int, int>>& started = road->started;
    // Sound numbers in the order played. Tests compare the whole list, so a sound played twice
    // fails as surely as a missing one.
    QList<int> sounds;

    // Puts each bench on the parallel method with a 10 MB limit; a test for the single road sets
    // method to 1 afterwards.
    Bench()
    {
        set([](DownloadOptions& o) {
            o.maxFileSizeMB = 10;
            o.method = 2;
        });
        QObject::connect(&engine, &DownloadEngine::soundPlayed,
                         [this](int sound) { sounds << sound; });
    }

    // Applies a change to a copy of the current options and hands the whole struct back, so fields
    // the change does not touch keep their values and the engine gets to know of the new ones
    // through setOptions().
    void set(const std::function<void(DownloadOptions&)>& change)
    {
        DownloadOptions options = engine.options();
        change(options);
        engine.setOptions(options);
    }

    // Appends rows whose number equals their 1-based position: two rows on an empty list are f1
    // and f2, both of type doc in the bench's folder.
    void addRows(int count, const QString& addressBase = QStringLiteral("http://h/"))
    {
        // Read once before the loop, because list.count() grows with each row added.
        const int first = list.count() + 1;
        for (int i = first; i < first + count; ++i)
            list.add(addressBase + QString::number(i), QStringLiteral("f") + QString::number(i),
                     QStringLiteral("doc"), dir.path(), {});
    }
};

} // namespace

class TestDownloadScheduler : public QObject
{
    Q_OBJECT

private:
    FakeSiteProcess m_site;
    // One clock object serves all the tests and init() does not set it back, so the seconds one
    // test adds are still there in the next. Tests therefore work relative to its current reading
    // and not to a fixed time.
    AdjustableClock m_clock;

private slots:
    void initTestCase() { QVERIFY(m_site.start()); }

    void init()
    {
        // The file has to go before reload() is called, otherwise the values written by an earlier
        // test would be found again.
        QFile::remove(UserPaths::settingsFile());
        SettingsStore::reload();
        Clock::setInstance(&m_clock);
    }

    // Also covers the test that installs a clock of its own on the stack: without this the
    // instance pointer would outlive that object.
    void cleanup() { Clock::setInstance(nullptr); }

    // The switch-off is the work of the tick: with no rows startDownloads() still reports running,
    // and only the tick that finds the list empty ends it.
    void tick_emptyListSwitchesOff()
    {
        Bench bench;
        bench.scheduler.startDownloads();
        QVERIFY(bench.scheduler.isRunning());
        bench.scheduler.schedulerTick();
        QVERIFY(!bench.scheduler.isRunning());
    }

    // With a pause of 5 seconds and the last transfer at T, the ticks come at T, T+4 and T+6. The
    // first two must leave the row waiting and the third starts it. Going to T+6 and not exactly
    // T+5 keeps the result independent of the rounding in the float time stamp.
    void tick_pauseCountsFromTheLastTransfer()
    {
        Bench bench;
        bench.set([](DownloadOptions& o) { o.method = 1; });
        // The row is added without a type, so the extension of the a.pdf checked at the end can
        // only have come from the transfer.
        bench.list.add(m_site.url(QStringLiteral("/dl/file?kind=pdf&ct=application/pdf")),
                       QStringLiteral("a"), {}, bench.dir.path(), {});
        bench.set([](DownloadOptions& o) { o.pauseSeconds = 5; });
        bench.session.lastTransferTime = float(m_clock.secondsSinceMidnight());
        bench.scheduler.schedulerTick();
        QCOMPARE(bench.list.state(1), DownloadState::Waiting);
        m_clock.advanceSeconds(4);
        bench.scheduler.schedulerTick();
        QCOMPARE(bench.list.state(1), DownloadState::Waiting);
        m_clock.advanceSeconds(2);
        bench.scheduler.schedulerTick();
        // Method 1 runs on the transfer thread: the row ends a moment later.
        QTRY_COMPARE_WITH_TIMEOUT(bench.list.state(1), DownloadState::Completed, 10000);
        // The single road books its row under slot 1 as well. The entry is a row id, and the first
        // row of a new list has id 1.
        QCOMPARE(bench.session.slotItems[1], 1);
        // The folder was passed in without a slash at its end, yet the row must give it with one,
        // since paths are built by appending the file name.
        QVERIFY(bench.list.folder(1).endsWith(QLatin1Char('/')));
        QVERIFY(QFile::exists(bench.dir.filePath(QStringLiteral("a.pdf"))));
    }

    // Without a pause a free slot is filled in the very moment the last transfer ended,
    // and switching the downloads on starts rows at once, not a tick later.
    void tick_noPauseStartsInTheSameMoment()
    {
        // Time stands still: the last ending and now are the same instant.
        class StillClock final : public Clock
        {
        public:
            // Both readings are constants, so however long the test really takes, no code that
            // asks this clock sees time pass.
            qint64 monotonicMs() const override { return 1000; }
            QDateTime now() const override { return {QDate(2026, 12, 14), QTime(10, 0)}; }
        } still;
        // Replaces the adjustable clock for this test alone; init() installs that one again before
        // the next.
        Clock::setInstance(&still);
        Bench bench;
        bench.addRows(2);
        bench.set([](DownloadOptions& o) { o.threadCount = 1; });
        bench.session.lastTransferTime = float(still.secondsSinceMidnight());
        // Guards the premise. 10:00 is 36000 seconds after midnight, which a float holds exactly,
        // so the stored ending and the current time are truly equal and not merely close.
        QCOMPARE(double(bench.session.lastTransferTime), still.secondsSinceMidnight());
        bench.scheduler.startDownloads();
        // The test has made no tick call yet, so the start must follow from switching on. The
        // check waits because that start may need the event loop.
        QTRY_COMPARE(bench.started, (QList<QPair<int, int>>{{1, 1}}));
        // Plays the end of row 1's transfer. Its state is left at Downloading, so the tick must
        // pass over it and put row 2 into the same slot.
        bench.loadedSlots.remove(1);
        bench.scheduler.schedulerTick();
        QCOMPARE(bench.started.last(), qMakePair(1, 2));
    }

    void tick_singleRoadStartsNothingWhileBusy()
    {
        Bench bench;
        bench.set([](DownloadOptions& o) { o.method = 1; });
        bench.addRows(1);
        // -1 means a transfer is under way and 0 means none. The flag alone must hold the row
        // back, as no transfer is really running.
        bench.session.transferBusy = -1;
        m_clock.advanceSeconds(2);
        bench.scheduler.schedulerTick();
        QCOMPARE(bench.list.state(1), DownloadState::Waiting);
        QVERIFY(bench.list.item(1).untried());
    }

    // With 10 rows and 3 threads the first tick pairs slots 1, 2, 3 with rows 1, 2, 3 and stops
    // there. A second tick adds nothing while those are busy. When slot 2 is freed, the next
    // waiting row, row 4, goes into slot 2 and not into an unused higher slot.
    void tick_parallelFillsEveryFreeSlotAtOnce()
    {
        Bench bench;
        bench.addRows(10);
        bench.set([](DownloadOptions& o) { o.threadCount = 3; });
        m_clock.advanceSeconds(2);
        bench.scheduler.schedulerTick();
        const QList<QPair<int, int>> expected{{1, 1}, {2, 2}, {3, 3}};
        QCOMPARE(bench.started, expected);
        QCOMPARE(bench.list.countInState(DownloadState::Downloading), 3);
        QCOMPARE(bench.session.slotItems[3], 3);
        bench.scheduler.schedulerTick();
        QCOMPARE(bench.started.size(), 3); // every slot busy
        bench.loadedSlots.remove(2);
        bench.scheduler.schedulerTick();
        QCOMPARE(bench.started.last(), qMakePair(2, 4));
    }

    // A row that is skipped must not cost its slot a tick: the same call completes row 1 without a
    // transfer and starts row 2 in slot 1.
    void tick_skippedRowGivesWayInTheSameTick()
    {
        Bench bench;
        bench.addRows(2);
        QFile present(bench.dir.filePath(QStringLiteral("f1.doc")));
        QVERIFY(present.open(QIODevice::WriteOnly));
        // Three bytes, which is where the size text "3" below comes from: a skipped row shows the
        // size of the file already there.
        present.write("abc");
        present.close();
        bench.set([](DownloadOptions& o) { o.duplicateRule = DuplicateRule::Skip; });
        bench.set([](DownloadOptions& o) { o.threadCount = 1; });
        m_clock.advanceSeconds(2);
        bench.scheduler.schedulerTick();
        QCOMPARE(bench.list.state(1), DownloadState::Completed);
        QCOMPARE(bench.list.percentText(1), QStringLiteral("已存在，跳过"));
        QCOMPARE(bench.list.sizeText(1), QStringLiteral("3"));
        QCOMPARE(bench.started, (QList<QPair<int, int>>{{1, 2}}));
    }

    // The new name must be settled before the road is asked to start, because the target path
    // travels in the job. The row and the recorded path both have to show f1[001], or the list
    // would point to another file than the one written.
    void tick_parallelRenamesBeforeStarting()
    {
        Bench bench;
        bench.addRows(1);
        QFile present(bench.dir.filePath(QStringLiteral("f1.doc")));
        QVERIFY(present.open(QIODevice::WriteOnly));
        // Left empty on purpose of the case: the mere presence of f1.doc is enough to force a new
        // name, whatever its size.
        present.close();
        m_clock.advanceSeconds(2);
        bench.scheduler.schedulerTick();
        QCOMPARE(bench.list.name(1), QStringLiteral("f1[001]"));
        QCOMPARE(bench.road->lastPath, bench.dir.filePath(QStringLiteral("f1[001].doc")));
    }

    // A failed row counts as ended just like a completed one, so these two rows make a finished
    // list and the supervisor switches off.
    void supervisor_listFinishedStopsWithSound()
    {
        Bench bench;
        bench.addRows(2);
        bench.list.setState(1, DownloadState::Completed);
        bench.list.setState(2, DownloadState::Failed);
        bench.set([](DownloadOptions& o) { o.sounds = true; });
        bench.scheduler.startDownloads();
        // Both spies are created after startDownloads(), so their first entry belongs to the stop
        // and not to the start.
        QSignalSpy enabled(&bench.scheduler, &DownloadScheduler::downloadAllEnabledChanged);
        QSignalSpy running(&bench.scheduler, &DownloadScheduler::runningChanged);
        bench.scheduler.supervisorTick();
        QVERIFY(!bench.scheduler.isRunning());
        QCOMPARE(bench.sounds, QList<int>{102});
        QCOMPARE(enabled.first().at(0).toBool(), true);
        QCOMPARE(running.first().at(0).toBool(), false);
    }

    // The same untried row is seen twice: with autoStart off the tick leaves the scheduler alone,
    // with it on the tick switches it on.
    void supervisor_autoStartWhenRowsAreUntried()
    {
        Bench bench;
        bench.addRows(1);
        bench.scheduler.supervisorTick();
        QVERIFY(!bench.scheduler.isRunning());
        bench.set([](DownloadOptions& o) { o.autoStart = true; });
        bench.scheduler.supervisorTick();
        QVERIFY(bench.scheduler.isRunning());
    }

    // The choice 0 requeues failed rows, 1 requeues web pages and 2 does both. The other two
    // columns hold 0 or 1 so that they can be compared with a test for Waiting turned into an int.
    void supervisor_autoRedownload_data()
    {
        QTest::addColumn<int>("what");
        QTest::addColumn<int>("failedRequeues");
        QTest::addColumn<int>("pageRequeues");
        QTest::newRow("failed rows") << 0 << 1 << 0;
        QTest::newRow("web pages") << 1 << 0 << 1;
        QTest::newRow("both") << 2 << 1 << 1;
    }

    void supervisor_autoRedownload()
    {
        QFETCH(int, what);
        QFETCH(int, failedRequeues);
        QFETCH(int, pageRequeues);
        Bench bench;
        bench.addRows(3);
        bench.list.setState(1, DownloadState::Completed);
        bench.list.setState(2, DownloadState::Failed);
        bench.list.setState(3, DownloadState::Completed);
        // Row 3 has completed but counts as a web page through its type, so choices 1 and 2 put it
        // back in the queue while choice 0 leaves it completed.
        bench.list.setType(3, QStringLiteral("htm"));
        bench.set([](DownloadOptions& o) { o.autoRedownload = true; });
        bench.set([what](DownloadOptions& o) { o.redownloadWhat = what; });
        bench.set([](DownloadOptions& o) { o.sounds = true; });
        bench.scheduler.startDownloads();
        // Nothing failed and the list is finished: off (with sound) and on again each tick.
        bench.scheduler.supervisorTick();
        QVERIFY(bench.scheduler.isRunning());
        QCOMPARE(bench.sounds, QList<int>{102});
        // Each walk that ran put its row back in the queue.
        QCOMPARE(int(bench.list.state(2) == DownloadState::Waiting), failedRequeues);
        QCOMPARE(int(bench.list.state(3) == DownloadState::Waiting), pageRequeues);
        // Their transfers end again, so the list is finished once more.
        bench.list.setState(2, DownloadState::Failed);
        bench.list.setState(3, DownloadState::Completed);
        bench.scheduler.supervisorTick();
        // One more sound for the second round shows that the cycle repeats and that each round
        // announces itself once.
        QCOMPARE(bench.sounds, (QList<int>{102, 102}));
    }

    // Failed rows and web pages are added together and five is the limit: 5+0 and 3+2 stop the
    // downloads, 2+2 does not.
    void supervisor_fiveFailuresOrPagesStop_data()
    {
        QTest::addColumn<int>("failed");
        QTest::addColumn<int>("pages");
        QTest::addColumn<bool>("stops");
        QTest::newRow("five failed") << 5 << 0 << true;
        QTest::newRow("three failed, two pages") << 3 << 2 << true;
        QTest::newRow("four") << 2 << 2 << false;
    }

    void supervisor_fiveFailuresOrPagesStop()
    {
        QFETCH(int, failed);
        QFETCH(int, pages);
        QFETCH(bool, stops);
        Bench bench;
        // The extra row stays waiting, so the list is never finished and a stop can only come from
        // the count.
        bench.addRows(failed + pages + 1);
        for (int i = 1; i <= failed; ++i)
            bench.list.setState(i, DownloadState::Failed);
        // Pages are counted by type whatever their state, for these rows are still waiting. Odd
        // rows get HTM and even ones html, so with 3 failed rows, row 4 is html and row 5 HTM, and
        // both spellings must count.
        for (int i = failed + 1; i <= failed + pages; ++i)
            bench.list.setType(i, i % 2 ? QStringLiteral("HTM") : QStringLiteral("html"));
        QCOMPARE(bench.scheduler.errorAndPageCount(), failed + pages);
        bench.set([](DownloadOptions& o) { o.stopOnFailures = true; });
        bench.set([](DownloadOptions& o) { o.sounds = true; });
        bench.scheduler.startDownloads();
        bench.scheduler.supervisorTick();
        QCOMPARE(bench.scheduler.isRunning(), !stops);
        QCOMPARE(bench.sounds, stops ? QList<int>{102} : QList<int>{});
    }

    // With method 2 the supervisor derives the flag from the road: -1 while a slot is busy, 0 when
    // none is. With method 1 it leaves a set flag alone as long as the scheduler runs and clears
    // it only after the downloads are switched off.
    void supervisor_transferBusyFollowsTheRoads()
    {
        Bench bench;
        bench.addRows(1);
        bench.set([](DownloadOptions& o) { o.threadCount = 2; });
        bench.loadedSlots.insert(2);
        bench.scheduler.startDownloads();
        bench.scheduler.supervisorTick();
        QCOMPARE(bench.session.transferBusy, qint16(-1));
        bench.loadedSlots.clear();
        bench.scheduler.supervisorTick();
        QCOMPARE(bench.session.transferBusy, qint16(0));

        bench.set([](DownloadOptions& o) { o.method = 1; });
        bench.session.transferBusy = -1;
        bench.scheduler.supervisorTick(); // scheduler on: unchanged
        QCOMPARE(bench.session.transferBusy, qint16(-1));
        bench.scheduler.stopAllDownloads();
        // Set once more because stopAllDownloads() can clear the flag itself; only then does the
        // next check show the supervisor's own reset.
        bench.session.transferBusy = -1;
        bench.scheduler.supervisorTick();
        QCOMPARE(bench.session.transferBusy, qint16(0));
    }

    // A stop turns running rows into failed ones but keeps their progress text, and it leaves a
    // waiting row as it was. The slots are emptied through the road's stop().
    void stop_failsRunningRowsAndFreesSlots()
    {
        Bench bench;
        bench.addRows(3);
        bench.list.setState(1, DownloadState::Downloading);
        bench.list.setPercentText(1, QStringLiteral("40%"));
        bench.list.setState(2, DownloadState::Downloading);
        bench.loadedSlots = {1, 2};
        bench.set([](DownloadOptions& o) { o.autoStart = true; });
        bench.set([](DownloadOptions& o) { o.autoRedownload = true; });
        bench.session.transferBusy = -1;
        bench.scheduler.startDownloads();
        QSignalSpy cleared(&bench.scheduler, &DownloadScheduler::automaticOptionsCleared);
        bench.scheduler.stopAllDownloads();
        QVERIFY(!bench.scheduler.isRunning());
        QVERIFY(bench.loadedSlots.isEmpty());
        QCOMPARE(bench.list.state(1), DownloadState::Failed);
        QCOMPARE(bench.list.percentText(1), QStringLiteral("40%"));
        QCOMPARE(bench.list.state(2), DownloadState::Failed);
        QCOMPARE(bench.list.state(3), DownloadState::Waiting);
        // Both must go off with the stop. Row 3 is still waiting, so with autoStart left on the
        // next supervisor tick would switch the downloads on again.
        QVERIFY(!bench.engine.options().autoStart && !bench.engine.options().autoRedownload);
        // One signal reports the change although two options were cleared.
        QCOMPARE(cleared.size(), 1);
        QCOMPARE(bench.session.transferBusy, qint16(0));
    }

    void stop_endsARunningSingleTransferAsCancelled()
    {
        Bench bench;
        bench.set([](DownloadOptions& o) { o.method = 1; });
        bench.list.add(m_site.url(QStringLiteral("/dl/stall")), QStringLiteral("s"), {},
                       bench.dir.path(), {});
        // Set up before the transfer starts and fired by the event loop inside the wait below. The
        // scheduler as context object cancels the timer if the bench is gone first.
        QTimer::singleShot(500, &bench.scheduler, [&bench] { bench.scheduler.stopAllDownloads(); });
        m_clock.advanceSeconds(2);
        bench.scheduler.startDownloads();
        bench.scheduler.schedulerTick();
        QTRY_COMPARE_WITH_TIMEOUT(bench.list.state(1), DownloadState::Failed, 10000);
        // The state is Failed as for any broken transfer; this text is what marks the row as
        // cancelled.
        QCOMPARE(bench.list.sizeText(1), QStringLiteral("下载取消"));
        QVERIFY(!QFile::exists(bench.dir.filePath(QStringLiteral("s.pdf"))));
    }

    // The bench begins with method 2, so the first switch goes round to 1 and the second back to
    // 2. The return value is the method now in force.
    void method_switchAndLabel()
    {
        Bench bench;
        QCOMPARE(bench.engine.switchDownloadMethod(), 1);
        QCOMPARE(DownloadScheduler::methodLabel(bench.engine.options().method),
                 QStringLiteral("下载方式：1"));
        QCOMPARE(bench.engine.switchDownloadMethod(), 2);
    }

    void load_readsSettings_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<int>("expectedIndex");
        // The stored number is a zero-based choice: 4 comes back as index 4 and means 5 threads.
        // With method 1 the stored 4 is passed over and the result is index 0, one thread.
        QTest::newRow("method 2 restores the thread index") << "2" << 4;
        QTest::newRow("method 1 keeps 1") << "1" << 0;
    }

    void load_readsSettings()
    {
        QFETCH(QString, method);
        QFETCH(int, expectedIndex);
        write(DownloadMethod, method);
        write(ThreadCount, QStringLiteral("4"));
        write(ProxyEnabled, QStringLiteral("1"));
        write(ProxyAddress, QStringLiteral("127.0.0.1"));
        write(ProxyPort, QStringLiteral("3128"));
        write(MaxFileSizeMB, QStringLiteral("2.5"));
        Bench bench;
        // A value that loading has to overwrite: no pause is stored here, and the option must
        // still end at 0 and not stay at 9.
        bench.set([](DownloadOptions& o) { o.pauseSeconds = 9; });
        QCOMPARE(bench.engine.loadWindowSettings(), expectedIndex);
        const DownloadOptions& options = bench.engine.options();
        QCOMPARE(options.method, method.toInt());
        QCOMPARE(options.threadCount, expectedIndex + 1);
        QVERIFY(options.proxyEnabled);
        QCOMPARE(options.proxyAddress, QStringLiteral("127.0.0.1"));
        QCOMPARE(options.proxyPort, QStringLiteral("3128"));
        QCOMPARE(options.maxFileSizeMB, 2.5);
        QCOMPARE(options.pauseSeconds, 0);
        // Loading the window's settings also sets the supervisor going; nothing in this test
        // starts it separately.
        QVERIFY(bench.scheduler.supervising());
        // The session keeps the time as a float, so the expected value is narrowed in the same way
        // before both are compared as doubles.
        QCOMPARE(double(bench.session.lastTransferTime),
                 double(float(m_clock.secondsSinceMidnight())));
    }

    void unload_asksWhileTheListIsUnfinished_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("closes");
        QTest::newRow("no keeps the window") << int(PromptAnswer::No) << false;
        QTest::newRow("yes closes it") << int(PromptAnswer::Yes) << true;
    }

    // Closing with a row still waiting asks first. The duplicate rule and the method are saved
    // whichever answer is given, while the thread index and the end of supervision depend on a
    // yes.
    void unload_asksWhileTheListIsUnfinished()
    {
        QFETCH(int, answer);
        QFETCH(bool, closes);
        ScriptedPrompter prompter;
        prompter.expectMessage(DownloadScheduler::unloadQuestion(), PromptAnswer(answer));
        Bench bench;
        bench.addRows(1);
        bench.scheduler.startSupervising();
        bench.set([](DownloadOptions& o) {
            o.method = 1;
            o.duplicateRule = DuplicateRule::Skip;
        });
        QCOMPARE(bench.engine.unloadWindow(3), closes);
        QVERIFY(prompter.allAnswered());
        QCOMPARE(readText(DuplicateNamePolicy), QStringLiteral("跳过"));
        QCOMPARE(readText(DownloadMethod), QStringLiteral("1"));
        QCOMPARE(bench.scheduler.supervising(), !closes);
        // The index 3 passed to unloadWindow() is stored only when the window closes. After a no
        // the setting still reads 2.
        QCOMPARE(readText(ThreadCount), closes ? QStringLiteral("3") : QStringLiteral("2"));
    }

    // No answer is scripted, and the list of shown messages must stay empty: with every row ended
    // there is nothing to ask about.
    void unload_finishedListClosesWithoutAsking()
    {
        ScriptedPrompter prompter;
        Bench bench;
        bench.addRows(1);
        bench.list.setState(1, DownloadState::Completed);
        QVERIFY(bench.engine.unloadWindow(0));
        QVERIFY(prompter.shownMessages().isEmpty());
    }
};

ZIYUAN_CORE_TEST_MAIN(TestDownloadScheduler)
#include "test_downloadscheduler.moc"
