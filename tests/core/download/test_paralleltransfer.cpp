/*
 * Runs the real parallel road inside its engine and checks how its reports end up in the rows of
 * the list. Some tests call the road's handlers directly with a slot and byte counts; others start
 * a row in a slot, fetch from the local fake site and wait until the slot is unloaded. In both
 * cases the session's slot table leads from slot to row by row id, so a result follows its row
 * when the list changes. The tests share one folder that is emptied before each of them, so a
 * listing shows just what the current test left behind.
 */
#include "core/base/clock.h"
#include "core/download/candidateaddresses.h"
#include "core/download/downloadengine.h"
#include "core/net/downloader.h"
#include "support/fakesiteprocess.h"
#include "support/hanguplistener.h"
#include "support/testenvironment.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <sys/stat.h>

namespace {

// The Downloader slots inside their engine, which applies what they report to the list.
struct Parallel
{
    DownloadEngine engine;
    DownloadList& list = engine.list();
    DownloadSession& session = engine.session();
    // The engine is built without a road of its own choosing here, so this is the parallel road it
    // made for itself. The references are bound to parts of the engine and must be declared after
    // it.
    ParallelTransfer& road = *engine.parallel();

    // 10 MB lies far above the few thousand bytes most transfers here fetch, so the limit matters
    // only where a test lowers it.
    Parallel() { setMaxMB(10); }

    void setMaxMB(double megabytes)
    {
        DownloadOptions options = engine.options();
        options.maxFileSizeMB = megabytes;
        engine.setOptions(options);
    }
};

} // namespace

class TestParallelTransfer : public QObject
{
    Q_OBJECT

    FakeSiteProcess m_site;
    QTemporaryDir m_dir;

    // A list with one row per address, all in the temporary folder.
    static void fill(DownloadList& list, const QString& folder, int rows)
    {
        // Position, name and address share one number, and the type bin is a placeholder that a
        // transfer may correct. The slash is added here because the folder is passed without one.
        for (int i = 1; i <= rows; ++i)
            list.add(QStringLiteral("http://h/%1").arg(i), QStringLiteral("row%1").arg(i),
                     QStringLiteral("bin"), folder + QLatin1Char('/'), {});
    }

    // Starts row `position` in slot k the way the scheduler does, fetching path.
    void start(Parallel& bench, int k, int position, const QString& path)
    {
        // The address must be in the row before the start, since startInSlot() is given only slot,
        // position and target path and has to take the address from the list.
        bench.list.setAddresses(position, m_site.url(path));
        bench.engine.scheduler().startInSlot(k, position, bench.list.fullPath(position));
    }

    QStringList leftovers() const
    {
        // Hidden files are included because a part file with a leading dot would otherwise be
        // missed. The filter matches .part anywhere in the name, not only at its end.
        QStringList names = QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden);
        return names.filter(QStringLiteral(".part"));
    }

    QStringList files() const
    {
        // Sorted by name so that the result can be compared with a fixed list.
        return QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }

private slots:
    void initTestCase() { QVERIFY(m_site.start()); }

    void init()
    {
        // This removes the folder itself along with its content, so it has to be created again
        // before anything can be saved in it.
        QDir(m_dir.path()).removeRecursively();
        QDir().mkpath(m_dir.path());
    }

    void chooseAddress_data()
    {
        QTest::addColumn<QString>("addresses");
        QTest::addColumn<QString>("chosen");
        QTest::newRow("one") << "A"
                             << "A";
        QTest::newRow("two") << "A|B"
                             << "A";
        QTest::newRow("three") << "A|B|C"
                               << "A";
        // The first entry is taken as it stands: with nothing before the bar the result is empty
        // and B is not tried in its place.
        QTest::newRow("empty first") << "|B"
                                     << "";
    }

    void chooseAddress()
    {
        QFETCH(QString, addresses);
        QFETCH(QString, chosen);
        QCOMPARE(CandidateAddresses::firstCandidate(addresses), chosen);
    }

    void swapAddresses_data()
    {
        QTest::addColumn<QString>("addresses");
        QTest::addColumn<QStringList>("rotations"); // after one, two, three swaps
        QTest::newRow("two") << "A|B" << QStringList{"B|A", "A|B", "B|A"};
        // Each step moves the last address to the front, so three steps come back to the start:
        // A|B|C, C|A|B, B|C|A, A|B|C.
        QTest::newRow("three") << "A|B|C" << QStringList{"C|A|B", "B|C|A", "A|B|C"};
        QTest::newRow("single") << "A" << QStringList{"A", "A", "A"};
        // Only lists of two or three addresses are rotated; a longer one comes back unchanged.
        QTest::newRow("four stay") << "A|B|C|D" << QStringList{"A|B|C|D", "A|B|C|D", "A|B|C|D"};
        QTest::newRow("empty") << "" << QStringList{"", "", ""};
    }

    void swapAddresses()
    {
        QFETCH(QString, addresses);
        QFETCH(QStringList, rotations);
        QString current = addresses;
        for (const QString& expected : rotations) {
            // The result is fed into the next round, as happens when a row is retried again and
            // again, so an error in one step would show in the later ones.
            current = CandidateAddresses::rotateCandidates(current);
            QCOMPARE(current, expected);
        }
    }

    void progress_updatesRowTexts_data()
    {
        QTest::addColumn<qint64>("read");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<QStringList>("texts"); // size, received, percent
        // 1 of 3 is 33.3 percent and is shown as a whole number. The row texts hold plain byte
        // counts.
        QTest::newRow("a third") << qint64(1) << qint64(3) << QStringList{"3", "1", "33%"};
        QTest::newRow("all") << qint64(2048) << qint64(2048) << QStringList{"2048", "2048", "100%"};
        // With no total there is nothing to divide by, so the report is dropped whole and even the
        // received count stays empty.
        QTest::newRow("no total") << qint64(10) << qint64(0) << QStringList{"", "", ""};
        // Counts that contradict each other are dropped as well, so a row cannot show more than
        // 100%.
        QTest::newRow("read beyond total") << qint64(11) << qint64(10) << QStringList{"", "", ""};
    }

    void progress_updatesRowTexts()
    {
        QFETCH(qint64, read);
        QFETCH(qint64, total);
        QFETCH(QStringList, texts);
        Parallel bench;
        DownloadList& list = bench.list;
        DownloadSession& session = bench.session;
        fill(list, m_dir.path(), 1);
        list.setState(1, DownloadState::Downloading);
        // Books row id 1 under slot 2 by hand, which a real start would do. Slot and row differ on
        // purpose of the check, so mixing them up would be noticed.
        session.slotItems[2] = 1;
        ParallelTransfer& road = bench.road;
        road.onDownloadProgress(2, read, total);
        QCOMPARE((QStringList{list.sizeText(1), list.receivedText(1), list.percentText(1)}), texts);
        QCOMPARE(list.state(1), DownloadState::Downloading);
    }

    void complete_completedOnlyAtHundredPercent_data()
    {
        QTest::addColumn<qint64>("read");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("percent");
        QTest::newRow("whole") << qint64(500) << qint64(500) << int(DownloadState::Completed)
                               << "100%";
        // 499 of 500 is 99.8 percent. It must not be rounded up to 100, or a file lacking its last
        // byte would pass as complete.
        QTest::newRow("short") << qint64(499) << qint64(500) << int(DownloadState::Failed)
                               << "数据不完整";
        // An ending without any bytes counts as incomplete and not as an empty file that arrived
        // whole.
        QTest::newRow("no counts")
            << qint64(0) << qint64(0) << int(DownloadState::Failed) << "数据不完整";
    }

    void complete_completedOnlyAtHundredPercent()
    {
        QFETCH(qint64, read);
        QFETCH(qint64, total);
        QFETCH(int, state);
        QFETCH(QString, percent);
        Parallel bench;
        DownloadList& list = bench.list;
        DownloadSession& session = bench.session;
        fill(list, m_dir.path(), 1);
        list.setState(1, DownloadState::Downloading);
        session.slotItems[1] = 1;
        ParallelTransfer& road = bench.road;
        QSignalSpy panel(&bench.engine, &DownloadEngine::panelText);
        road.onDownloadComplete(1, read, total);
        QCOMPARE(int(list.state(1)), state);
        QCOMPARE(list.percentText(1), percent);
        QCOMPARE(panel.count(), 1);
        // The panel gets this same text in all three cases, also when the row failed; the row's
        // state tells the outcome and this line does not.
        QCOMPARE(panel.first().value(1).toString(), QStringLiteral("完成下载:row1"));
        // The scheduler counts its pause from this stamp, so an ending has to set it whatever its
        // outcome.
        QVERIFY(session.lastTransferTime > 0);
    }

    // The error changes the state alone: the 40% from the last progress report stays, so the row
    // still shows how far it got.
    void error_failsRowKeepingTexts()
    {
        Parallel bench;
        DownloadList& list = bench.list;
        DownloadSession& session = bench.session;
        fill(list, m_dir.path(), 1);
        list.setState(1, DownloadState::Downloading);
        session.slotItems[3] = 1;
        ParallelTransfer& road = bench.road;
        road.onDownloadProgress(3, 40, 100);
        road.onDownloadError(3);
        QCOMPARE(list.state(1), DownloadState::Failed);
        QCOMPARE(list.percentText(1), QStringLiteral("40%"));
        QVERIFY(session.lastTransferTime > 0);
    }

    // Three ways for a slot to have no row: slot 0 is passed over even though its entry names a
    // real row, slot 4 points to an id that does not exist, and slot 5 was never filled. Reports
    // for them must leave the row, and even the time stamp, untouched.
    void elementZeroAndEmptySlots_changeNothing()
    {
        Parallel bench;
        DownloadList& list = bench.list;
        DownloadSession& session = bench.session;
        fill(list, m_dir.path(), 1);
        list.setState(1, DownloadState::Downloading);
        session.slotItems[0] = 1; // never consulted
        session.slotItems[4] = 7; // no such row
        ParallelTransfer& road = bench.road;
        for (int k : {0, 4, 5}) {
            road.onDownloadProgress(k, 50, 100);
            road.onDownloadComplete(k, 100, 100);
            road.onDownloadError(k);
        }
        QCOMPARE(list.state(1), DownloadState::Downloading);
        QVERIFY(list.item(1).untried());
        QCOMPARE(session.lastTransferTime, 0.0f);
        QVERIFY(road.isLoaded(0));
        // Element 0 is always loaded, so an idle road counts 1. The other tests build on this:
        // three transfers give 4, and 1 means that all have ended.
        QCOMPARE(road.loadedElementCount(), 1);
    }

    void sizeLimit_announcedTotalAboveLimit_skipsAndFreesSlot()
    {
        Parallel bench;
        DownloadList& list = bench.list;
        fill(list, m_dir.path(), 1);
        // The site announces 50000 bytes, well over this limit, so the total alone settles the
        // matter before the body is through.
        bench.setMaxMB(0.01); // about 10 KB
        ParallelTransfer& road = bench.road;
        start(bench, 1, 1, QStringLiteral("/dl/file?kind=pdf&size=50000"));
        QVERIFY(road.isLoaded(1));
        // A row skipped for its size ends as Completed, not Failed, so a later walk over the
        // failed rows does not fetch it again.
        QTRY_VERIFY_WITH_TIMEOUT(list.state(1) == DownloadState::Completed, 10000);
        QCOMPARE(list.percentText(1), QStringLiteral("大文件，跳过"));
        QCOMPARE(list.sizeText(1), QStringLiteral("50000"));
        QVERIFY(!road.isLoaded(1));
        // Gives the pending events time to remove the part file before the folder is read.
        QTest::qWait(100);
        QCOMPARE(leftovers(), QStringList());
    }

    void threeSlots_finishTogether_eachOwnRow()
    {
        Parallel bench;
        DownloadList& list = bench.list;
        DownloadSession& session = bench.session;
        fill(list, m_dir.path(), 3);
        ParallelTransfer& road = bench.road;
        // Narrowed to float like the stamp in the session; a double here could lie a fraction
        // above the stored value and fail the comparison at the end.
        const float before = float(Clock::instance().secondsSinceMidnight());
        start(bench, 1, 1, QStringLiteral("/dl/file?kind=pdf&size=3000"));
        start(bench, 2, 2, QStringLiteral("/dl/file?kind=doc&size=4000"));
        // This response carries no length, yet the row must end with size 5000 and 100% like the
        // others, the total being known once the body is complete.
        start(bench, 3, 3, QStringLiteral("/dl/file?kind=text&size=5000&nolen=1"));
        QCOMPARE(road.loadedElementCount(), 4);
        QCOMPARE(session.transferBusy, qint16(-1));
        for (int position = 1; position <= 3; ++position)
            QCOMPARE(list.state(position), DownloadState::Downloading);

        QTRY_COMPARE_WITH_TIMEOUT(road.loadedElementCount(), 1, 10000);
        const QStringList sizes{"3000", "4000", "5000"};
        // The first two types are corrected from bin, while the text response leaves the bin that
        // fill() gave the row.
        const QStringList types{"pdf", "doc", "bin"};
        for (int position = 1; position <= 3; ++position) {
            QCOMPARE(list.state(position), DownloadState::Completed);
            QCOMPARE(list.sizeText(position), sizes[position - 1]);
            QCOMPARE(list.receivedText(position), sizes[position - 1]);
            QCOMPARE(list.percentText(position), QStringLiteral("100%"));
            QCOMPARE(list.type(position), types[position - 1]); // corrected from the bytes
            // The path is asked for only now, after the type was corrected, so the saved file must
            // bear the corrected extension for its size to match.
            QCOMPARE(QFileInfo(list.fullPath(position)).size(), sizes[position - 1].toLongLong());
        }
        QVERIFY(session.lastTransferTime >= before);
        QCOMPARE(leftovers(), QStringList());
    }

    void fallbackAndResetOutcomes_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("state");
        // A connection lost before any answer is tried once more and then succeeds; one that
        // breaks after the body has begun fails the row.
        QTest::newRow("dropped before an answer: asked once more")
            << "/parallel/flaky?key=road&size=3000" << int(DownloadState::Completed);
        QTest::newRow("reset mid-body") << "/dl/reset" << int(DownloadState::Failed);
        // Zero bytes without a length are a failure, the same rule as for an ending without
        // counts.
        QTest::newRow("nothing at all")
            << "/dl/file?kind=zeros&size=0&nolen=1" << int(DownloadState::Failed);
        QTest::newRow("error status") << "/dl/missing" << int(DownloadState::Failed);
    }

    void fallbackAndResetOutcomes()
    {
        QFETCH(QString, path);
        QFETCH(int, state);
        Parallel bench;
        DownloadList& list = bench.list;
        fill(list, m_dir.path(), 1);
        ParallelTransfer& road = bench.road;
        start(bench, 1, 1, path);
        // Waits for the slot and not for the state, so that both success and failure end the wait.
        QTRY_VERIFY_WITH_TIMEOUT(!road.isLoaded(1), 10000);
        QCOMPARE(int(list.state(1)), state);
        QTest::qWait(50);
        // A failure leaves no file at all: no placeholder, no partial body.
        QCOMPARE(files(),
                 state == int(DownloadState::Completed) ? QStringList{"row1.pdf"} : QStringList{});
    }

    void endings_texts_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("sizeText");
        QTest::addColumn<QString>("percentText");
        // The star means the percent text is not compared, since how much arrived before the break
        // is not fixed. For the 404 the size stays empty and the percent column carries the
        // status.
        QTest::newRow("body broken off") << "/dl/short"
                                         << "下载失败"
                                         << "*";
        QTest::newRow("404") << "/dl/missing"
                             << ""
                             << "HTTP 404";
    }

    void endings_texts()
    {
        QFETCH(QString, path);
        QFETCH(QString, sizeText);
        QFETCH(QString, percentText);
        Parallel bench;
        fill(bench.list, m_dir.path(), 1);
        DownloadOptions options = bench.engine.options();
        options.sounds = true;
        bench.engine.setOptions(options);
        QSignalSpy sounds(&bench.engine, &DownloadEngine::soundPlayed);
        start(bench, 1, 1, path);
        QTRY_VERIFY_WITH_TIMEOUT(!bench.road.isLoaded(1), 10000);
        QCOMPARE(bench.list.state(1), DownloadState::Failed);
        QCOMPARE(bench.list.sizeText(1), sizeText);
        if (percentText != QLatin1String("*"))
            QCOMPARE(bench.list.percentText(1), percentText);
        QCOMPARE(sounds.count(), 1);
        // 103 is the sound for a failed transfer, unlike the 102 played when the list is finished.
        // It must come exactly once per ending.
        QCOMPARE(sounds.first().at(0).toInt(), 103);
    }

    void sizeLimit_withoutLength_skipsAndKeepsNothing()
    {
        Parallel bench;
        fill(bench.list, m_dir.path(), 1);
        bench.setMaxMB(1);
        // Without an announced length only the bytes that have arrived can show that the limit is
        // passed. The stream therefore gets going, is cut off beyond 1 MB, and what was written so
        // far has to be removed.
        start(bench, 1, 1, QStringLiteral("/dl/stream?mb=3&nolen=1"));
        QTRY_VERIFY_WITH_TIMEOUT(!bench.road.isLoaded(1), 10000);
        QCOMPARE(bench.list.state(1), DownloadState::Completed);
        QCOMPARE(bench.list.percentText(1), QStringLiteral("大文件，跳过"));
        QTest::qWait(50);
        QCOMPARE(files(), QStringList{});
    }

    void unloadAll_stopsEveryElement()
    {
        Parallel bench;
        DownloadList& list = bench.list;
        fill(list, m_dir.path(), 2);
        ParallelTransfer& road = bench.road;
        // A stalled response keeps its slot busy, so both transfers are sure to be under way when
        // they are unloaded.
        start(bench, 1, 1, QStringLiteral("/dl/stall"));
        start(bench, 2, 2, QStringLiteral("/dl/stall"));
        QCOMPARE(road.loadedElementCount(), 3);
        road.unloadAll();
        road.unload(5); // not loaded: passed over
        // The two transfers are gone and element 0 remains, as unloadAll() does not touch it.
        QCOMPARE(road.loadedElementCount(), 1);
        QTest::qWait(100);
        QCOMPARE(leftovers(), QStringList());
    }

    // The row starts as number 2 and is number 1 by the time its result arrives. A result stored
    // by position would land on row1, which has to stay waiting and untried.
    void rowMovedDuringTransfer_resultLandsOnItsRow()
    {
        Parallel bench;
        fill(bench.list, m_dir.path(), 2);
        start(bench, 1, 2, QStringLiteral("/dl/file?kind=pdf&size=3000"));
        bench.list.move(2, 1); // the transferring row is first now
        QTRY_VERIFY_WITH_TIMEOUT(!bench.road.isLoaded(1), 10000);
        QCOMPARE(bench.list.name(1), QStringLiteral("row2"));
        QCOMPARE(bench.list.state(1), DownloadState::Completed);
        QCOMPARE(bench.list.percentText(1), QStringLiteral("100%"));
        QCOMPARE(bench.list.type(1), QStringLiteral("pdf"));
        QCOMPARE(bench.list.state(2), DownloadState::Waiting);
        QVERIFY(bench.list.item(2).untried());
    }

    // The transfer itself runs to its end and frees the slot, but its row is gone. The row that
    // moved up to position 1 must not inherit the result, and the engine must not announce an
    // ending.
    void rowRemovedDuringTransfer_resultIsDropped()
    {
        Parallel bench;
        fill(bench.list, m_dir.path(), 2);
        QSignalSpy ended(&bench.engine, &DownloadEngine::transferEnded);
        start(bench, 1, 1, QStringLiteral("/dl/file?kind=pdf&size=3000"));
        bench.list.removeAt(1);
        QTRY_VERIFY_WITH_TIMEOUT(!bench.road.isLoaded(1), 10000);
        QCOMPARE(bench.list.count(), 1);
        QCOMPARE(bench.list.name(1), QStringLiteral("row2"));
        QCOMPARE(bench.list.state(1), DownloadState::Waiting);
        QVERIFY(bench.list.item(1).untried());
        QCOMPARE(ended.count(), 0);
    }

    // A new file should get 0666 minus the bits of the mask: 022 gives 0644, 027 gives 0640 and
    // 002 gives 0664. The owner-only 0600 typical of temporary files would match none of the
    // three.
    void savedFile_hasTheUmasksPermissions_data()
    {
        QTest::addColumn<int>("mask");
        QTest::addColumn<int>("mode");
        QTest::newRow("022") << 022 << 0644;
        QTest::newRow("027") << 027 << 0640;
        QTest::newRow("002") << 002 << 0664;
    }

    void savedFile_hasTheUmasksPermissions()
    {
        QFETCH(int, mask);
        QFETCH(int, mode);
        // Set before the transfer creates its file. The mask belongs to the whole process, and the
        // call returns the old one, which is needed to put it back.
        const mode_t previous = ::umask(mode_t(mask));
        Parallel bench;
        fill(bench.list, m_dir.path(), 1);
        start(bench, 1, 1, QStringLiteral("/dl/file?kind=pdf&size=3000"));
        QTRY_VERIFY_WITH_TIMEOUT(!bench.road.isLoaded(1), 10000);
        ::umask(previous);
        QCOMPARE(bench.list.state(1), DownloadState::Completed);
        struct stat info;
        QCOMPARE(::stat(QFile::encodeName(bench.list.fullPath(1)).constData(), &info), 0);
        // Keeps the nine permission bits and drops the file type that st_mode also contains.
        QCOMPARE(int(info.st_mode & 0777), mode);
    }

    void stop_leavesNoFileAtTheTarget()
    {
        Parallel bench;
        fill(bench.list, m_dir.path(), 1);
        // Taken before the start, because the path depends on the row's type and a transfer can
        // correct that type.
        const QString target = bench.list.fullPath(1);
        start(bench, 1, 1, QStringLiteral("/dl/drip?count=100000&ms=1"));
        // A received count proves that bytes have come in, so the stop hits the transfer in the
        // middle of its body; the drip is long enough not to end first.
        QTRY_VERIFY_WITH_TIMEOUT(!bench.list.receivedText(1).isEmpty(), 10000);
        QVERIFY(!QFile::exists(target)); // the body goes to a part file until it is whole
        bench.engine.scheduler().stopAllDownloads();
        QCOMPARE(bench.list.state(1), DownloadState::Failed);
        QVERIFY(!QFile::exists(target));
        QTest::qWait(100);
        QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    void webPage_reachesTheLoginHook_data()
    {
        QTest::addColumn<bool>("autoLogin");
        QTest::newRow("automatic login on") << true;
        QTest::newRow("automatic login off") << false;
    }

    // The page is recognised and the row's type set to htm in both cases; the option decides only
    // whether the engine announces the page for a login.
    void webPage_reachesTheLoginHook()
    {
        QFETCH(bool, autoLogin);
        Parallel bench;
        DownloadOptions options = bench.engine.options();
        options.autoLogin = autoLogin;
        bench.engine.setOptions(options);
        fill(bench.list, m_dir.path(), 1);
        QSignalSpy arrived(&bench.engine, &DownloadEngine::webPageArrived);
        // Logged out, the site answers a download with its login page.
        start(bench, 1, 1, QStringLiteral("/Download.aspx?SoftID=7"));
        QTRY_VERIFY_WITH_TIMEOUT(!bench.road.isLoaded(1), 10000);
        QCOMPARE(bench.list.type(1), QStringLiteral("htm"));
        QCOMPARE(arrived.count(), autoLogin ? 1 : 0);
        if (autoLogin)
            QCOMPARE(arrived.first().at(0).toInt(), bench.list.idAt(1));
    }

    void httpsWithPort_requestGoesToThatPort()
    {
        // No TLS server and it hangs up at once: the connection alone shows the port.
        HangUpListener listener;
        QVERIFY(listener.isListening());
        Parallel bench;
        fill(bench.list, m_dir.path(), 1);
        // The listener's port is not the usual one for https, so if the port were lost on the way
        // no connection would arrive here.
        bench.list.setAddresses(
            1, QStringLiteral("https://127.0.0.1:%1/a").arg(listener.serverPort()));
        // Called directly because the start() helper would replace the address with one of the
        // fake site's.
        bench.engine.scheduler().startInSlot(1, 1, bench.list.fullPath(1));
        QTRY_VERIFY_WITH_TIMEOUT(!bench.road.isLoaded(1), 10000);
        // More than one is allowed, since a connection dropped before an answer may be tried
        // again.
        QVERIFY(listener.connections() >= 1);
        QCOMPARE(bench.list.state(1), DownloadState::Failed);
    }

    void error_descriptionReachesTheResult()
    {
        Parallel bench;
        fill(bench.list, m_dir.path(), 1);
        QSignalSpy finished(&bench.road, &TransferRoad::finished);
        // The id is booked by hand, so the error handler can be called without a transfer and
        // still finds its row.
        bench.session.slotItems[3] = bench.list.idAt(1);
        bench.road.onDownloadError(3, QStringLiteral("连接被重置"));
        QCOMPARE(finished.count(), 1);
        // The result must name the row, the failure and the wording unchanged, because the engine
        // works from this object when it updates the list.
        const auto result = finished.first().at(0).value<TransferResult>();
        QCOMPARE(result.rowId, bench.list.idAt(1));
        QCOMPARE(result.status, TransferStatus::Failed);
        QCOMPARE(result.errorText, QStringLiteral("连接被重置"));
        QCOMPARE(bench.list.state(1), DownloadState::Failed);
    }
};

ZIYUAN_CORE_TEST_MAIN(TestParallelTransfer)
#include "test_paralleltransfer.moc"
