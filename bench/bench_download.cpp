// Download speed and memory of both transfer roads against peer tools, in the same run, on
// files that Debian's nginx serves on loopback: method 1 against curl, method 2 against
// aria2c -j6, a proxied method 1 against curl -x through tinyproxy, many small files, and the
// event loop's longest stall while the engine downloads. See bench/README.md.
#include "download/childprocess.h"
#include "download/localservers.h"
#include "download/results.h"
#include "download/testfiles.h"
#include "support/testca.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <optional>
#include <thread>
#include <unistd.h>

namespace {

// The --size-mb, --big-mb and --https-mb options and the MB/s column all count in this unit, so an
// "MB" in a title is 1048576 bytes.
constexpr qint64 kMiB = 1024 * 1024;

// Written by the signal handler that main() installs and polled by run() between downloads.
// volatile sig_atomic_t is a type the language lets a handler write while the main flow reads it.
// The flag is not reset, so one signal ends the whole run.
volatile std::sig_atomic_t g_interrupted = 0;

// The defaults here apply unless parseArguments() overrides them. It also checks the ranges that
// later code relies on, such as at least one large file and at least one count for --many.
struct Settings
{
    int rounds = 3;
    qint64 sizeMB = 200;
    // How many large files the parallel and stall cases fetch. The single, proxy and stall1 cases
    // use only the first of them.
    int files = 6;
    int smallFiles = 1000;
    qint64 smallKB = 20;
    // Zero keeps the big case out of the default list. A positive value adds it, unless --cases
    // gave an explicit list.
    qint64 bigMB = 0;
    qint64 httpsMB = 500;
    QList<int> manyCounts{2000, 20000, 100000};
    qint64 manyKB = 4;
    int peerMaxCount = 0; // many2: aria2c only up to this many files (0: always)
    // The limit for one child process, not for the whole bench: measure() and profile() each pass
    // it to a single run.
    double timeoutSeconds = 900;
    QStringList cases;
    // The paths of both programs come from macros that the build defines; --cli and
    // --stall-program replace them.
    QString cli = QStringLiteral(ZIYUAN_BENCH_CLI);
    QString stallProgram = QStringLiteral(ZIYUAN_BENCH_STALL);
    QString scratchParent = QDir::tempPath();
    // Empty means no profiling. Otherwise run() adds one perf run per transferring tool after the
    // timed rounds, and the results stay in this folder.
    QString perfFolder;
};

// aria2c runs twice where it is the peer: in its default configuration (which preallocates
// the files) and tuned as a download tool would run it, one connection per file and no
// allocation. The event loop cases compare with the same probe idling: the gaps the machine's
// load alone causes at that moment.
enum class Peer { Curl, AriaDefault, AriaTuned, IdleLoop };

// Gives the label of a peer's row in the results table; only curl's depends on the proxy. The
// switch has no default, so a compiler that warns about unhandled enumerators can point at a peer
// added later without a name.
QString toolName(Peer peer, bool viaProxy)
{
    switch (peer) {
    case Peer::Curl:
        return viaProxy ? QStringLiteral("curl -x") : QStringLiteral("curl");
    case Peer::AriaDefault:
        return QStringLiteral("aria2c -j6");
    case Peer::AriaTuned:
        return QStringLiteral("aria2c -j6 -x1 -fn");
    case Peer::IdleLoop:
        break;
    }
    return QStringLiteral("idle timer");
}

// One comparison: what to download and how, together with the results. addCases() fills in the
// description, run() appends one Measurement per round to ours and to each entry of theirs, and
// report() reads them all.
struct Case
{
    QString name;
    QString title;
    QStringList files; // paths under the served folder
    // The size of each single file, not the sum. prepare() generates the files with it, and
    // measure() checks the downloaded ones against it.
    qint64 fileBytes = 0;
    int method = 1;
    bool viaProxy = false;
    bool eventLoop = false;   // the engine with a timer instead of the command line
    bool addressFile = false; // addresses handed over in a file (--input), not as arguments
    bool view = false;        // the event loop probe also shows the list in a view
    bool https = false;       // from nginx's TLS port, trusting the run's own authority
    // Shares its index with theirs: the side number that commandFor(), measure() and profile()
    // take picks the peer here and its results there. Keep both lists in the same order and of the
    // same length.
    QList<Peer> peers;
    Series ours;
    QList<Series> theirs; // one per peer

    bool hasPeer(Peer peer) const { return peers.contains(peer); }

    // The volume of one complete run, the basis of the MB/s column. Six files of 200 MB give 1200.
    // The conversion to double comes first, so neither the product nor the quotient is computed in
    // integers.
    double megabytes() const { return double(fileBytes) * files.size() / kMiB; }
};

const char* const kUsage =
    "usage: bench_download [--rounds N] [--size-mb N] [--files N] [--small-files N]\n"
    "                      [--small-kb N] [--big] [--big-mb N] [--https-mb N]\n"
    "                      [--cases a,b,...]\n"
    "                      [--many N,N,...] [--many-kb N] [--peer-max N]\n"
    "                      [--cli PATH] [--stall-program PATH] [--scratch DIR]\n"
    "                      [--timeout SECONDS] [--perf DIR]\n"
    "cases: single https parallel proxy stall stall1 big small (big only with --big or\n"
    "       --big-mb)\n"
    "       many2 many1 manystall (not by default): N files of --many-kb KB for each N of\n"
    "       --many on method 2 (against aria2c -j6 -i) and method 1, and the window's event\n"
    "       loop while the largest N rows are added, sorted, re-queued and downloaded\n";

// Turns the command line into Settings. An unknown option, a missing value, an unreadable number
// or a value out of range gives nullopt, for which main() prints the usage and exits with 2. Case
// names are not checked here; addCases() does that.
std::optional<Settings> parseArguments(const QStringList& arguments)
{
    Settings settings;
    // The order is the order in which the cases run. "small" has to stay last, because --big
    // inserts its case just before the last entry.
    settings.cases = {QStringLiteral("single"), QStringLiteral("https"), QStringLiteral("parallel"),
                      QStringLiteral("proxy"),  QStringLiteral("stall"), QStringLiteral("stall1"),
                      QStringLiteral("small")};
    bool casesGiven = false;
    for (int i = 1; i < arguments.size(); ++i) {
        const QString& word = arguments[i];
        // The only option without a value, so it is handled before the check that another word
        // follows. Behind that check, a trailing --big would be rejected.
        if (word == QLatin1String("--big")) {
            settings.bigMB = 2048;
            continue;
        }
        if (i + 1 >= arguments.size())
            return std::nullopt;
        // Moves the index onto the value, so the loop's own increment then steps to the next
        // option.
        const QString value = arguments[++i];
        // Stays true for the options that take text; only the number conversions can clear it. One
        // test after the chain therefore covers every numeric option.
        bool ok = true;
        if (word == QLatin1String("--rounds"))
            settings.rounds = value.toInt(&ok);
        else if (word == QLatin1String("--size-mb"))
            settings.sizeMB = value.toLongLong(&ok);
        else if (word == QLatin1String("--files"))
            settings.files = value.toInt(&ok);
        else if (word == QLatin1String("--small-files"))
            settings.smallFiles = value.toInt(&ok);
        else if (word == QLatin1String("--small-kb"))
            settings.smallKB = value.toLongLong(&ok);
        else if (word == QLatin1String("--big-mb"))
            settings.bigMB = value.toLongLong(&ok);
        else if (word == QLatin1String("--https-mb"))
            settings.httpsMB = value.toLongLong(&ok);
        else if (word == QLatin1String("--timeout"))
            settings.timeoutSeconds = value.toDouble(&ok);
        else if (word == QLatin1String("--many-kb"))
            settings.manyKB = value.toLongLong(&ok);
        else if (word == QLatin1String("--peer-max"))
            settings.peerMaxCount = value.toInt(&ok);
        else if (word == QLatin1String("--many")) {
            // A given list replaces the default counts instead of adding to them.
            settings.manyCounts.clear();
            for (const QString& count : value.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                settings.manyCounts << count.toInt(&ok);
                // Each count is checked at once because the next toInt() overwrites ok: in "5,x,7"
                // the 7 would otherwise hide the bad x.
                if (!ok || settings.manyCounts.last() < 1)
                    return std::nullopt;
            }
        } else if (word == QLatin1String("--cases")) {
            settings.cases = value.split(QLatin1Char(','), Qt::SkipEmptyParts);
            casesGiven = true;
        } else if (word == QLatin1String("--cli"))
            settings.cli = value;
        else if (word == QLatin1String("--stall-program"))
            settings.stallProgram = value;
        else if (word == QLatin1String("--scratch"))
            settings.scratchParent = value;
        else if (word == QLatin1String("--perf"))
            settings.perfFolder = QDir(value).absolutePath();
        else
            return std::nullopt;
        if (!ok)
            return std::nullopt;
    }
    // Puts "big" before the last default entry, giving single, https, parallel, proxy, stall,
    // stall1, big, small. A list given with --cases stays as it is, so there the name has to be
    // written out.
    if (settings.bigMB > 0 && !casesGiven)
        settings.cases.insert(settings.cases.size() - 1, QStringLiteral("big"));
    // Later code depends on these limits: addCases() takes the first large file and the maximum of
    // manyCounts without checking for an empty list, and prepare() takes the first file of each
    // case.
    if (settings.rounds < 1 || settings.sizeMB < 1 || settings.files < 1 ||
        settings.smallFiles < 1 || settings.smallKB < 1 || settings.manyKB < 1 ||
        settings.httpsMB < 1 || settings.manyCounts.isEmpty())
        return std::nullopt;
    return settings;
}

// Reads the first field of /proc/loadavg, the average over the last minute. Without that file the
// result is 0, which the report prints like a real figure.
double loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? file.readAll().split(' ').value(0).toDouble() : 0;
}

// Runs a tool for at most ten seconds and returns the first line it printed, or an empty string if
// no output file can be read. Output and errors go to the same file because nginx prints its
// version on the error stream, while curl and aria2c use standard output.
QString firstLineOf(const QStringList& arguments, const QStringList& environment,
                    const QString& scratch)
{
    Command command{arguments, environment, scratch + QStringLiteral("/version.txt"),
                    scratch + QStringLiteral("/version.txt")};
    ChildProcess::run(command, 10);
    QFile file(command.outputPath);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readLine()).trimmed()
                                          : QString();
}

// Returns at most the last 600 bytes of a log, enough to show the final error of a failed run
// without flooding the terminal. The cut is made by bytes, so it can fall inside a UTF-8
// character, which then shows as a replacement character.
QString tailOf(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    if (file.size() > 600)
        file.seek(file.size() - 600);
    return QString::fromUtf8(file.readAll()).trimmed();
}

// Holds the cases, the servers and the results of one bench. Call prepare(), run(), stopServers()
// and report() in that order; allSucceeded() makes sense only after run(). When prepare() fails,
// stopServers() is still due, since a server may already be running.
class DownloadBench
{
public:
    DownloadBench(Settings settings, const QString& scratch)
        : m_settings(std::move(settings)), m_scratch(scratch),
          m_served(scratch + QStringLiteral("/www")),
          m_environment(benchEnvironment(scratch + QStringLiteral("/home")))
    {
    }

    bool prepare();
    void run();
    void stopServers();
    void report() const;
    bool allSucceeded() const;

private:
    bool generate(const QString& relativePath, qint64 bytes, quint64 seed);
    void addCases();
    // A side is -1 for ours, otherwise the index of one of the case's peers.
    Command commandFor(const Case& item, int side, const QString& folder) const;
    Command ourCommand(const Case& item, const QString& folder) const;
    Command peerCommand(const Case& item, Peer peer, const QString& folder) const;
    QString writeAddressList(const Case& item, const QString& folder) const;
    Measurement measure(Case& item, int side, int round);
    void profile(const Case& item, int side);

    Settings m_settings;
    // Everything temporary lies below this folder: www, home, nginx, tinyproxy, out and logs.
    // main() owns it and deletes it at the end. Only the perf results go elsewhere.
    QString m_scratch;
    QString m_served;
    // The environment of both servers and of each tool that is run. For the https case
    // ourCommand() changes a copy, so the other runs are not affected.
    QStringList m_environment;
    NginxServer m_nginx;
    TestCa m_authority; // signs nginx's certificate for the https case
    TinyProxy m_proxy;
    // Set only once tinyproxy has started, so stopServers() leaves the proxy alone when no case
    // needed it or its start failed.
    bool m_proxyStarted = false;
    QList<Case> m_cases;
    double m_loadBefore = 0;
    double m_loadAfter = 0;
    // First lines for nginx, curl and aria2c, in that order; report() picks them by index.
    QStringList m_versions;
};

// Makes one served file below m_served, along with its folders, and reports a failure on the error
// stream. Cases may name the same file, so a second call with the same size has nothing to do.
bool DownloadBench::generate(const QString& relativePath, qint64 bytes, quint64 seed)
{
    const QString path = m_served + u'/' + relativePath;
    QDir().mkpath(QFileInfo(path).path());
    // Only the size is compared, not the seed. large/f0.bin, for instance, is used by single,
    // parallel, proxy, stall and stall1; the first of them writes it and the others share its
    // content.
    if (QFileInfo(path).size() == bytes)
        return true;
    QString error;
    if (!TestFiles::write(path, bytes, seed, &error)) {
        std::fprintf(stderr, "cannot write %s: %s\n", qPrintable(path), qPrintable(error));
        return false;
    }
    return true;
}

// Translates the chosen names into Case entries: first the file lists that several cases share,
// then one entry per name, or one per count for many1 and many2, and last the labels of the result
// rows.
void DownloadBench::addCases()
{
    const qint64 size = m_settings.sizeMB * kMiB;
    const QString sizeText = QString::number(m_settings.sizeMB) + QStringLiteral(" MB");
    QStringList large;
    for (int i = 0; i < m_settings.files; ++i)
        large << QStringLiteral("large/f%1.bin").arg(i);
    QStringList small;
    // The number is padded to four digits, so the eighth file is small/s0007.bin. Longer numbers
    // are not cut, so names stay unique beyond 10000 files.
    for (int i = 0; i < m_settings.smallFiles; ++i)
        small << QStringLiteral("small/s%1.bin").arg(i, 4, 10, QLatin1Char('0'));
    const QString manyLarge = QString::number(m_settings.files) + QStringLiteral(" x ") + sizeText;
    // The counts may be given in any order, so the largest has to be searched for. The list built
    // from it serves all counts, and each smaller one takes a prefix.
    const int mostMany =
        *std::max_element(m_settings.manyCounts.begin(), m_settings.manyCounts.end());
    QStringList many;
    // Puts 1000 files into each folder so that no directory grows huge: number 12345 becomes
    // many/012/m12345.bin.
    for (int i = 0; i < mostMany; ++i)
        many << QStringLiteral("many/%1/m%2.bin").arg(i / 1000, 3, 10, QLatin1Char('0')).arg(i);
    const QList<Peer> bothAria{Peer::AriaDefault, Peer::AriaTuned};

    for (const QString& name : std::as_const(m_settings.cases)) {
        if (name == QLatin1String("many2") || name == QLatin1String("many1")) {
            const int method = name == QLatin1String("many2") ? 2 : 1;
            for (const int count : std::as_const(m_settings.manyCounts)) {
                Case item;
                // report() recognises these cases by the prefix "m2-" or "m1-" when it chooses
                // their goals, so the two places have to change together.
                item.name = QStringLiteral("m%1-%2").arg(method).arg(count);
                item.title = QStringLiteral("method %1%2, %3 x %4 KB")
                                 .arg(method)
                                 .arg(method == 2 ? QStringLiteral(", 6 slots") : QString())
                                 .arg(count)
                                 .arg(m_settings.manyKB);
                // A prefix of the shared list, so 2000 and 20000 files are fetched from those
                // generated for 100000, and nothing is written twice.
                item.files = many.mid(0, count);
                item.fileBytes = m_settings.manyKB * 1024;
                item.method = method;
                item.addressFile = true;
                // With --peer-max 20000, for example, the default counts run aria2c for 2000 and
                // 20000 files, while for 100000 only our side is measured.
                const bool withPeer =
                    m_settings.peerMaxCount <= 0 || count <= m_settings.peerMaxCount;
                // Preallocating 4 KB files costs nothing: one aria2c configuration is enough.
                if (method == 2 && withPeer)
                    item.peers = {Peer::AriaDefault};
                m_cases << item;
            }
            // The entries for all counts are already in m_cases; going on would add another one
            // for the bare name.
            continue;
        }
        Case item;
        item.name = name;
        item.fileBytes = size;
        if (name == QLatin1String("manystall")) {
            item.title = QStringLiteral("window's event loop with a view, %1 x %2 KB rows added, "
                                        "sorted, re-queued and downloaded (method 2)")
                             .arg(mostMany)
                             .arg(m_settings.manyKB);
            item.files = many;
            item.fileBytes = m_settings.manyKB * 1024;
            item.method = 2;
            item.eventLoop = true;
            item.addressFile = true;
            item.view = true;
            item.peers = {Peer::IdleLoop};
        } else if (name == QLatin1String("single")) {
            item.title = QStringLiteral("method 1, 1 x ") + sizeText;
            item.files = {large.first()};
            item.peers = {Peer::Curl};
        } else if (name == QLatin1String("https")) {
            item.title = QStringLiteral("method 1 over https, 1 x %1 MB").arg(m_settings.httpsMB);
            // Has its own file because its size comes from --https-mb, not from the size of the
            // large files.
            item.files = {QStringLiteral("tls/tls.bin")};
            item.fileBytes = m_settings.httpsMB * kMiB;
            item.https = true;
            item.peers = {Peer::Curl};
        } else if (name == QLatin1String("parallel")) {
            item.title = QStringLiteral("method 2, 6 slots, ") + manyLarge;
            item.files = large;
            item.method = 2;
            item.peers = bothAria;
        } else if (name == QLatin1String("proxy")) {
            item.title = QStringLiteral("method 1 through tinyproxy, 1 x ") + sizeText;
            item.files = {large.first()};
            item.viaProxy = true;
            item.peers = {Peer::Curl};
        } else if (name == QLatin1String("big")) {
            item.title = QStringLiteral("method 1, 1 x %1 MB").arg(m_settings.bigMB);
            item.files = {QStringLiteral("big/big.bin")};
            item.fileBytes = m_settings.bigMB * kMiB;
            item.peers = {Peer::Curl};
        } else if (name == QLatin1String("small")) {
            item.title = QStringLiteral("method 2, 6 slots, %1 x %2 KB")
                             .arg(m_settings.smallFiles)
                             .arg(m_settings.smallKB);
            item.files = small;
            item.fileBytes = m_settings.smallKB * 1024;
            item.method = 2;
            item.peers = bothAria;
        } else if (name == QLatin1String("stall")) {
            item.title = QStringLiteral("event loop during method 2, 6 slots, ") + manyLarge;
            item.files = large;
            item.method = 2;
            item.eventLoop = true;
            item.peers = {Peer::IdleLoop};
        } else if (name == QLatin1String("stall1")) {
            item.title = QStringLiteral("event loop during method 1, 1 x ") + sizeText;
            item.files = {large.first()};
            item.eventLoop = true;
            item.peers = {Peer::IdleLoop};
        } else {
            // A misspelt name costs only that case: the others still run, and prepare() fails only
            // if no case is left.
            std::fprintf(stderr, "unknown case: %s\n", qPrintable(name));
            continue;
        }
        m_cases << item;
    }
    // A second pass, because the labels depend on the method, eventLoop, view and viaProxy, which
    // are settled only now. theirs is filled in the order of peers, which keeps the shared index
    // valid.
    for (Case& item : m_cases) {
        const QString probe = item.view ? QStringLiteral("view") : QStringLiteral("timer");
        item.ours.tool = item.eventLoop
                             ? QStringLiteral("engine+%1 m%2").arg(probe).arg(item.method)
                             : QStringLiteral("ziyuan-cli m%1").arg(item.method);
        for (const Peer peer : std::as_const(item.peers))
            item.theirs << Series{toolName(peer, item.viaProxy), {}};
    }
}

// Builds the cases, generates their files, starts the servers and notes the tool versions. The
// certificate has to exist before nginx starts, as nginx is given its files. On false the reason
// is on the error stream, except when the list of cases is empty.
bool DownloadBench::prepare()
{
    addCases();
    if (m_cases.isEmpty())
        return false;
    std::fprintf(stderr, "generating the files in %s\n", qPrintable(m_served));
    for (const Case& item : std::as_const(m_cases)) {
        // Starts from a hash of the case's first file name and goes up by one per file, so the
        // files within a case get different seeds.
        quint64 seed = quint64(qHash(item.files.first()));
        for (const QString& file : item.files) {
            if (!generate(file, item.fileBytes, ++seed))
                return false;
        }
    }
    // The files come from the page cache; the disk should be quiet when timing starts.
    ::sync();

    QString error;
    TlsFiles tls;
    // Without an https case no certificate is made, openssl is not needed, and nginx receives
    // empty TLS settings.
    if (std::any_of(m_cases.begin(), m_cases.end(), [](const Case& item) { return item.https; })) {
        if (!m_authority.create()) {
            std::fprintf(stderr, "cannot make a test certificate (openssl)\n");
            return false;
        }
        tls = {m_authority.certificateFile(), m_authority.keyFile()};
    }
    if (!m_nginx.start(m_served, m_scratch + QStringLiteral("/nginx"), m_environment, tls,
                       &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return false;
    }
    // tinyproxy is started only if a chosen case goes through it, so the other cases can run on a
    // machine without it.
    const bool proxied =
        std::any_of(m_cases.begin(), m_cases.end(), [](const Case& item) { return item.viaProxy; });
    if (proxied) {
        if (!m_proxy.start(m_scratch + QStringLiteral("/tinyproxy"), m_environment, &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return false;
        }
        m_proxyStarted = true;
    }
    // The order matters to report(). From curl's long first line only the first two words are
    // kept, the name and the version number.
    m_versions << firstLineOf({QStringLiteral("nginx"), QStringLiteral("-v")}, m_environment,
                              m_scratch)
               << firstLineOf({QStringLiteral("curl"), QStringLiteral("--version")}, m_environment,
                              m_scratch)
                      .section(u' ', 0, 1)
               << firstLineOf({QStringLiteral("aria2c"), QStringLiteral("--version")},
                              m_environment, m_scratch);
    return true;
}

// main() calls this after a failed prepare() too, so m_nginx.stop() can run before nginx was ever
// started and has to cope with that.
void DownloadBench::stopServers()
{
    if (m_proxyStarted)
        m_proxy.stop();
    m_nginx.stop();
}

// measure() and profile() both get their command here, so a profile shows the same work that was
// timed. A side of 0 or more has to be a valid index into the case's peers.
Command DownloadBench::commandFor(const Case& item, int side, const QString& folder) const
{
    return side < 0 ? ourCommand(item, folder) : peerCommand(item, item.peers[side], folder);
}

// Builds the command line for our side: the probe program for event loop cases, the command line
// tool for the rest. The options after that branch, from --threads to the addresses, go to either
// program, so both have to understand them.
Command DownloadBench::ourCommand(const Case& item, const QString& folder) const
{
    Command command;
    command.environment = m_environment;
    if (item.https) {
        // The first of two equal names wins in a child's environment: replace, not add.
        command.environment.removeIf(
            [](const QString& line) { return line.startsWith(QLatin1String("SSL_CERT_FILE=")); });
        command.environment << QStringLiteral("SSL_CERT_FILE=") + m_authority.caFile();
    }
    if (item.eventLoop) {
        command.arguments = {m_settings.stallProgram, QStringLiteral("--method"),
                             QString::number(item.method), QStringLiteral("--folder"), folder};
    } else {
        command.arguments = {m_settings.cli,
                             QStringLiteral("download"),
                             QStringLiteral("--method"),
                             QString::number(item.method),
                             QStringLiteral("--folder"),
                             folder,
                             QStringLiteral("--rule"),
                             QStringLiteral("覆盖"),
                             QStringLiteral("--max-mb"),
                             QStringLiteral("1000000")};
        // Only the command line tool gets a proxy here; none of the event loop cases sets
        // viaProxy.
        if (item.viaProxy)
            command.arguments << QStringLiteral("--proxy")
                              << QStringLiteral("127.0.0.1:%1").arg(m_proxy.port());
    }
    // Six slots match aria2c's -j6, so both sides work on the same number of files at once. Change
    // the two together.
    if (item.method == 2)
        command.arguments << QStringLiteral("--threads") << QStringLiteral("6");
    if (item.view)
        command.arguments << QStringLiteral("--view");
    if (item.addressFile) {
        // The address list lives beside the folder, so the folder holds only downloads.
        command.arguments << QStringLiteral("--input") << writeAddressList(item, folder);
        return command;
    }
    // Only cases without an address file get here, at the default settings at most 1000 addresses.
    // The many cases could not go this way: 100000 addresses of about 40 bytes make some 4 MB,
    // more than Linux commonly accepts as arguments.
    for (const QString& file : item.files)
        command.arguments << m_nginx.address(file, item.https);
    return command;
}

// Writes one address per line, the form aria2c's -i expects, and returns the path. The name is the
// folder's plus ".list"; measure() and profile() build the same name to delete the file, so it
// must not change here alone.
QString DownloadBench::writeAddressList(const Case& item, const QString& folder) const
{
    const QString listPath = folder + QStringLiteral(".list");
    QFile list(listPath);
    if (list.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        QByteArray text;
        for (const QString& file : item.files)
            text += m_nginx.address(file, item.https).toUtf8() + '\n';
        list.write(text);
    }
    return listPath;
}

Command DownloadBench::peerCommand(const Case& item, Peer peer, const QString& folder) const
{
    Command command;
    command.environment = m_environment;
    // The probe only idles for three seconds: it gets no folder and no addresses, which is why
    // measure() expects no files from it.
    if (peer == Peer::IdleLoop) {
        command.arguments = {m_settings.stallProgram, QStringLiteral("--idle-seconds"),
                             QStringLiteral("3")};
        return command;
    }
    if (peer == Peer::Curl) {
        // --fail turns an HTTP error status into a non-zero exit code instead of a saved error
        // page, and -sS drops the progress meter but keeps error messages for the log.
        command.arguments = {QStringLiteral("curl"), QStringLiteral("-sS"),
                             QStringLiteral("--fail")};
        if (item.viaProxy)
            command.arguments << QStringLiteral("-x")
                              << QStringLiteral("http://127.0.0.1:%1").arg(m_proxy.port());
        if (item.https)
            command.arguments << QStringLiteral("--cacert") << m_authority.caFile();
        // Only the first file is fetched, which is enough because each case with curl as its peer
        // has exactly one.
        command.arguments << QStringLiteral("-o")
                          << folder + u'/' + QFileInfo(item.files.first()).fileName()
                          << m_nginx.address(item.files.first(), item.https);
        return command;
    }
    // aria2c gets its addresses in a list file in all cases, also where our side takes them as
    // arguments.
    command.arguments = {QStringLiteral("aria2c"), QStringLiteral("-j6")};
    if (peer == Peer::AriaTuned)
        command.arguments << QStringLiteral("-x1") << QStringLiteral("--file-allocation=none");
    if (item.https)
        command.arguments << QStringLiteral("--ca-certificate=") + m_authority.caFile();
    // Quiet mode spares aria2c the console output. Without automatic renaming a file keeps its own
    // name instead of gaining a numbered copy.
    command.arguments << QStringLiteral("--quiet=true") << QStringLiteral("--allow-overwrite=true")
                      << QStringLiteral("--auto-file-renaming=false") << QStringLiteral("-d")
                      << folder << QStringLiteral("-i") << writeAddressList(item, folder);
    return command;
}

// Does one timed run: empties the output folder, runs the command, then checks the exit code, the
// files and nginx's log. Anything wrong is collected in problems and makes the Measurement not ok;
// the bench itself goes on. Side -1 is ours.
Measurement DownloadBench::measure(Case& item, int side, int round)
{
    const bool ours = side < 0;
    // Names the output folder and the logs, so no two runs of a bench share them: the second peer
    // of parallel in round 2 gets parallel-peer1-r2.
    const QString tag =
        QStringLiteral("%1-%2-r%3")
            .arg(item.name, ours ? QStringLiteral("ours") : QStringLiteral("peer%1").arg(side))
            .arg(round);
    const QString folder = m_scratch + QStringLiteral("/out/") + tag;
    // contents() counts everything in the folder, so it has to be empty before the tool starts.
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    Command command = commandFor(item, side, folder);
    command.peakMemory = true;
    command.outputPath = m_scratch + QStringLiteral("/logs/") + tag + QStringLiteral(".out");
    command.errorPath = m_scratch + QStringLiteral("/logs/") + tag + QStringLiteral(".err");
    QDir().mkpath(m_scratch + QStringLiteral("/logs"));
    ::sync();

    // Has to be taken before the child starts: requestsSince() then sees only this run's requests
    // and none from earlier ones.
    const qint64 logOffset = m_nginx.logOffset();
    const RunOutcome outcome = ChildProcess::run(command, m_settings.timeoutSeconds);
    // nginx writes a request's line once it has sent the last byte; give it a moment.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const RequestSpan span = m_nginx.requestsSince(logOffset);
    const TestFiles::FolderContents found = TestFiles::contents(folder, item.fileBytes);

    Measurement measurement;
    measurement.seconds = outcome.seconds;
    // Taken from the server's log, while seconds covers the whole process. The difference between
    // the two is mostly the tool's own start and finish.
    measurement.transferSeconds = span.seconds;
    measurement.peakRssKb = outcome.peakRssKb;
    measurement.protocol = span.protocol;
    QStringList problems;
    if (!outcome.started)
        problems << QStringLiteral("did not start");
    // After a timeout the exit code says nothing about the tool, so only the timeout is reported.
    if (outcome.timedOut)
        problems << QStringLiteral("timed out");
    else if (outcome.exitCode != 0)
        problems << QStringLiteral("exit code %1").arg(outcome.exitCode);
    // For our side the first condition already decides, so peers is not indexed with -1. The idle
    // timer downloads nothing and must leave an empty folder.
    const qsizetype expectedFiles =
        ours || item.peers[side] != Peer::IdleLoop ? item.files.size() : 0;
    // An exit code of 0 is not enough: a tool that skipped or shortened files would otherwise look
    // fast.
    if (found.files != expectedFiles || found.wrongSize != 0)
        problems << QStringLiteral("%1 files (%2 of the wrong size), %3 expected")
                        .arg(found.files)
                        .arg(found.wrongSize)
                        .arg(expectedFiles);
    if (span.failed > 0)
        problems << QStringLiteral("%1 requests failed at the server").arg(span.failed);
    // A tool that ignored its proxy setting would be compared unfairly. One request with none
    // proxied gives "1 of 1 requests bypassed the proxy".
    if (item.viaProxy && span.proxied != span.requests)
        problems << QStringLiteral("%1 of %2 requests bypassed the proxy")
                        .arg(span.requests - span.proxied)
                        .arg(span.requests);
    // The probe prints its figures as key=value, separated by spaces. Each is cut out after its
    // key, so "longest_ms=12.5 at_s=0.80" gives 12.5 and 0.80; the added number is the length of
    // the key with its equals sign. A missing key leaves the field at its default.
    if (item.eventLoop) {
        QFile output(command.outputPath);
        if (output.open(QIODevice::ReadOnly)) {
            const QByteArray text = output.readAll();
            const qsizetype at = text.indexOf("longest_ms=");
            if (at >= 0)
                measurement.longestStallMs = text.mid(at + 11).split(' ').first().toDouble();
            const qsizetype when = text.indexOf("at_s=");
            if (when >= 0)
                measurement.stallAtSeconds = text.mid(when + 5).split(' ').first().toDouble();
            const qsizetype sort = text.indexOf("sort_ms=");
            if (sort >= 0)
                measurement.sortMs = text.mid(sort + 8).split(' ').first().toDouble();
            const qsizetype requeue = text.indexOf("requeue_ms=");
            if (requeue >= 0)
                measurement.requeueMs = text.mid(requeue + 11).split(' ').first().toDouble();
        }
        // A value below zero means that no figure was found; run() uses the same sign to decide
        // whether to print the gap.
        if (measurement.longestStallMs < 0)
            problems << QStringLiteral("no stall figure");
    }
    measurement.ok = problems.isEmpty();
    if (!measurement.ok)
        std::fprintf(stderr, "  %s FAILED: %s\n  %s\n  %s\n", qPrintable(tag),
                     qPrintable(problems.join(QStringLiteral("; "))),
                     qPrintable(tailOf(command.outputPath)), qPrintable(tailOf(command.errorPath)));
    // Downloads go as soon as they are checked. Kept for the whole bench, parallel alone would
    // pile up 3 rounds x 3 tools x 1200 MB, more than 10 GB. The logs lie elsewhere and stay until
    // the scratch folder goes.
    QDir(folder).removeRecursively();
    QFile::remove(folder + QStringLiteral(".list"));
    return measurement;
}

// Repeats one side of a case under perf and writes a short summary beside the recording. perf
// slows the tool down, so the run is not added to the Series; a failure here changes neither the
// table nor the exit code.
void DownloadBench::profile(const Case& item, int side)
{
    const bool ours = side < 0;
    const QString name = item.name + (ours ? QString() : QStringLiteral("-peer%1").arg(side));
    const QString folder = m_scratch + QStringLiteral("/out/") + name + QStringLiteral("-perf");
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    QDir().mkpath(m_settings.perfFolder);
    const QString data = m_settings.perfFolder + u'/' + name + QStringLiteral(".perf.data");
    Command command = commandFor(item, side, folder);
    // The "--" ends perf's own options, so the flags of the tool behind it are not taken for
    // perf's.
    command.arguments = QStringList{QStringLiteral("perf"),
                                    QStringLiteral("record"),
                                    QStringLiteral("-g"),
                                    QStringLiteral("-o"),
                                    data,
                                    QStringLiteral("--")} +
                        command.arguments;
    command.errorPath = m_settings.perfFolder + u'/' + name + QStringLiteral(".record.log");
    const RunOutcome outcome = ChildProcess::run(command, m_settings.timeoutSeconds);
    QDir(folder).removeRecursively();
    QFile::remove(folder + QStringLiteral(".list"));
    if (outcome.exitCode != 0) {
        std::fprintf(stderr, "  perf record of %s failed, see %s\n", qPrintable(name),
                     qPrintable(command.errorPath));
        return;
    }
    // The flat list by symbol, then by thread, each with the sample count and the CPU time
    // (the event count of cpu-clock is in nanoseconds).
    const QString top = m_settings.perfFolder + u'/' + name + QStringLiteral(".top.txt");
    QFile out(top);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    const Series& series = ours ? item.ours : item.theirs[side];
    out.write(QStringLiteral("== %1: %2, %3 (%4 s under perf)\n")
                  .arg(name, item.title, series.tool)
                  .arg(outcome.seconds, 0, 'f', 2)
                  .toUtf8());
    // The empty entry leaves perf report at its default order, by symbol; the second groups by
    // thread name. The loop below tells the two apart by whether the entry is empty.
    const QList<QStringList> sorts = {{}, {QStringLiteral("--sort"), QStringLiteral("comm")}};
    for (const QStringList& sort : sorts) {
        // --no-children counts only the time spent in a function itself, and "-g none" leaves out
        // the call chains, so each entry stays on one line and the line limit below works.
        const QStringList reportArguments = QStringList{QStringLiteral("perf"),
                                                        QStringLiteral("report"),
                                                        QStringLiteral("--no-children"),
                                                        QStringLiteral("--stdio"),
                                                        QStringLiteral("-g"),
                                                        QStringLiteral("none"),
                                                        QStringLiteral("-i"),
                                                        data} +
                                            sort;
        const QString reportPath = m_scratch + QStringLiteral("/logs/perf-report.txt");
        ChildProcess::run({reportArguments, m_environment, reportPath, QStringLiteral("/dev/null")},
                          600);
        out.write("$ " + reportArguments.join(u' ').toUtf8() + '\n');
        QFile report(reportPath);
        if (!report.open(QIODevice::ReadOnly))
            continue;
        int lines = 0;
        // Keeps the 15 costliest symbols and the 6 busiest threads. Only the entries count towards
        // the limit, not headers or blank lines.
        const int wanted = sort.isEmpty() ? 15 : 6;
        while (!report.atEnd() && lines < wanted) {
            const QByteArray line = report.readLine();
            // These two headers also start with '#', so they have to be picked out before the next
            // test drops all such lines. They are taken from the first report only, as both
            // describe the same recording.
            if (sort.isEmpty() &&
                (line.startsWith("# Samples") || line.startsWith("# Event count")))
                out.write(line);
            if (line.trimmed().isEmpty() || line.startsWith('#'))
                continue;
            out.write(line);
            ++lines;
        }
    }
    std::fprintf(stderr, "  profile of %s: %s\n", qPrintable(name), qPrintable(top));
}

// Runs all cases once per round instead of one case many times in a row, so a slow spell of the
// machine spreads over the cases. Progress goes to the error stream, which leaves standard output
// to the report.
void DownloadBench::run()
{
    m_loadBefore = loadAverage();
    for (int round = 1; round <= m_settings.rounds && !g_interrupted; ++round) {
        for (Case& item : m_cases) {
            // Alternating who goes first keeps a warm or busy moment from favouring one side.
            QList<int> sides{-1};
            for (int peer = 0; peer < item.peers.size(); ++peer)
                sides << peer;
            // With two peers the order is -1, 0, 1 in odd rounds and 1, 0, -1 in even ones.
            if (round % 2 == 0)
                std::reverse(sides.begin(), sides.end());
            for (const int side : std::as_const(sides)) {
                // Leaves only the innermost loop. The remaining cases of the round come to this
                // check at once, and the round loop then ends by its own condition.
                if (g_interrupted)
                    break;
                Series& series = side < 0 ? item.ours : item.theirs[side];
                const Measurement measurement = measure(item, side, round);
                // Failed runs are stored too, so that the report and allSucceeded() can count
                // them.
                series.runs << measurement;
                std::fprintf(stderr, "[round %d/%d] %-9s %-18s %7.3f s  xfer %7.3f s  RSS %6.1f MB",
                             round, m_settings.rounds, qPrintable(item.name),
                             qPrintable(series.tool), measurement.seconds,
                             measurement.transferSeconds, measurement.peakRssKb / 1024.0);
                if (!measurement.protocol.isEmpty() && item.https)
                    std::fprintf(stderr, "  %s", qPrintable(measurement.protocol));
                if (measurement.longestStallMs >= 0)
                    std::fprintf(stderr, "  longest gap %.0f ms at %.2f s",
                                 measurement.longestStallMs, measurement.stallAtSeconds);
                std::fprintf(stderr, "%s\n", measurement.ok ? "" : "  FAILED");
            }
        }
    }
    // Read before the profiling, whose extra work would otherwise raise the figure reported for
    // the timed rounds.
    m_loadAfter = loadAverage();
    if (!m_settings.perfFolder.isEmpty()) {
        for (const Case& item : std::as_const(m_cases)) {
            if (!g_interrupted)
                profile(item, -1);
            // The idle timer is left out because there is no transfer to profile.
            for (int side = 0; side < item.peers.size() && !g_interrupted; ++side) {
                if (item.peers[side] != Peer::IdleLoop)
                    profile(item, side);
            }
        }
    }
}

// Decides the exit code of the bench. Only failed runs count; a goal that report() marks as not
// met does not.
bool DownloadBench::allSucceeded() const
{
    for (const Case& item : m_cases) {
        if (item.ours.failures())
            return false;
        for (const Series& peer : item.theirs) {
            if (peer.failures())
                return false;
        }
    }
    return true;
}

// megabytes 0: a row without transfers (the idle timer). A peer's row says how fast ours was
// against it: its median time (and transfer span) divided by ours.
void printRow(const QString& caseName, const Series& series, double megabytes, const Series* ours)
{
    const double seconds = series.medianSeconds();
    std::printf("%-9s %-18s %9.3f %9.3f", qPrintable(caseName), qPrintable(series.tool), seconds,
                series.spreadSeconds());
    // A median of zero, as with no usable run, prints 0.0 instead of dividing by it.
    if (megabytes > 0)
        std::printf(" %8.1f %8.3f", seconds > 0 ? megabytes / seconds : 0.0,
                    series.medianTransferSeconds());
    else
        std::printf(" %8s %8s", "-", "-");
    std::printf(" %9.1f", series.peakRssKb() / 1024.0);
    // Above 1 means that ours was faster: a peer's 3.0 s against our 2.0 s prints 1.50. Our own
    // row and the idle timer's pass no series to compare with, so both columns stay empty there.
    if (ours && ours->medianSeconds() > 0 && ours->medianTransferSeconds() > 0)
        std::printf(" %7.2f %7.2f", seconds / ours->medianSeconds(),
                    series.medianTransferSeconds() / ours->medianTransferSeconds());
    if (series.failures())
        std::printf("  (%d of %lld runs failed)", series.failures(),
                    static_cast<long long>(series.runs.size()));
    std::printf("\n");
}

// Prints the table, then the title of each case, then the goals, all from stored results, so the
// servers may already be stopped. After an interruption a case may have few runs or none.
void DownloadBench::report() const
{
    // From nginx's line only the part after the first slash is kept. value() yields an empty
    // string for an entry that does not exist.
    std::printf("\n%d rounds; files served by %s on 127.0.0.1; %s; %s\n", m_settings.rounds,
                qPrintable(m_versions.value(0).section(u'/', 1)), qPrintable(m_versions.value(1)),
                qPrintable(m_versions.value(2)));
    std::printf("%ld processors online, load average %.2f before and %.2f after\n\n",
                sysconf(_SC_NPROCESSORS_ONLN), m_loadBefore, m_loadAfter);
    std::printf("%-9s %-18s %9s %9s %8s %8s %9s %7s %7s\n", "case", "tool", "median s", "spread s",
                "MB/s", "xfer s", "RSS MB", "ratio", "x-ratio");
    for (const Case& item : m_cases) {
        printRow(item.name, item.ours, item.megabytes(), nullptr);
        for (int side = 0; side < item.peers.size(); ++side) {
            // The idle timer transfers nothing, so its row gets no speed and no ratio.
            const bool idle = item.peers[side] == Peer::IdleLoop;
            printRow(QString(), item.theirs[side], idle ? 0 : item.megabytes(),
                     idle ? nullptr : &item.ours);
        }
    }
    std::printf("\n");
    for (const Case& item : m_cases) {
        std::printf("%-9s %s", qPrintable(item.name), qPrintable(item.title));
        // The last run stands for all of them. An interrupted bench may have no run at all, hence
        // the check before last().
        const QString protocol =
            item.ours.runs.isEmpty() ? QString() : item.ours.runs.last().protocol;
        if (item.https && !protocol.isEmpty())
            std::printf(" (%s)", qPrintable(protocol));
        std::printf("\n");
    }

    std::printf("\ngoals\n");
    const auto goal = [](const QString& label, const QString& figure, const char* verdict) {
        std::printf("  %-50s %-28s %s\n", qPrintable(label), qPrintable(figure), verdict);
    };
    const auto verdict = [](bool met) { return met ? "met" : "NOT met"; };
    for (const Case& item : m_cases) {
        const double rssMB = item.ours.peakRssKb() / 1024.0;
        const QString rssText = QStringLiteral("%1 MB").arg(rssMB, 0, 'f', 1);
        // Ours against each peer that transfers: at least as fast.
        for (int side = 0; side < item.peers.size(); ++side) {
            // Leaves out the idle timer, which is no rival, and prevents a division by zero when
            // our side has no median.
            if (item.peers[side] == Peer::IdleLoop || item.ours.medianSeconds() <= 0)
                continue;
            const double ratio = item.theirs[side].medianSeconds() / item.ours.medianSeconds();
            goal(item.name + QStringLiteral(": >= 1.0 x ") + item.theirs[side].tool,
                 QString::number(ratio, 'f', 2), verdict(ratio >= 1.0));
        }
        // Event loop cases and those with an address file are judged by other limits further down.
        if (!item.eventLoop && !item.addressFile)
            goal(item.name + QStringLiteral(": peak RSS < 32 MB"), rssText, verdict(rssMB < 32));
        if (item.name.startsWith(QLatin1String("m2-")) ||
            item.name.startsWith(QLatin1String("m1-"))) {
            const bool parallel = item.method == 2;
            const int count = int(item.files.size());
            const double seconds = item.ours.medianSeconds();
            // The time limits are set for exactly 20000 files; with other counts from --many this
            // goal is not printed.
            if (count == 20000)
                goal(item.name +
                         (parallel ? QStringLiteral(": < 30 s") : QStringLiteral(": < 60 s")),
                     QStringLiteral("%1 s").arg(seconds, 0, 'f', 1),
                     verdict(seconds < (parallel ? 30 : 60)));
            if (count >= 100000)
                goal(item.name + QStringLiteral(": peak RSS < 128 MB"), rssText,
                     verdict(rssMB < 128));
            // Linear: ten times the rows at most twelve times the time of the smaller count.
            for (const Case& smaller : m_cases) {
                // Pairs a case with one of the same method and a tenth of the files. Of the
                // default counts only 2000 and 20000 match, as 100000 is five times 20000. If 2000
                // files take 2 s, 20000 may take 24 s. Excluding eventLoop keeps manystall out,
                // which also uses method 2 and an address file.
                if (smaller.method != item.method || smaller.addressFile != item.addressFile ||
                    smaller.eventLoop || smaller.files.size() * 10 != item.files.size())
                    continue;
                const double factor = seconds / smaller.ours.medianSeconds();
                goal(item.name + QStringLiteral(": <= 12 x the time of ") + smaller.name,
                     QStringLiteral("%1 x").arg(factor, 0, 'f', 1), verdict(factor <= 12));
            }
        } else if (item.eventLoop) {
            const double worst = item.ours.worstStallMs();
            // A window may stall 100 ms while a long list changes; a transfer alone, 50 ms.
            const double allowedMs = item.view ? 100 : 50;
            // Sorting and re-queueing are judged by the slowest round, not by the median.
            if (item.view) {
                double sortMs = 0;
                double requeueMs = 0;
                for (const Measurement& run : item.ours.runs) {
                    sortMs = qMax(sortMs, run.sortMs);
                    requeueMs = qMax(requeueMs, run.requeueMs);
                }
                goal(item.name + QStringLiteral(": sort of every row < 1 s"),
                     QStringLiteral("%1 ms").arg(sortMs, 0, 'f', 0), verdict(sortMs < 1000));
                goal(item.name + QStringLiteral(": re-queue of every row < 1 s"),
                     QStringLiteral("%1 ms").arg(requeueMs, 0, 'f', 0), verdict(requeueMs < 1000));
            }
            // The verdict rests on the worst gap of all rounds, as a single long freeze is what a
            // user notices. The median is shown only to tell an outlier from a steady problem.
            goal(item.name + QStringLiteral(": longest event loop gap < %1 ms").arg(allowedMs),
                 QStringLiteral("median %1 ms, worst %2 ms")
                     .arg(item.ours.medianStallMs(), 0, 'f', 0)
                     .arg(worst, 0, 'f', 0),
                 verdict(worst < allowedMs));
            // value() returns a copy, which the const reference keeps alive to the end of the
            // block. The first entry is the idle timer, the only peer of the event loop cases.
            const Series& idle = item.theirs.value(0);
            // Carries no verdict. It shows which gaps the machine causes by itself, to judge the
            // line above it: a bad figure for both points to the load rather than to the engine.
            goal(QStringLiteral("    (the idle timer on this machine meanwhile)"),
                 QStringLiteral("median %1 ms, worst %2 ms")
                     .arg(idle.medianStallMs(), 0, 'f', 0)
                     .arg(idle.worstStallMs(), 0, 'f', 0),
                 "");
        }
    }
}

} // namespace

// Exits with 0 if all runs succeeded, 1 if one failed, and 2 if the arguments, the scratch folder
// or the preparation were at fault.
int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const std::optional<Settings> settings = parseArguments(app.arguments());
    if (!settings) {
        std::fprintf(stderr, "%s", kUsage);
        return 2;
    }
    // Declared before the bench, so it is destroyed after it, and its destructor deletes the
    // folder with all files in it. The XXXXXX is replaced by random characters, so benches running
    // side by side do not collide.
    QTemporaryDir scratch(settings->scratchParent + QStringLiteral("/ziyuan-bench-XXXXXX"));
    if (!scratch.isValid()) {
        std::fprintf(stderr, "cannot make a scratch folder under %s\n",
                     qPrintable(settings->scratchParent));
        return 2;
    }
    // An interrupted run ends after the current download, then stops its servers, removes its
    // files and reports what it measured.
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        std::signal(signal, [](int) { g_interrupted = 1; });

    DownloadBench bench(*settings, scratch.path());
    // prepare() may fail after nginx is already up, for instance when tinyproxy does not start, so
    // the servers are stopped on this path as well.
    if (!bench.prepare()) {
        bench.stopServers();
        return 2;
    }
    bench.run();
    bench.stopServers();
    bench.report();
    return bench.allSucceeded() ? 0 : 1;
}
