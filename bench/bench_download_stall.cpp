// How long the event loop of a window can stall while the download engine works: the engine
// downloads the given addresses (method 2 with six slots by default) in this process while a
// 10 ms timer ticks; the longest gap between two ticks is the longest time a click or a
// repaint would have waited. An idle loop shows about 10 ms.
//
//   bench_download_stall [--method 1|2] [--threads N] --folder DIR ADDRESS...
//   bench_download_stall --idle-seconds S    (the timer alone: what the machine's load causes)
//
// Prints one line: stall longest_ms=N at_s=S over_100ms=N ticks=N seconds=S completed=N of N
// The exit code is 0 when every row completed. bench_download runs it as its stall cases.
#include "core/base/runtimesetup.h"
#include "core/download/downloadengine.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QUrl>
#include <cstdio>

namespace {

struct Gaps
{
    qint64 lastNs = -1;
    qint64 longestNs = 0;
    qint64 longestEndNs = 0;
    int over100ms = 0;
    int ticks = 0;

    void tick(qint64 nowNs)
    {
        if (lastNs >= 0) {
            const qint64 gap = nowNs - lastNs;
            if (gap > longestNs) {
                longestNs = gap;
                longestEndNs = nowNs;
            }
            if (gap > 100'000'000)
                ++over100ms;
        }
        lastNs = nowNs;
        ++ticks;
    }
};

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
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
        else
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
    for (const QString& address : std::as_const(addresses)) {
        const QString file = QUrl(address).fileName();
        const qsizetype dot = file.lastIndexOf(u'.');
        list.add(address, dot > 0 ? file.left(dot) : file, dot > 0 ? file.mid(dot + 1) : QString(),
                 folder, {});
    }

    QElapsedTimer clock;
    Gaps gaps;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(10);
    QObject::connect(&ticker, &QTimer::timeout, &app, [&] { gaps.tick(clock.nsecsElapsed()); });
    QTimer watch;
    watch.setInterval(20);
    QObject::connect(&watch, &QTimer::timeout, &app, [&] {
        const bool done = idleSeconds > 0 ? clock.elapsed() >= qint64(idleSeconds * 1000)
                                          : list.allFinished() && !downloads.transferring();
        if (done)
            QCoreApplication::quit();
    });
    clock.start();
    ticker.start();
    watch.start();
    if (idleSeconds <= 0)
        downloads.scheduler().startDownloads();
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
                "completed=%d of %lld\n",
                gaps.longestNs / 1e6, gaps.longestEndNs / 1e9, gaps.over100ms, gaps.ticks, seconds,
                completed, static_cast<long long>(list.items().size()));
    return completed == list.items().size() ? 0 : 1;
}
