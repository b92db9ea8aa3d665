// How long the event loop of a window can stall while the download engine works: the engine
// downloads the given addresses (method 2 with six slots by default) in this process while a
// 10 ms timer ticks; the longest gap between two ticks is the longest time a click or a
// repaint would have waited. An idle loop shows about 10 ms.
//
//   bench_download_stall [--method 1|2] [--threads N] [--view [--no-download]] --folder DIR
//                        (--input FILE | ADDRESS...)
//   bench_download_stall --idle-seconds S    (the timer alone: what the machine's load causes)
//
// With --view the addresses start in a harvest list shown as the search window shows it, and
// the download list is shown in the download window's own list view and kept in a session
// file as the window keeps it; the harvest's analysis hands every row over ("分析全部"), the
// columns are fitted as after a hand-over, then the rows are sorted by name and re-queued
// through the window's list commands (each timed on its own, outside the gap measurement)
// before they are downloaded; --no-download ends the run after the re-queue.
//
// Prints one line: stall longest_ms=N at_s=S over_100ms=N ticks=N seconds=S completed=N of N
// [add_s=S sort_ms=N requeue_ms=N add_longest_ms=N download_longest_ms=N]: with --view, the
// longest gaps while the rows were handed over and once the downloads had started. The exit
// code is 0 when every row completed.
// bench_download runs it as its stall cases.
#include "core/base/runtimesetup.h"
#include "core/download/downloadengine.h"
#include "core/download/downloadlistcommands.h"
#include "core/download/sessionstore.h"
#include "core/harvest/harvestanalysis.h"
#include "core/harvest/harvestlist.h"
#include "gui/download/downloadlistview.h"
#include "gui/platform/listviewhelpers.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <QUrl>
#include <cstdio>
#include <memory>
#include <utility>

namespace {

struct Gaps
{
    qint64 lastNs = -1;
    qint64 longestNs = 0;
    qint64 longestEndNs = 0;
    qint64 phaseLongestNs = 0; // since the last newPhase()
    int over100ms = 0;
    int ticks = 0;

    bool paused = false;

    // Work timed on its own (a sort, a re-queue) is left out of the gaps, with the ticks that
    // come while it lets events through.
    void pause() { paused = true; }
    // The longest gap of the part of the run that ends here.
    qint64 newPhase() { return std::exchange(phaseLongestNs, 0); }
    void resume()
    {
        paused = false;
        lastNs = -1;
    }

    void tick(qint64 nowNs)
    {
        if (paused)
            return;
        if (lastNs >= 0) {
            const qint64 gap = nowNs - lastNs;
            if (gap > longestNs) {
                longestNs = gap;
                longestEndNs = nowNs;
            }
            phaseLongestNs = qMax(phaseLongestNs, gap);
            if (gap > 100'000'000)
                ++over100ms;
        }
        lastNs = nowNs;
        ++ticks;
    }
};

} // namespace

// Without downloads the loop still runs this long after the re-queue: what the list's
// followers (the session file) do afterwards counts too.
constexpr qint64 kLingerMs = 2000;
// The loop runs this long after the hand-over and after the sort before the next step.
constexpr int kSettleMs = 500;

DownloadList::NewRow rowFor(const QString& address, const QString& folder)
{
    const QString file = QUrl(address).fileName();
    const qsizetype dot = file.lastIndexOf(u'.');
    return {address,
            dot > 0 ? file.left(dot) : file,
            dot > 0 ? file.mid(dot + 1) : QString(),
            folder,
            {}};
}

int main(int argc, char* argv[])
{
    bool withView = false;
    bool download = true;
    for (int i = 1; i < argc; ++i) {
        withView = withView || qstrcmp(argv[i], "--view") == 0;
        download = download && qstrcmp(argv[i], "--no-download") != 0;
    }
    if (withView && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    std::unique_ptr<QCoreApplication> application(withView ? new QApplication(argc, argv)
                                                           : new QCoreApplication(argc, argv));
    QCoreApplication& app = *application;
    RuntimeSetup::afterApplication();
    int method = 2;
    int threads = 6;
    QString folder;
    QStringList addresses;
    double idleSeconds = 0;
    const QStringList arguments = app.arguments();
    for (int i = 1; i < arguments.size(); ++i) {
        const QString& word = arguments[i];
        if (word == QLatin1String("--method") && i + 1 < arguments.size())
            method = arguments[++i].toInt() == 1 ? 1 : 2;
        else if (word == QLatin1String("--threads") && i + 1 < arguments.size())
            threads = qBound(1, arguments[++i].toInt(), ParallelTransfer::kSlotCount);
        else if (word == QLatin1String("--folder") && i + 1 < arguments.size())
            folder = arguments[++i];
        else if (word == QLatin1String("--idle-seconds") && i + 1 < arguments.size())
            idleSeconds = arguments[++i].toDouble();
        else if (word == QLatin1String("--input") && i + 1 < arguments.size()) {
            QFile input(arguments[++i]);
            if (!input.open(QIODevice::ReadOnly)) {
                std::fprintf(stderr, "cannot read %s\n", qPrintable(input.fileName()));
                return 2;
            }
            for (const QByteArray& line : input.readAll().split('\n')) {
                if (!line.trimmed().isEmpty())
                    addresses << QString::fromUtf8(line.trimmed());
            }
        } else if (word != QLatin1String("--view") && word != QLatin1String("--no-download"))
            addresses << word;
    }
    if ((folder.isEmpty() || addresses.isEmpty()) && idleSeconds <= 0) {
        std::fprintf(stderr, "usage: bench_download_stall [--method 1|2] [--threads N] "
                             "--folder DIR ADDRESS...\n"
                             "       bench_download_stall --idle-seconds S\n");
        return 2;
    }

    DownloadEngine downloads;
    DownloadList& list = downloads.list();
    downloads.loadWindowSettings();
    DownloadOptions options = downloads.options();
    options.method = method;
    options.threadCount = threads;
    options.maxFileSizeMB = 1e9;
    options.duplicateRule = DuplicateRule::Overwrite;
    downloads.setOptions(options);
    std::unique_ptr<DownloadListView> view;
    DownloadListCommands commands(downloads);
    DownloadSessionStore session(list);
    QTemporaryDir sessionFolder;
    HarvestList harvest;
    std::unique_ptr<QTreeView> harvestView;
    qint16 analysisStop = -1;
    HarvestAnalysis analysis(harvest, downloads, analysisStop);
    if (withView) {
        for (const QString& address : std::as_const(addresses)) {
            const DownloadList::NewRow row = rowFor(address, folder);
            harvest.addEntry(row.name, address, {}, row.type, folder);
        }
        // As the search window shows its list.
        harvestView = std::make_unique<QTreeView>();
        harvestView->setModel(&harvest);
        harvestView->setRootIsDecorated(false);
        harvestView->setUniformRowHeights(true);
        UiHelpers::setListViewStripes(harvestView.get());
        harvestView->resize(1000, 400);
        harvestView->show();
        analysis.setPromptSaveFolderOnHarvest(true);
        view = std::make_unique<DownloadListView>(list);
        view->resize(1000, 600);
        view->show();
        commands.setListVisible = [&view](bool visible) { view->setVisible(visible); };
        if (session.open(QDir(sessionFolder.path()).filePath(QStringLiteral("session.db"))) !=
            RowStore::Status::Ready) {
            std::fprintf(stderr, "%s\n", qPrintable(session.message()));
            return 2;
        }
        session.startFresh();
    } else {
        QVector<DownloadList::NewRow> rows;
        for (const QString& address : std::as_const(addresses))
            rows.append(rowFor(address, folder));
        downloads.addRows(rows);
    }

    QElapsedTimer clock;
    Gaps gaps;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(10);
    QObject::connect(&ticker, &QTimer::timeout, &app, [&] { gaps.tick(clock.nsecsElapsed()); });
    double addSeconds = -1;
    double sortMs = -1;
    double requeueMs = -1;
    double addLongestMs = -1;
    bool started = false; // the downloads run (after the hand-over, sort and re-queue)
    qint64 startedAtMs = 0;
    QTimer watch;
    watch.setInterval(20);
    QObject::connect(&watch, &QTimer::timeout, &app, [&] {
        const bool done =
            idleSeconds > 0
                ? clock.elapsed() >= qint64(idleSeconds * 1000)
                : started && list.count() == addresses.size() &&
                      (download ? list.allFinished() : clock.elapsed() > startedAtMs + kLingerMs) &&
                      !downloads.transferring();
        if (done)
            QCoreApplication::quit();
    });
    // A click on the name header, then a re-queue of every row, each timed alone with the
    // view's own work after it; what follows each (the session file's write) is measured.
    QElapsedTimer work;
    const auto requeueStep = [&] {
        gaps.pause();
        work.start();
        commands.requeueFailed();
        QCoreApplication::processEvents();
        requeueMs = work.nsecsElapsed() / 1e6;
        gaps.resume();
        gaps.newPhase();
        started = true;
        startedAtMs = clock.elapsed();
        if (download)
            downloads.scheduler().startDownloads();
    };
    const auto sortStep = [&] {
        // The hand-over and what the loop did in the moment after it.
        addLongestMs = gaps.newPhase() / 1e6;
        gaps.pause();
        work.start();
        commands.sortByColumn(DownloadList::Name + 1);
        QCoreApplication::processEvents();
        sortMs = work.nsecsElapsed() / 1e6;
        gaps.resume();
        QTimer::singleShot(kSettleMs, &app, [&] {
            // Every row failed: set up alone, its write to the session file included.
            gaps.pause();
            {
                const DownloadList::Batch batch(list);
                for (const int id : list.ids())
                    list.setState(id, DownloadState::Failed);
            }
            QCoreApplication::processEvents();
            session.flush();
            QTimer::singleShot(0, &app, requeueStep);
        });
    };
    const auto handOverStep = [&] {
        analysis.run(AnalysisPick::All);
        // The window fits its columns to the names handed over.
        view->fitColumns();
        addSeconds = clock.elapsed() / 1000.0;
        QTimer::singleShot(kSettleMs, &app, sortStep);
    };
    clock.start();
    ticker.start();
    if (idleSeconds <= 0 && withView) {
        QTimer::singleShot(0, &app, handOverStep);
    } else if (idleSeconds <= 0) {
        started = true;
        downloads.scheduler().startDownloads();
    }
    watch.start();
    QCoreApplication::exec();
    const double seconds = clock.elapsed() / 1000.0;
    downloads.scheduler().stopAllDownloads();

    int completed = 0;
    for (const DownloadItem& item : list.items()) {
        if (item.state == DownloadState::Completed)
            ++completed;
    }
    // When the longest gap ended tells which part of the work caused it (the first transfers
    // start about a second in, on the scheduler's first tick).
    std::printf("stall longest_ms=%.1f at_s=%.2f over_100ms=%d ticks=%d seconds=%.2f "
                "completed=%d of %lld",
                gaps.longestNs / 1e6, gaps.longestEndNs / 1e9, gaps.over100ms, gaps.ticks, seconds,
                completed, static_cast<long long>(list.items().size()));
    if (withView)
        std::printf(" add_s=%.2f sort_ms=%.1f requeue_ms=%.1f add_longest_ms=%.1f "
                    "download_longest_ms=%.1f",
                    addSeconds, sortMs, requeueMs, addLongestMs, gaps.newPhase() / 1e6);
    std::printf("\n");
    return completed == list.items().size() || !download ? 0 : 1;
}
