// Throughput and memory of the single-transfer road against curl, on one large file served
// from loopback by the stand-in site. Usage: bench_single_download [megabytes]   (default 200)
#include "core/download/downloadengine.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdio>

namespace {

// Peak resident memory of this process so far, in kB.
qint64 peakResidentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    // The line reads like "VmHWM:   20480 kB": cutting the six-character label, trimming and
    // taking the first piece at a space gives 20480.
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

QString fakesiteProgram()
{
    // A set variable wins. The fallback is relative to the folder of this executable, not to the
    // working directory, so it needs the application object to exist first.
    const QString fromEnvironment = qEnvironmentVariable("ZIYUAN_FAKESITE");
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    return QCoreApplication::applicationDirPath() + QStringLiteral("/../tests/fakesite/fakesite");
}

// Starts the site on port 0, so the system picks a free one, and reads the choice from its first
// output line: "PORT 40123" gives 40123. A return of 0 stands for each failure: no start, no
// output in time, or another first line.
quint16 startSite(QProcess& site)
{
    site.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    site.start(fakesiteProgram(), {QStringLiteral("--port"), QStringLiteral("0")});
    if (!site.waitForStarted(5000) || !site.waitForReadyRead(10000))
        return 0;
    const QByteArray line = site.readLine();
    return line.startsWith("PORT ") ? quint16(line.mid(5).trimmed().toUInt()) : 0;
}

// For example, 209715200 bytes in 500 ms are 200 MB in 0.5 s, so 400 MB/s. A time of 0 ms gives 0
// instead of a division by zero.
double megabytesPerSecond(qint64 bytes, qint64 ms)
{
    return ms > 0 ? bytes / (1024.0 * 1024.0) / (ms / 1000.0) : 0.0;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const int megabytes = argc > 1 ? QByteArray(argv[1]).toInt() : 200;
    const qint64 bytes = qint64(megabytes) * 1024 * 1024;

    QProcess site;
    const quint16 port = startSite(site);
    if (port == 0) {
        std::fprintf(stderr, "cannot start the stand-in site (%s)\n",
                     qPrintable(fakesiteProgram()));
        return 1;
    }
    const QString address =
        QStringLiteral("http://127.0.0.1:%1/dl/stream?mb=%2").arg(port).arg(megabytes);
    QTemporaryDir dir;

    // The program's road.
    DownloadEngine engine;
    DownloadOptions options = engine.options();
    // The limit follows the requested size, 400 for a 200 MB file, so the configured one does not
    // decide the result.
    options.maxFileSizeMB = megabytes * 2.0;
    engine.setOptions(options);
    DownloadList& list = engine.list();
    list.add(address, QStringLiteral("road"), QStringLiteral("bin"), dir.path(), {});
    list.setState(1, DownloadState::Downloading);
    // The peak is a high-water mark that never falls, so the later difference shows only how far
    // the transfer pushed it above everything before.
    const qint64 peakBefore = peakResidentKb();
    QElapsedTimer timer;
    timer.start();
    // Time and file size are read as soon as this returns, and no event loop runs here, so the
    // figures count on start() returning only when the transfer is over.
    engine.single().start(1, engine.scheduler().jobFor(1));
    const qint64 roadMs = timer.elapsed();
    const qint64 peakGrowthKb = peakResidentKb() - peakBefore;
    const qint64 roadBytes = QFileInfo(list.fullPath(1)).size();

    // curl on the same address.
    const QString curlFile = dir.filePath(QStringLiteral("curl.bin"));
    QProcess curl;
    timer.restart();
    curl.start(QStringLiteral("curl"),
               {QStringLiteral("-s"), QStringLiteral("-o"), curlFile, address});
    // Waits without a limit. The measured time includes starting the curl process.
    curl.waitForFinished(-1);
    const qint64 curlMs = timer.elapsed();
    const qint64 curlBytes = QFileInfo(curlFile).size();

    // Both transfers read from the site, so it may end only now.
    site.kill();
    site.waitForFinished(3000);

    const double roadRate = megabytesPerSecond(roadBytes, roadMs);
    const double curlRate = megabytesPerSecond(curlBytes, curlMs);
    std::printf("file: %d MB from loopback\n", megabytes);
    std::printf("single-transfer road: %lld bytes in %lld ms = %.1f MB/s (row: %s, %s)\n",
                roadBytes, roadMs, roadRate, qPrintable(list.sizeText(1)),
                qPrintable(list.percentText(1)));
    std::printf("curl -o:              %lld bytes in %lld ms = %.1f MB/s\n", curlBytes, curlMs,
                curlRate);
    std::printf("throughput ratio road/curl: %.2f (goal >= 0.50)\n",
                curlRate > 0 ? roadRate / curlRate : 0.0);
    std::printf("peak memory growth during the road: %.1f MB (goal < 32 MB)\n",
                peakGrowthKb / 1024.0);
    // Only the two sizes decide the exit status; the goals for throughput and memory are printed
    // but not enforced.
    const bool whole = roadBytes == bytes && curlBytes == bytes;
    if (!whole)
        std::printf("a download was incomplete\n");
    return whole ? 0 : 1;
}
