/*
 * Downloads addresses without a window and reports each row's outcome. parse() checks the
 * arguments and collects addresses from them and from input files; run() then sets up cookies,
 * options and the optional session, fills the engine's list and starts the scheduler. An event
 * loop runs until the list is finished or a signal arrives, with a timer watching for the end and
 * writing progress. Progress and messages go to standard error, the final table to standard
 * output. Options must be set and the session restored before new rows are added.
 */
#include "cli/downloadcommand.h"

#include "cli/interruptwatcher.h"
#include "cli/netscapecookies.h"
#include "core/download/candidateaddresses.h"
#include "core/download/downloadengine.h"
#include "core/download/sessionstore.h"
#include "core/files/fileutils.h"
#include "core/files/savednaming.h"
#include "core/net/proxytext.h"
#include "core/net/sharedcookiejar.h"
#include "core/net/sharedcookies.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QNetworkCookieJar>
#include <QTextStream>
#include <QTimer>
#include <QUrl>
#include <optional>

namespace {

// Rows that end without a transfer (skipped) are noticed this quickly; a progress line is
// written every second.
constexpr int kWatchMs = 100;
// Counted in watch ticks: 10 ticks of 100 ms make one second.
constexpr int kProgressEvery = 10;
// Addresses handed to the list per addition.
constexpr qsizetype kRowsPerAddition = 4096;

// What the arguments say. An unset optional, or an empty proxy host, means that the stored setting
// applies. The addresses from input files are appended to those from the command line, and run()
// moves them out into rows.
struct Options
{
    std::optional<int> method;
    std::optional<int> threads;
    QString folder;
    std::optional<DuplicateRule> rule;
    std::optional<double> maxMB;
    QString proxyHost;
    QString proxyPort;
    QString referer;
    QString cookiesFile;
    QString sessionFile;
    QStringList inputFiles;
    QStringList addresses;
};

QString checkAddress(const QString& address)
{
    const QUrl url(CandidateAddresses::firstCandidate(address));
    if (!url.isValid() || url.host().isEmpty() ||
        (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")))
        return QStringLiteral("不是 http/https 地址: ") + address;
    return {};
}

// Addresses one per line ("-": standard input); blank lines and lines starting with "#"
// are skipped, as download tools' input lists have them.
QString readInput(const QString& path, QStringList& addresses)
{
    QFile file;
    const bool opened = path == QLatin1String("-")
                            ? file.open(stdin, QIODevice::ReadOnly)
                            : (file.setFileName(path), file.open(QIODevice::ReadOnly));
    if (!opened || QFileInfo(path).isDir())
        return QStringLiteral("无法读取地址文件: ") + path;
    int lineNumber = 0;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        ++lineNumber;
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (const QString error = checkAddress(line); !error.isEmpty())
            return QStringLiteral("%1:%2: %3").arg(path).arg(lineNumber).arg(error);
        addresses << line;
    }
    // A failed read must not pass for the end of a shorter list.
    if (file.error() != QFileDevice::NoError)
        return QStringLiteral("无法读取地址文件: ") + path;
    return {};
}

// Parses the arguments; an empty error means they are good.
QString parse(const QStringList& arguments, Options& options)
{
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& word = arguments[i];
        // Only "--" marks an option. A word such as "-x" is taken as an address and then refused
        // by checkAddress().
        if (!word.startsWith(QLatin1String("--"))) {
            options.addresses << word;
            continue;
        }
        // Every option takes a value, so this test comes before the name is looked at: an unknown
        // option at the very end is reported as lacking its value.
        if (i + 1 >= arguments.size())
            return QStringLiteral("缺少参数值: ") + word;
        const QString value = arguments[++i];
        bool ok = false;
        if (word == QLatin1String("--method")) {
            const int method = value.toInt(&ok);
            if (!ok || (method != 1 && method != 2))
                return QStringLiteral("--method 只能是 1 或 2");
            options.method = method;
        } else if (word == QLatin1String("--threads")) {
            const int threads = value.toInt(&ok);
            // The message spells out the upper limit, so it has to change together with
            // kSlotCount.
            if (!ok || threads < 1 || threads > ParallelTransfer::kSlotCount)
                return QStringLiteral("--threads 只能是 1 到 6");
            options.threads = threads;
        } else if (word == QLatin1String("--folder")) {
            if (value.trimmed().isEmpty())
                return QStringLiteral("--folder 不能为空");
            // Made absolute against the working directory and freed of "." and ".." levels:
            // "dl/../out" started in /data becomes "/data/out". unusableLevel() later checks these
            // cleaned levels.
            options.folder = QDir::cleanPath(QFileInfo(value).absoluteFilePath());
        } else if (word == QLatin1String("--rule")) {
            // A misspelt rule is refused here, before ruleFromText() would have to make something
            // of it.
            if (value != SavedNaming::captionOf(DuplicateRule::Skip) &&
                value != SavedNaming::captionOf(DuplicateRule::Overwrite) &&
                value != SavedNaming::captionOf(DuplicateRule::Rename))
                return QStringLiteral("--rule 只能是 跳过、覆盖 或 重命名");
            options.rule = SavedNaming::ruleFromText(value);
        } else if (word == QLatin1String("--max-mb")) {
            const double mb = value.toDouble(&ok);
            if (!ok || !(mb > 0) || !qIsFinite(mb))
                return QStringLiteral("--max-mb 必须是正数");
            options.maxMB = mb;
        } else if (word == QLatin1String("--proxy")) {
            // "[user:password@]host:port"; an IPv6 host goes in brackets.
            const HttpProxy proxy = ProxyText::parse(value);
            // The last colon separates the port, since a password part or an IPv6 host has colons
            // of its own: "u:p@host:8080" splits into "u:p@host" and 8080. No colon (-1) or
            // nothing before it (0) is refused, and so is a tail that differs from the port
            // ProxyText found.
            const int colon = value.lastIndexOf(QLatin1Char(':'));
            if (!proxy.isSet() || colon <= 0 || value.mid(colon + 1).toInt() != proxy.port)
                return QStringLiteral("--proxy 的格式是 [用户名:密码@]主机:端口");
            options.proxyHost = value.left(colon);
            options.proxyPort = QString::number(proxy.port);
        } else if (word == QLatin1String("--referer")) {
            options.referer = value;
        } else if (word == QLatin1String("--cookies")) {
            options.cookiesFile = value;
        } else if (word == QLatin1String("--session")) {
            if (value.isEmpty())
                return QStringLiteral("--session 不能为空");
            options.sessionFile = value;
        } else if (word == QLatin1String("--input")) {
            options.inputFiles << value;
        } else {
            return QStringLiteral("未知选项: ") + word;
        }
    }
    // Must run before the input files are read: their lines are checked in readInput(), which can
    // name the file and line, and are appended to this same list.
    for (const QString& address : std::as_const(options.addresses)) {
        if (const QString error = checkAddress(address); !error.isEmpty())
            return error;
    }
    for (const QString& input : std::as_const(options.inputFiles)) {
        if (const QString error = readInput(input, options.addresses); !error.isEmpty())
            return error;
    }
    // A session alone continues what it holds.
    if (options.addresses.isEmpty() && options.sessionFile.isEmpty())
        return QStringLiteral("没有给出下载地址");
    return {};
}

// Name and type a row starts with: the last segment of the address's path.
std::pair<QString, QString> nameAndType(const QString& address)
{
    const QUrl url(CandidateAddresses::firstCandidate(address));
    QString file = url.fileName(QUrl::FullyDecoded);
    if (file.isEmpty())
        file = url.host();
    const int dot = file.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0)
        return {file, QString()};
    return {file.left(dot), file.mid(dot + 1)};
}

// The level of the folder that cannot be used as a folder name here, or empty.
QString unusableLevel(const QString& folder)
{
    // A level is usable when legalFolderLevel() hands it back unchanged. An empty folder, meaning
    // none was given, has no levels and passes.
    for (const QString& level : folder.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (FileUtils::legalFolderLevel(level) != level)
            return level;
    }
    return {};
}

QString stateWord(DownloadState state)
{
    // There is no default label, so compilers can warn when DownloadState gains a value that has
    // no word here.
    switch (state) {
    case DownloadState::Waiting:
        return QStringLiteral("等待");
    case DownloadState::Downloading:
        return QStringLiteral("正在下载");
    case DownloadState::Completed:
        return QStringLiteral("已完成");
    case DownloadState::Failed:
        return QStringLiteral("失败");
    }
    return {};
}

QString savedName(const DownloadItem& item)
{
    return item.type.isEmpty() ? item.name : item.name + QLatin1Char('.') + item.type;
}

QString progressLine(const DownloadList& list)
{
    QString line = list.summaryText();
    for (const DownloadItem& item : list.items()) {
        // Rows that are not transferring appear only in the summary. Where no percentage is known,
        // the amount received stands in for it.
        if (item.state == DownloadState::Downloading)
            line += QStringLiteral("  ") + item.name + QLatin1Char(' ') +
                    (item.percentText.isEmpty() ? item.receivedText : item.percentText);
    }
    return line;
}

} // namespace

namespace DownloadCommand {

QString usage()
{
    return QStringLiteral(
        "  download [--method 1|2] [--threads N] [--folder DIR] [--rule 跳过|覆盖|重命名]\n"
        "           [--max-mb N] [--proxy [USER:PASS@]HOST:PORT] [--referer URL] [--cookies FILE]\n"
        "           [--input FILE|-] [--session FILE] [ADDRESS...]\n"
        "               下载给出的地址（候选地址用 | 连接），每行输出：文件名 状态 大小 百分比\n"
        "               --input 从文件（- 为标准输入）逐行读取地址；--session "
        "把列表保存在会话文件中，\n"
        "               程序中断后只给 --session 再运行即可继续\n");
}

int run(const QStringList& arguments)
{
    QTextStream out(stdout);
    QTextStream err(stderr);
    // Looked for ahead of parsing, so --help works beside arguments that are wrong or lack a
    // value.
    if (arguments.contains(QLatin1String("--help")) || arguments.contains(QLatin1String("-h"))) {
        out << "用法:\n" << usage();
        return 0;
    }
    Options options;
    if (const QString error = parse(arguments, options); !error.isEmpty()) {
        err << error << '\n' << usage();
        return 2;
    }
    if (const QString level = unusableLevel(options.folder); !level.isEmpty()) {
        err << "文件夹名称有误！不能创建文件夹！ " << options.folder << " (" << level << ")\n";
        return 1;
    }
    if (!options.cookiesFile.isEmpty()) {
        bool ok = false;
        const QList<QNetworkCookie> cookies = NetscapeCookies::read(options.cookiesFile, &ok);
        if (!ok) {
            err << "无法读取 cookies 文件: " << options.cookiesFile << '\n';
            return 2;
        }
        // The jar is shared, so the cookies have to be in it before startDownloads() sends the
        // first request.
        for (const QNetworkCookie& cookie : cookies)
            SharedCookies::jar()->insertCookie(cookie);
    }

    DownloadEngine downloads;
    DownloadList& list = downloads.list();
    DownloadScheduler& scheduler = downloads.scheduler();

    // The stored options the window would load, then what the arguments say.
    const int threadIndex = downloads.loadWindowSettings();
    DownloadOptions chosen = downloads.options();
    // The stored setting is a zero-based index: 2 stands for three threads. --threads gives the
    // count itself.
    chosen.threadCount = options.threads.value_or(threadIndex + 1);
    if (options.method)
        chosen.method = *options.method;
    if (options.maxMB)
        chosen.maxFileSizeMB = *options.maxMB;
    // Only switches the proxy on; without --proxy, whatever the stored options say about it
    // remains.
    if (!options.proxyHost.isEmpty()) {
        chosen.proxyEnabled = true;
        chosen.proxyAddress = options.proxyHost;
        chosen.proxyPort = options.proxyPort;
    }
    chosen.duplicateRule = options.rule.value_or(SavedNaming::loadStoredRule());
    downloads.setOptions(chosen);

    // The session's rows come first; addresses it holds already are not added again.
    DownloadSessionStore session(list);
    if (!options.sessionFile.isEmpty()) {
        const RowStore::Status status = session.open(options.sessionFile);
        // A status other than Ready need not end the run: as long as the store is open, its
        // message is only a warning.
        if (status != RowStore::Status::Ready)
            err << session.message() << '\n';
        if (!session.isOpen())
            return 1; // never two copies on one session: they would fetch the same files
        session.restore(true);
    }
    // A few thousand rows at a time, each address moved into its row: 100,000 addresses
    // are never held twice.
    list.reserve(int(options.addresses.size()));
    // With 10,000 addresses the batches are 0 to 4095, 4096 to 8191 and 8192 to 9999; qMin() cuts
    // the last one short.
    for (qsizetype first = 0; first < options.addresses.size(); first += kRowsPerAddition) {
        QVector<DownloadList::NewRow> rows;
        const qsizetype end = qMin(first + kRowsPerAddition, options.addresses.size());
        rows.reserve(end - first);
        for (qsizetype i = first; i < end; ++i) {
            // Name and type have to be taken first, because the append below moves the address out
            // of the list.
            const auto [name, type] = nameAndType(options.addresses[i]);
            rows.append(
                {std::move(options.addresses[i]), name, type, options.folder, options.referer});
        }
        downloads.addRows(rows);
    }
    // Releases the list's own storage, whose strings have been moved from.
    options.addresses.clear();
    // The rows are in the file before the first transfer starts.
    session.flush();

    // Serves as the context of the connections below, whose lambdas hold references to locals. It
    // is destroyed before the engine, so a signal sent while the engine goes down no longer
    // reaches them.
    QEventLoop loop;
    // Ctrl-C and SIGTERM stop the transfers in order: no partial file stays behind.
    InterruptWatcher interrupts;
    QObject::connect(&interrupts, &InterruptWatcher::interrupted, &loop, [&] {
        scheduler.stopAllDownloads();
        loop.quit();
    });
    bool ended = false;
    // Called both when a transfer ends and on each watch tick; the flag keeps the closing progress
    // line from being written twice. Finished rows alone are not enough: the engine must have no
    // transfer running either.
    const auto endIfFinished = [&] {
        if (ended || !list.allFinished() || downloads.transferring())
            return false;
        ended = true;
        err << progressLine(list) << '\n';
        err.flush();
        loop.quit();
        return true;
    };
    // The run ends with its last transfer, not a watch tick later.
    QObject::connect(&downloads, &DownloadEngine::transferEnded, &loop, endIfFinished);
    scheduler.startDownloads();
    QTimer watch;
    watch.setInterval(kWatchMs);
    int watched = 0;
    QObject::connect(&watch, &QTimer::timeout, &loop, [&] {
        if (endIfFinished() || ended)
            return;
        // Ticks 10, 20, 30 and so on write a line; the flush is needed because the stream buffers
        // its text.
        if (++watched % kProgressEvery == 0) {
            err << progressLine(list) << '\n';
            err.flush();
        }
    });
    watch.start();
    loop.exec();
    // Comes before the session closes, so that no transfer is still changing rows behind a closed
    // file.
    scheduler.stopAllDownloads();
    session.close(false);

    // Goes over the whole list, so rows restored from the session count too. One row in any state
    // but Completed makes the status 1.
    bool allCompleted = true;
    for (const DownloadItem& item : list.items()) {
        allCompleted = allCompleted && item.state == DownloadState::Completed;
        out << savedName(item) << '\t' << stateWord(item.state) << '\t' << item.sizeText << '\t'
            << item.percentText << '\n';
    }
    // A signal outranks the rows' result: Ctrl-C is signal 2 and gives 130, even if every row was
    // completed.
    if (interrupts.received() != 0)
        return InterruptWatcher::exitStatusFor(interrupts.received());
    return allCompleted ? 0 : 1;
}

} // namespace DownloadCommand
