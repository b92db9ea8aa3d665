// Six 200 MB files in parallel from a loopback server: the program's parallel road
// (method 2, six slots) against aria2c -j6, in the same run. Reports the total time of each
// and the program's peak memory growth while it downloads.
//
//   bench_parallel_download [--size-mb N] [--files N]
//   bench_parallel_download --serve      (internal: the loopback file server)

#include "core/download/downloadengine.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <cstdio>

namespace {

// Serves GET /file/<name>?size=N: N bytes with Content-Length, written as the socket drains,
// so the server itself stays small.
class StreamServer final : public QObject
{
public:
    // Port 0 lets the system pick a free port, so port() has a usable value only after this
    // returned true.
    bool listen() { return m_server.listen(QHostAddress::LocalHost, 0); }
    quint16 port() const { return m_server.serverPort(); }

    StreamServer()
    {
        m_block = QByteArray(256 * 1024, 'x');
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // One signal can stand for several waiting connections, so the queue is emptied here.
            while (QTcpSocket* socket = m_server.nextPendingConnection())
                serve(socket);
        });
    }

private:
    // Answers one request per connection. The slots take the socket as their context and so end
    // with it; what they share across calls lives on the heap behind captured pointers.
    void serve(QTcpSocket* socket)
    {
        auto* head = new QByteArray;
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, head] {
            *head += socket->readAll();
            // The request head can arrive in pieces; nothing is answered until its closing blank
            // line is there.
            const qsizetype end = head->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            // "GET /file/f0.bin?size=1048576 HTTP/1.1" split at spaces has the target at index 1.
            const QByteArray target = head->split(' ').value(1);
            delete head;
            // This slot must not run again, since the buffer it appends to is gone.
            disconnect(socket, &QTcpSocket::readyRead, nullptr, nullptr);
            const qint64 size = QByteArray(target.mid(target.indexOf("size=") + 5)).toLongLong();
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                          "Content-Length: " +
                          QByteArray::number(size) + "\r\nConnection: close\r\n\r\n");
            // On the heap because connect() stores a copy of pump: that copy and the direct call
            // below must count down the same number.
            auto* left = new qint64(size);
            auto pump = [this, socket, left] {
                // At most about 1 MiB (four 256 KiB blocks) waits in the socket. The loop then
                // stops, and bytesWritten calls pump again once some of it has gone out.
                while (*left > 0 && socket->bytesToWrite() < 4 * m_block.size()) {
                    const qint64 n = qMin<qint64>(*left, m_block.size());
                    socket->write(m_block.constData(), n);
                    *left -= n;
                }
                // Closes only when the socket's buffer is empty too. The -1 keeps a later call
                // from closing again. With size 0 the header is still waiting on the first call,
                // so a later one closes.
                if (*left == 0 && socket->bytesToWrite() == 0) {
                    *left = -1;
                    socket->disconnectFromHost();
                }
            };
            connect(socket, &QTcpSocket::bytesWritten, socket, pump);
            connect(socket, &QObject::destroyed, socket, [left] { delete left; });
            // The first call fills the buffer; from then on bytesWritten keeps the transfer going.
            pump();
        });
    }

    QTcpServer m_server;
    QByteArray m_block;
};

// The field is given with its colon: "VmRSS:" on the line "VmRSS:   51200 kB" leaves "51200 kB",
// and the first word gives 51200. The result is 0 when the file or the field is absent.
qint64 statusKiB(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').first().toLongLong();
    }
    return 0;
}

// Resets the peak so that VmHWM afterwards is the peak of the measured part.
void resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

int serve()
{
    StreamServer server;
    if (!server.listen())
        return 1;
    std::printf("PORT %u\n", unsigned(server.port()));
    // Stdout is a pipe here and would hold the line back, while the parent waits for it before it
    // starts anything.
    std::fflush(stdout);
    return QCoreApplication::exec();
}

// The defaults describe a failed run, so an early return needs to set nothing.
struct Result
{
    double seconds = 0;
    qint64 peakGrowthKiB = 0;
    bool ok = false;
};

Result runProgram(const QStringList& addresses, const QString& folder, qint64 sizeBytes)
{
    DownloadEngine downloads;
    DownloadList& list = downloads.list();
    DownloadScheduler& scheduler = downloads.scheduler();
    downloads.loadWindowSettings();
    DownloadOptions options = downloads.options();
    options.method = 2;
    options.maxFileSizeMB = 1e9;
    options.threadCount = 6;
    options.duplicateRule = DuplicateRule::Overwrite;
    downloads.setOptions(options);
    for (int i = 0; i < addresses.size(); ++i)
        list.add(addresses[i], QStringLiteral("file%1").arg(i), QStringLiteral("bin"), folder, {});

    // Taken once the engine and its rows exist, so that their memory is not counted as growth of
    // the download.
    const qint64 rssBefore = statusKiB("VmRSS:");
    resetPeak();
    QElapsedTimer timer;
    timer.start();
    scheduler.startDownloads();
    QEventLoop loop;
    QTimer watch;
    watch.setInterval(20);
    // Polled every 20 ms, so the measured time can run over by about that much. Finished rows
    // alone do not end the run; the engine must also report that nothing is being transferred.
    QObject::connect(&watch, &QTimer::timeout, &loop, [&] {
        if (list.allFinished() && !downloads.transferring())
            loop.quit();
    });
    watch.start();
    loop.exec();
    Result result;
    result.seconds = timer.elapsed() / 1000.0;
    result.peakGrowthKiB = statusKiB("VmHWM:") - rssBefore;
    result.ok = true;
    // A completed state is not enough: the file on disk must also have the exact size asked of the
    // server.
    for (const DownloadItem& item : list.items())
        result.ok = result.ok && item.state == DownloadState::Completed &&
                    QFileInfo(item.fullPath()).size() == sizeBytes;
    scheduler.stopAllDownloads();
    return result;
}

Result runAria(const QStringList& addresses, const QString& folder, qint64 sizeBytes)
{
    QFile list(QDir(folder).filePath(QStringLiteral("list.txt")));
    if (!list.open(QIODevice::WriteOnly))
        return {};
    for (const QString& address : addresses)
        list.write(address.toUtf8() + '\n');
    // Writes the buffered addresses out before aria2c opens the list.
    list.close();
    QProcess aria;
    QElapsedTimer timer;
    timer.start();
    // Six files at a time, each over a single connection. The timer is already running, so the
    // start of the process counts as well.
    aria.start(QStringLiteral("aria2c"),
               {QStringLiteral("-j6"), QStringLiteral("-x1"), QStringLiteral("-s1"),
                QStringLiteral("--quiet=true"), QStringLiteral("--file-allocation=none"),
                QStringLiteral("--allow-overwrite=true"), QStringLiteral("-d"), folder,
                QStringLiteral("-i"), list.fileName()});
    Result result;
    // Waits without a limit; false here means, for example, that aria2c could not be started.
    if (!aria.waitForFinished(-1))
        return result;
    result.seconds = timer.elapsed() / 1000.0;
    result.ok = aria.exitCode() == 0;
    for (const QString& address : addresses) {
        const QString name = QUrl(address).fileName();
        // fileName() leaves the query out: "/file/f3.bin?size=N" gives f3.bin, the name checked in
        // the folder.
        result.ok = result.ok && QFileInfo(QDir(folder).filePath(name)).size() == sizeBytes;
    }
    return result;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // The same executable is also the server, run as a child process so that its memory stays out
    // of this one's figures.
    if (args.contains(QStringLiteral("--serve")))
        return serve();
    // Reads the word after the name. A name that is absent or comes last gives the fallback; a
    // word that is no number gives 0.
    auto option = [&args](const QString& name, qint64 fallback) {
        const int at = int(args.indexOf(name));
        return at >= 0 && at + 1 < args.size() ? args[at + 1].toLongLong() : fallback;
    };
    const qint64 sizeMB = option(QStringLiteral("--size-mb"), 200);
    const int files = int(option(QStringLiteral("--files"), 6));
    const qint64 sizeBytes = sizeMB * 1024 * 1024;

    QProcess server;
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server.start(app.applicationFilePath(), {QStringLiteral("--serve")});
    if (!server.waitForReadyRead(10000))
        return 1;
    const QByteArray line = server.readLine();
    // Skips the five characters of "PORT ": "PORT 40123" gives 40123.
    const int port = line.mid(5).trimmed().toInt();
    QStringList addresses;
    for (int i = 0; i < files; ++i)
        addresses << QStringLiteral("http://127.0.0.1:%1/file/f%2.bin?size=%3")
                         .arg(port)
                         .arg(i)
                         .arg(sizeBytes);

    QTemporaryDir ours;
    QTemporaryDir theirs;
    const Result program = runProgram(addresses, ours.path(), sizeBytes);
    // Removed between the two measurements, so the disk need not hold both sets of files.
    QDir(ours.path()).removeRecursively();
    const Result aria = runAria(addresses, theirs.path(), sizeBytes);
    // The server's event loop has no end of its own.
    server.kill();
    server.waitForFinished();

    const double totalMB = double(sizeMB) * files;
    std::printf("%d files x %lld MB over loopback\n", files, static_cast<long long>(sizeMB));
    std::printf("program (method 2, 6 slots): %.2f s, %.1f MB/s, peak memory growth %.1f MB%s\n",
                program.seconds, totalMB / program.seconds, program.peakGrowthKiB / 1024.0,
                program.ok ? "" : "  [FAILED]");
    std::printf("aria2c -j6:                  %.2f s, %.1f MB/s%s\n", aria.seconds,
                totalMB / aria.seconds, aria.ok ? "" : "  [FAILED]");
    // Above 1 the program was faster: 3.0 s for aria2c against 2.0 s gives 1.50.
    std::printf("throughput ratio program/aria2c: %.2f\n", aria.seconds / program.seconds);
    return program.ok && aria.ok ? 0 : 1;
}
