// Every way a server, a disk or a user can break a transfer, on both transfer roads, through
// "ziyuan-cli download": each case checks the row the command reports, its exit status and
// exactly which files are left in the folder.
#include "support/clirun.h"
#include "support/fakesiteprocess.h"
#include "support/nginxprocess.h"
#include "support/requestlinerecorder.h"
#include "support/testca.h"
#include "support/testenvironment.h"
#include "support/tinyproxyprocess.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <csignal>
#include <unistd.h>

namespace {

// How a case is run beyond its addresses.
enum class Setting {
    Plain,
    FastClock, // time limits (30, 120, 300 s) pass a hundred times faster
    FullDisk,  // the folder is a small tmpfs (needs root)
    ReadOnly,  // the folder cannot be written (not as root: root writes anyway)
    Interrupt, // Ctrl-C once the body has started to arrive
};

// One scenario: what is requested, how the folder looks before, and what must come out. The lines
// are compared by position with the rows printed. The files are the complete content of the
// folder, so an empty list demands an empty folder, and a part file left behind fails the case.
struct Case
{
    QStringList faults; // "<fault>/<file name>?<parameters>" per row
    QString rule = QStringLiteral("重命名");
    QString maxMb;        // empty: the default limit
    QStringList existing; // "name:content" files in the folder before the run
    int exitCode = 0;
    QStringList lines; // name, state, size, percent; "*" matches any field
    // "a.htm" asks only that the file exists, "a.pdf=3000" also checks its size in bytes, and
    // "a.pdf:old" compares the whole content.
    QStringList files; // what the folder holds after: "name", "name=size", "name:content"
    Setting setting = Setting::Plain;
};

// An unreadable file and an empty one both give an empty array, so a comparison proves that a file
// is there only when the expected content is not empty.
QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Splitting keeps empty fields, so "a.pdf\t失败\t\tHTTP 404" has four fields and demands that the
// third is empty. A "*" stands for exactly one field, whatever it holds, and cannot cover a
// missing one.
bool lineMatches(const QString& line, const QString& pattern)
{
    const QStringList got = line.split(QLatin1Char('\t'));
    const QStringList want = pattern.split(QLatin1Char('\t'));
    // Both lists are indexed together below, so their sizes must agree first.
    if (got.size() != want.size())
        return false;
    for (qsizetype i = 0; i < got.size(); ++i) {
        if (want[i] != QLatin1String("*") && want[i] != got[i])
            return false;
    }
    return true;
}

// QDir leaves out names that begin with a dot unless QDir::Hidden is given, so the filter finds
// hidden part files too. The interrupt case polls this to learn that the body has started to
// arrive.
bool hasPartFile(const QString& folder)
{
    return !QDir(folder)
                .entryList({QStringLiteral("*.part")}, QDir::Files | QDir::Hidden)
                .isEmpty();
}

// The part file's size, or -1 when there is none.
qint64 partFileSize(const QString& folder)
{
    // The caller downloads a single row, so the first match is the part in question. The -1 keeps
    // "no part yet" apart from an empty part, and it is below any threshold the caller waits for.
    const QFileInfoList parts =
        QDir(folder).entryInfoList({QStringLiteral("*.part")}, QDir::Files | QDir::Hidden);
    return parts.isEmpty() ? -1 : parts.first().size();
}

// The bytes the fault server's resumable file holds (its own formula).
QByteArray resumableBytes(qint64 count)
{
    QByteArray bytes(count, '\0');
    // Bits 13 to 20 of the product make each byte: i = 1 gives 2654435761 >> 13 = 324027, and its
    // low eight bits are 187. The pattern first repeats after 2^21 bytes, which is the size used
    // by the resume test, so data joined at a wrong offset does not match by repetition.
    for (qint64 i = 0; i < count; ++i)
        bytes[i] = char((quint64(i) * 2654435761u >> 13) & 0xff);
    return bytes;
}

// Anything Qt or the program warns about on standard error (a warning at exit included).
bool hasWarning(const QString& err)
{
    // The class names count only at the start of a line, where Qt puts them, and as prefixes, so
    // QNetworkReply is caught by QNetwork. The words warning and critical count anywhere. The
    // explicit \n is needed because ^ matches only the start of the whole text without the
    // multiline option.
    static const QRegularExpression warning(
        QStringLiteral("(^|\\n)(QObject|QSocketNotifier|QThread|QTimer|QMutex|QSsl|QNetwork|QFile)"
                       "|[Ww]arning|[Cc]ritical"));
    return err.contains(warning);
}

} // namespace

// QTest keeps the column values by meta type, so addColumn and QFETCH need Case registered. The
// macro specialises a global template and therefore stands outside the unnamed namespace.
Q_DECLARE_METATYPE(Case)

class TestTransferFaults : public QObject
{
    Q_OBJECT

    TestCa m_ca;
    // Members are destroyed in reverse order, so both servers go before the folder that holds
    // their logs and before the authority whose certificate and key files the TLS server was
    // given.
    QTemporaryDir m_logs;
    // Both servers are started once and serve every test here, so their logs keep growing from
    // case to case. A test that searches a log must use an address that no other case asks for.
    FakeSiteProcess m_server;
    FakeSiteProcess m_tlsServer;

    QString logPath(const QString& scheme) const
    {
        return m_logs.filePath(scheme + QStringLiteral(".log"));
    }
    // The result has no path of its own: callers append "/f/...", and the resume test cuts this
    // same prefix off again to get the request target.
    QString base(const QString& scheme) const
    {
        return scheme == QLatin1String("https")
                   ? QStringLiteral("https://127.0.0.1:") + QString::number(m_tlsServer.port())
                   : m_server.url(QString());
    }
    QByteArray serverLog(const QString& scheme) const { return contentOf(logPath(scheme)); }
    // The test authority is trusted the usual way.
    QProcessEnvironment environment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("SSL_CERT_FILE"), m_ca.caFile());
        // Proxy settings of the machine would send the loopback requests elsewhere, so both
        // spellings are removed. The proxy tests put their own variables in afterwards.
        for (const char* name :
             {"http_proxy", "https_proxy", "all_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY"})
            environment.remove(QLatin1String(name));
        return environment;
    }

    // One row per road and scheme; the expectations may differ between the roads.
    static void add(const char* scenario, const Case& method1, const Case& method2)
    {
        // Each scenario becomes four rows, for example "404, method 1, http". The values must be
        // streamed in the order of the columns in download_data: method, scheme, expected.
        for (const char* scheme : {"http", "https"}) {
            QTest::newRow(qPrintable(QStringLiteral("%1, method 1, %2")
                                         .arg(QLatin1String(scenario), QLatin1String(scheme))))
                << QStringLiteral("1") << QString::fromLatin1(scheme) << method1;
            QTest::newRow(qPrintable(QStringLiteral("%1, method 2, %2")
                                         .arg(QLatin1String(scenario), QLatin1String(scheme))))
                << QStringLiteral("2") << QString::fromLatin1(scheme) << method2;
        }
    }
    static void add(const char* scenario, const Case& both) { add(scenario, both, both); }

    // The files list stays empty on purpose: after a failed transfer the folder must hold nothing.
    // A scenario that starts with files in the folder has to add them to the files it expects.
    static Case failing(const QString& fault, const QString& line)
    {
        Case c;
        c.faults = {fault};
        c.exitCode = 1;
        c.lines = {line};
        return c;
    }

private slots:
    void initTestCase()
    {
        // The authority comes first because the TLS server below is started with its certificate
        // and key files, and environment() hands its CA file to each run.
        QVERIFY(m_ca.create());
        const QString program = QStringLiteral(ZIYUAN_BINARY_DIR "/tests/faultserver/faultserver");
        // Port 0 lets the system pick a free port, so parallel test runs do not collide. The port
        // chosen is read back from the server objects when an address is built.
        const QStringList common{QStringLiteral("--port"),     QStringLiteral("0"),
                                 QStringLiteral("--lifetime"), QStringLiteral("880"),
                                 QStringLiteral("--hold"),     QStringLiteral("20")};
        QVERIFY(m_server.start(program,
                               common + QStringList{QStringLiteral("--log"), logPath("http")}));
        QVERIFY(m_tlsServer.start(
            program, common + QStringList{QStringLiteral("--log"), logPath("https"),
                                          QStringLiteral("--tls-cert"), m_ca.certificateFile(),
                                          QStringLiteral("--tls-key"), m_ca.keyFile()}));
    }

    void download_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("scheme");
        QTest::addColumn<Case>("expected");

        // The plain success that many later scenarios copy before they change single fields. A
        // change here moves the expectations of the redirect, chunked, overwrite, rename and other
        // copies with it.
        Case whole;
        whole.faults = {QStringLiteral("ok/a.pdf")};
        whole.lines = {QStringLiteral("a.pdf\t已完成\t3000\t100%")};
        whole.files = {QStringLiteral("a.pdf=3000")};
        add("whole body with its length", whole);

        // The third field reads 下载失败 when a transfer broke after the answer had begun, while a
        // failure without a usable answer, such as 404, leaves it empty. Method 1 must name the
        // reset; the reason given by method 2 is left open.
        add("reset with a length",
            failing(QStringLiteral("reset/a.pdf?len=1"),
                    QStringLiteral("a.pdf\t失败\t下载失败\t连接被重置")),
            failing(QStringLiteral("reset/a.pdf?len=1"),
                    QStringLiteral("a.pdf\t失败\t下载失败\t*")));
        // Without a length, HTTP takes the closing of the connection as the end of the body. A
        // reset must still count as a failure and not as such an end, and here both methods have
        // to name it.
        add("reset without a length", failing(QStringLiteral("reset/a.pdf"),
                                              QStringLiteral("a.pdf\t失败\t下载失败\t连接被重置")));
        // Only the announced length shows that bytes are missing, because the connection itself is
        // closed in good order.
        add("Content-Length longer than the body",
            failing(QStringLiteral("short/a.pdf"),
                    QStringLiteral("a.pdf\t失败\t下载失败\t连接提前断开，数据不完整")),
            failing(QStringLiteral("short/a.pdf"), QStringLiteral("a.pdf\t失败\t下载失败\t*")));

        // The row and the file on disk must both stop at 1000 bytes, so the surplus is neither
        // counted nor written.
        Case excess;
        excess.faults = {QStringLiteral("excess/a.pdf")};
        excess.lines = {QStringLiteral("a.pdf\t已完成\t1000\t100%")};
        excess.files = {QStringLiteral("a.pdf=1000")};
        add("Content-Length shorter than what is sent: the message ends at it", excess);

        Case drip;
        drip.faults = {QStringLiteral("drip/a.txt?count=40&ms=20")};
        drip.lines = {QStringLiteral("a.txt\t已完成\t40\t100%")};
        drip.files = {QStringLiteral("a.txt=40")};
        add("drip", drip);

        // The faster clock lets the program's own time limit end the wait. The methods word it
        // differently: method 1 says that the server did not answer, method 2 only that time ran
        // out.
        Case stallHead1 = failing(QStringLiteral("stallhead/a.pdf"),
                                  QStringLiteral("a.pdf\t失败\t\t服务器没有回答"));
        stallHead1.setting = Setting::FastClock;
        Case stallHead2 = stallHead1;
        stallHead2.lines = {QStringLiteral("a.pdf\t失败\t\t超时")};
        add("stall before the headers", stallHead1, stallHead2);
        Case stallBody1 = failing(QStringLiteral("stallbody/a.pdf"),
                                  QStringLiteral("a.pdf\t失败\t下载失败\t超时"));
        stallBody1.setting = Setting::FastClock;
        // Method 2 shows a byte count, 4096, where method 1 shows 下载失败. The files list is empty
        // for both, so these bytes must not stay on the disk.
        Case stallBody2 =
            failing(QStringLiteral("stallbody/a.pdf"), QStringLiteral("a.pdf\t失败\t4096\t*"));
        stallBody2.setting = Setting::FastClock;
        add("stall in the body", stallBody1, stallBody2);

        add("no status line nor headers",
            failing(QStringLiteral("noheaders/a.pdf"),
                    QStringLiteral("a.pdf\t失败\t\t服务器的回答无法识别")));
        add("garbage",
            failing(QStringLiteral("garbage/a.pdf"), QStringLiteral("a.pdf\t失败\t\t*")));

        // The expected size stays 3000, so a body sent along with one of the redirects must not
        // end up in the file or in the count.
        Case redirects = whole;
        redirects.faults = {QStringLiteral("redirect/a.pdf?n=3")};
        add("redirect chain whose answers carry bodies", redirects);
        add("redirect loop",
            failing(QStringLiteral("loop/a.pdf"), QStringLiteral("a.pdf\t失败\t\t跳转太多")));

        add("404", failing(QStringLiteral("status/a.pdf?code=404"),
                           QStringLiteral("a.pdf\t失败\t\tHTTP 404")));
        add("500", failing(QStringLiteral("status/a.pdf?code=500"),
                           QStringLiteral("a.pdf\t失败\t\tHTTP 500")));

        Case chunked = whole;
        chunked.faults = {QStringLiteral("chunked/a.pdf")};
        add("chunked", chunked);
        // A chunked body is whole only after its final zero-size chunk, so a connection that ends
        // inside a chunk is a failure even though some data has arrived.
        add("chunked, broken off inside a chunk",
            failing(QStringLiteral("chunkedbad/a.pdf"),
                    QStringLiteral("a.pdf\t失败\t下载失败\t*")));

        Case gzip;
        gzip.faults = {QStringLiteral("gzip/a.txt")};
        gzip.lines = {QStringLiteral("a.txt\t已完成\t20000\t100%")};
        gzip.files = {QStringLiteral("a.txt=20000")};
        add("gzip", gzip);
        add("gzip claimed on bytes that are not gzip",
            failing(QStringLiteral("gzipbad/a.txt"),
                    QStringLiteral("a.txt\t失败\t下载失败\t内容编码无法解码")));

        // The address asks for r.doc, but the row and the file are called r.pdf: the extension is
        // corrected once the content is known.
        Case liar;
        liar.faults = {QStringLiteral("liar/r.doc")};
        liar.lines = {QStringLiteral("r.pdf\t已完成\t3000\t100%")};
        liar.files = {QStringLiteral("r.pdf=3000")};
        add("lying Content-Type: the type comes from the bytes", liar);

        // The skip rule has to look at the corrected name. Nothing is called r.doc, so a check
        // made only before the transfer would find no clash and r.pdf would be at risk. The size 4
        // is the length of "mine", the file already there.
        Case liarSkip;
        liarSkip.faults = {QStringLiteral("liar/r.doc")};
        liarSkip.rule = QStringLiteral("跳过");
        liarSkip.existing = {QStringLiteral("r.pdf:mine")};
        liarSkip.lines = {QStringLiteral("r.pdf\t已完成\t4\t已存在，跳过")};
        liarSkip.files = {QStringLiteral("r.pdf:mine")};
        add("skip rule after the type correction keeps the file there", liarSkip);
        // Here the answer itself names the PDF type. The result must be the same as when the type
        // is found from the bytes.
        Case pdfSkip = liarSkip;
        pdfSkip.faults = {QStringLiteral("liar/r.doc?ct=application/pdf")};
        add("skip rule for the type the answer names keeps the file there", pdfSkip);

        // The header carries a file name with two parent steps in front. Method 1 takes no more
        // from it than the extension, so a.bin becomes a.sh; method 2 keeps a.bin. Neither may use
        // the path, and download() also checks the directory around the folder.
        Case disposition;
        disposition.faults = {QStringLiteral(
            "disposition/a.bin?cd=attachment%3B%20filename%3D%22..%2F..%2Fevil.sh%22")};
        disposition.lines = {QStringLiteral("a.sh\t已完成\t100\t100%")};
        disposition.files = {QStringLiteral("a.sh=100")};
        Case disposition2 = disposition;
        disposition2.lines = {QStringLiteral("a.bin\t已完成\t100\t100%")};
        disposition2.files = {QStringLiteral("a.bin=100")};
        add("hostile Content-Disposition name", disposition, disposition2);

        // The address promises a.doc, but the answer is a web page, so the extension becomes htm.
        // The size of that page is not fixed here: the row has "*" and the file is checked by name
        // only.
        Case login;
        login.faults = {QStringLiteral("login/a.doc")};
        login.lines = {QStringLiteral("a.htm\t已完成\t*\t100%")};
        login.files = {QStringLiteral("a.htm")};
        add("login page instead of the file: saved as a web page", login);

        // The skipped row still counts as completed, and its size 3 is that of the file kept,
        // "old".
        Case skip;
        skip.faults = {QStringLiteral("ok/a.pdf")};
        skip.rule = QStringLiteral("跳过");
        skip.existing = {QStringLiteral("a.pdf:old")};
        skip.lines = {QStringLiteral("a.pdf\t已完成\t3\t已存在，跳过")};
        skip.files = {QStringLiteral("a.pdf:old")};
        add("existing file, skip rule", skip);

        // The overwrite rule may replace a file only with a whole transfer. When the body breaks
        // off, the old content must still be there, so the target cannot be truncated at the
        // start.
        Case overwriteFails = failing(QStringLiteral("reset/a.pdf?len=1"),
                                      QStringLiteral("a.pdf\t失败\t下载失败\t*"));
        overwriteFails.rule = QStringLiteral("覆盖");
        overwriteFails.existing = {QStringLiteral("a.pdf:old")};
        overwriteFails.files = {QStringLiteral("a.pdf:old")};
        add("existing file, overwrite rule, transfer fails", overwriteFails);

        Case overwrite = whole;
        overwrite.rule = QStringLiteral("覆盖");
        overwrite.existing = {QStringLiteral("a.pdf:old")};
        add("existing file, overwrite rule", overwrite);

        // The default rule, 重命名, applies. The old a.pdf stays as it is and the new file gets the
        // first free number, a[001].pdf.
        Case rename = whole;
        rename.existing = {QStringLiteral("a.pdf:old")};
        rename.lines = {QStringLiteral("a[001].pdf\t已完成\t3000\t100%")};
        rename.files = {QStringLiteral("a.pdf:old"), QStringLiteral("a[001].pdf=3000")};
        add("existing file, rename rule", rename);

        // Overwriting is meant for files from before the run. Both rows want a.pdf, and the second
        // is numbered instead of destroying the result of the first. The v parameter only makes
        // the two addresses differ.
        Case twoRowsOverwrite;
        twoRowsOverwrite.faults = {QStringLiteral("ok/a.pdf?v=1"), QStringLiteral("ok/a.pdf?v=2")};
        twoRowsOverwrite.rule = QStringLiteral("覆盖");
        twoRowsOverwrite.lines = {QStringLiteral("a.pdf\t已完成\t3000\t100%"),
                                  QStringLiteral("a[001].pdf\t已完成\t3000\t100%")};
        twoRowsOverwrite.files = {QStringLiteral("a.pdf=3000"), QStringLiteral("a[001].pdf=3000")};
        add("two rows of one name, overwrite rule", twoRowsOverwrite);

        // The second row reports 3000, the size of the file the first row saved, so its skip has
        // to be settled against a finished file. The run uses two threads, and the rows must still
        // come out in the order of the addresses.
        Case twoRowsSkip;
        twoRowsSkip.faults = {QStringLiteral("ok/a.pdf?v=1"), QStringLiteral("ok/a.pdf?v=2")};
        twoRowsSkip.rule = QStringLiteral("跳过");
        twoRowsSkip.lines = {QStringLiteral("a.pdf\t已完成\t3000\t100%"),
                             QStringLiteral("a.pdf\t已完成\t3000\t已存在，跳过")};
        twoRowsSkip.files = {QStringLiteral("a.pdf=3000")};
        add("two rows of one name, skip rule", twoRowsSkip);

        // The answer gives no length, so the limit of 1 MB can only be noticed while the body
        // arrives. Such a row counts as completed and the run ends with 0, yet nothing is kept.
        // Method 1 shows the size as 未知, method 2 leaves it empty.
        Case tooLarge1;
        tooLarge1.faults = {QStringLiteral("big/a.bin?mb=3")};
        tooLarge1.maxMb = QStringLiteral("1");
        tooLarge1.lines = {QStringLiteral("a.bin\t已完成\t未知\t大文件，跳过")};
        Case tooLarge2 = tooLarge1;
        tooLarge2.lines = {QStringLiteral("a.bin\t已完成\t\t大文件，跳过")};
        add("size limit passed without a length", tooLarge1, tooLarge2);

        // The body of 1000000 bytes cannot fit on the tmpfs of 128k, that is 131072 bytes, which
        // download() mounts. The file that was there before must survive, and the unfinished part
        // must be gone.
        Case fullDisk = failing(QStringLiteral("ok/a.pdf?size=1000000"),
                                QStringLiteral("a.pdf\t失败\t下载失败\t*"));
        fullDisk.existing = {QStringLiteral("keep.txt:keep")};
        fullDisk.files = {QStringLiteral("keep.txt:keep")};
        fullDisk.setting = Setting::FullDisk;
        add("full disk", fullDisk);

        // The methods meet the write error at different points: method 1 reports it as a broken
        // transfer with 下载失败, method 2 leaves the size field empty.
        Case readOnly1 = failing(QStringLiteral("ok/a.pdf"),
                                 QStringLiteral("a.pdf\t失败\t下载失败\t无法写入文件"));
        readOnly1.existing = {QStringLiteral("keep.txt:keep")};
        readOnly1.files = {QStringLiteral("keep.txt:keep")};
        readOnly1.setting = Setting::ReadOnly;
        Case readOnly2 = readOnly1;
        readOnly2.lines = {QStringLiteral("a.pdf\t失败\t\t无法写入文件")};
        add("read-only folder", readOnly1, readOnly2);

        // The body stalls, so the transfer is still open when the signal comes. The clock runs at
        // normal speed here, which keeps the program's time limits from ending it first. By shell
        // custom the status is 128 plus the signal number, 130 for SIGINT. The old file must be
        // untouched although the rule is overwrite.
        Case interrupt1;
        interrupt1.faults = {QStringLiteral("stallbody/a.pdf")};
        interrupt1.rule = QStringLiteral("覆盖");
        interrupt1.existing = {QStringLiteral("a.pdf:old")};
        interrupt1.exitCode = 128 + SIGINT;
        interrupt1.lines = {QStringLiteral("a.pdf\t失败\t下载取消\t*")};
        interrupt1.files = {QStringLiteral("a.pdf:old")};
        interrupt1.setting = Setting::Interrupt;
        Case interrupt2 = interrupt1;
        interrupt2.lines = {QStringLiteral("a.pdf\t失败\t*\t*")};
        add("Ctrl-C during the body", interrupt1, interrupt2);

        // What real servers do that the program once got wrong.
        Case noReason = whole;
        noReason.faults = {QStringLiteral("noreason/a.pdf")};
        add("2xx without a reason phrase, no length: fetched once", noReason);
        // The body of 3000000 bytes passes the limit of 1 MB, again without a length to announce
        // it, so the outcome is that of the size limit scenario above.
        Case noReasonBig1;
        noReasonBig1.faults = {QStringLiteral("noreason/a.pdf?size=3000000")};
        noReasonBig1.maxMb = QStringLiteral("1");
        noReasonBig1.lines = {QStringLiteral("a.pdf\t已完成\t未知\t大文件，跳过")};
        Case noReasonBig2 = noReasonBig1;
        noReasonBig2.lines = {QStringLiteral("a.pdf\t已完成\t\t大文件，跳过")};
        add("2xx without a reason phrase over the size limit", noReasonBig1, noReasonBig2);

        const QString asGiven = QStringLiteral("target/a.txt?q=100%&e=%2B%u8BED&s=a b&c=中");
        Case target;
        target.faults = {asGiven};
        target.lines = {QStringLiteral("a.txt\t已完成\t*\t100%")};
        // The content of the saved file is the request target the server received. The lone %
        // after 100, the %2B and the malformed %u8BED arrive unchanged; the space becomes %20 and
        // 中 becomes its three UTF-8 bytes, %E4%B8%AD.
        target.files = {
            QStringLiteral("a.txt:/f/target/a.txt?q=100%&e=%2B%u8BED&s=a%20b&c=%E4%B8%AD")};
        add("address sent as given: only spaces and non-ASCII encoded", target);

        Case gbk = whole;
        gbk.faults = {QStringLiteral("gbkredirect/a.pdf")};
        add("Location with raw GBK bytes is followed", gbk);

        Case archive;
        archive.faults = {QStringLiteral("xgzip/a.tar.gz")};
        // Not named after its Content-Type ("application/x-tar"): the bytes are gzip.
        archive.lines = {QStringLiteral("a.tar.gz\t已完成\t73\t100%")};
        archive.files = {QStringLiteral("a.tar.gz=73")};
        add(".tar.gz sent with Content-Encoding x-gzip is kept as the archive", archive);

        // Repeated bytes can be packed into far less than 1 MB, so a limit that counted only the
        // bytes on the wire might never trigger. It has to count what comes out of the decoder.
        Case bomb1;
        bomb1.faults = {QStringLiteral("gzipbomb/a.bin?mb=64")};
        bomb1.maxMb = QStringLiteral("1");
        bomb1.lines = {QStringLiteral("a.bin\t已完成\t未知\t大文件，跳过")};
        Case bomb2 = bomb1;
        bomb2.lines = {QStringLiteral("a.bin\t已完成\t\t大文件，跳过")};
        add("gzip, gzip bomb stops at the size limit", bomb1, bomb2);

        // The first answer is followed by extra bytes. If the connection were used again with them
        // still unread, they would be taken for the answer to b.pdf. The different sizes, 3000 and
        // 2000, would show a mix-up.
        Case trailing;
        trailing.faults = {QStringLiteral("trailing/a.pdf"), QStringLiteral("ok/b.pdf?size=2000")};
        trailing.lines = {QStringLiteral("a.pdf\t已完成\t3000\t100%"),
                          QStringLiteral("b.pdf\t已完成\t2000\t100%")};
        trailing.files = {QStringLiteral("a.pdf=3000"), QStringLiteral("b.pdf=2000")};
        add("bytes past a whole answer never become the next answer", trailing);

        add("302 without a Location", failing(QStringLiteral("nolocation/a.pdf"),
                                              QStringLiteral("a.pdf\t失败\t\t无法跟随的跳转")));
        // Status codes start at 100, so 099 must not be taken for an answer with a usable body.
        // The wording of the reason is left open.
        add("status 099",
            failing(QStringLiteral("status099/a.pdf"), QStringLiteral("a.pdf\t失败\t\t*")));
        // The request had no Range, so saving this answer would pass off a fragment as the whole
        // file.
        add("206 that was not asked for",
            failing(QStringLiteral("unasked206/a.pdf"),
                    QStringLiteral("a.pdf\t失败\t\t服务器只送来文件的一部分")));
        // HTTP lets the chunked coding override Content-Length. The file must therefore have all
        // 3000 bytes and not stop after 5.
        Case lenChunked = whole;
        lenChunked.faults = {QStringLiteral("lenchunked/a.pdf")};
        add("Content-Length 5 with chunked: the chunks count", lenChunked);
        // Chunk sizes are hexadecimal, and 16 digits already fill 64 bits. A size of 17 digits can
        // overflow such a counter and must end as a failure, not as a wrapped small number.
        add("chunk size of 17 digits",
            failing(QStringLiteral("hugechunk/a.pdf"), QStringLiteral("a.pdf\t失败\t*\t*")));
    }

    // Runs one scenario from start to end: prepare the folder, start the command, then compare
    // status, warnings, rows and finally the folder. The order of preparation matters, since files
    // can be placed only after the mount and before the write permission is taken away.
    void download()
    {
        QFETCH(QString, method);
        QFETCH(QString, scheme);
        QFETCH(Case, expected);
        // The two folder settings exclude each other: mounting needs root, while a read-only
        // folder stops only other users. One run of the test therefore skips one of them.
        const bool root = ::geteuid() == 0;
        if (expected.setting == Setting::FullDisk && !root)
            QSKIP("a small tmpfs can only be mounted as root");
        if (expected.setting == Setting::ReadOnly && root)
            QSKIP("root writes into read-only folders");

        QTemporaryDir dir;
        // The download folder is one level below the temporary one, so that the check at the end
        // can see whether anything was written beside it.
        const QString folder = dir.filePath(QStringLiteral("out"));
        QVERIFY(QDir().mkpath(folder));
        bool mounted = false;
        if (expected.setting == Setting::FullDisk) {
            // QProcess::execute gives a negative number when mount cannot be started or crashes,
            // so anything but 0 leads to a skip, as in a container without the right to mount.
            mounted = QProcess::execute(QStringLiteral("mount"),
                                        {QStringLiteral("-t"), QStringLiteral("tmpfs"),
                                         QStringLiteral("-o"), QStringLiteral("size=128k"),
                                         QStringLiteral("tmpfs"), folder}) == 0;
            if (!mounted)
                QSKIP("cannot mount a tmpfs here");
        }
        // QCOMPARE and QVERIFY return from the function when they fail, so the clean-up is tied to
        // the scope. This guard is declared after the temporary directory and so runs before its
        // removal, which could not delete a folder that is still a mount point.
        const auto unmount = qScopeGuard([&] {
            if (mounted)
                QProcess::execute(QStringLiteral("umount"), {folder});
        });
        // The text splits at the first colon: "a.pdf:old" gives the name a.pdf and the content
        // old. The QFile of each round closes and flushes at the end of that round, before the
        // command starts.
        for (const QString& file : std::as_const(expected.existing)) {
            QFile existing(QDir(folder).filePath(file.section(QLatin1Char(':'), 0, 0)));
            QVERIFY(existing.open(QIODevice::WriteOnly));
            existing.write(file.section(QLatin1Char(':'), 1).toUtf8());
        }
        // The execute bit stays, because without it the folder could not even be entered and the
        // case would test a different failure.
        if (expected.setting == Setting::ReadOnly)
            QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
        // Write permission has to come back, or the temporary directory could not remove the files
        // inside. Being declared last, this guard runs first, before the unmount and the removal.
        const auto writable = qScopeGuard([&] {
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        });

        QStringList arguments{QStringLiteral("download"),
                              QStringLiteral("--method"),
                              method,
                              QStringLiteral("--threads"),
                              QStringLiteral("2"),
                              QStringLiteral("--folder"),
                              folder,
                              QStringLiteral("--rule"),
                              expected.rule};
        if (!expected.maxMb.isEmpty())
            arguments << QStringLiteral("--max-mb") << expected.maxMb;
        // "ok/a.pdf" becomes the server's base address followed by "/f/ok/a.pdf". With several
        // faults the addresses keep their order, and the rows are compared in that same order.
        for (const QString& fault : std::as_const(expected.faults))
            arguments << base(scheme) + QStringLiteral("/f/") + fault;
        QProcessEnvironment environment = this->environment();
        // At rate 100 a limit of 30 s passes in 0.3 s and one of 300 s in 3 s.
        if (expected.setting == Setting::FastClock)
            environment.insert(QStringLiteral("ZIYUAN_CLOCK_RATE"), QStringLiteral("100"));

        // The interrupt is sent only once a part file exists, so it reaches a transfer whose body
        // is under way and not a program that is still starting.
        const CliRun run =
            expected.setting == Setting::Interrupt
                ? runCliInterrupted(
                      arguments, 60000, [&] { return hasPartFile(folder); }, environment)
                : runCli(arguments, 60000, environment);

        QCOMPARE(run.exitCode, expected.exitCode);
        QVERIFY2(!hasWarning(run.err), qPrintable(run.err));
        const QStringList lines = run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // The counts are compared first, because the loop uses the same index for both lists.
        QCOMPARE(lines.size(), expected.lines.size());
        for (qsizetype i = 0; i < lines.size(); ++i)
            QVERIFY2(lineMatches(lines[i], expected.lines[i]),
                     qPrintable(lines[i] + QStringLiteral(" is not ") + expected.lines[i]));

        // Exactly the expected files: no partial body, no placeholder, no part file.
        QStringList names;
        // The order of the two cuts does not matter for the result:
        // "a.txt:/f/target/a.txt?q=100%..." loses everything from the first "=" and then
        // everything from the colon, which leaves a.txt.
        for (const QString& file : std::as_const(expected.files))
            names << file.section(QLatin1Char('='), 0, 0).section(QLatin1Char(':'), 0, 0);
        // The folder is listed by name, so the expected names are sorted to match.
        names.sort();
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                            QDir::NoDotAndDotDot,
                                        QDir::Name),
                 names);
        for (const QString& file : std::as_const(expected.files)) {
            // The colon is tested before the equals sign, because content may contain "=" itself,
            // as the request target in the address scenario does.
            if (file.contains(QLatin1Char(':'))) {
                QCOMPARE(contentOf(QDir(folder).filePath(file.section(QLatin1Char(':'), 0, 0))),
                         file.section(QLatin1Char(':'), 1).toUtf8());
            } else if (file.contains(QLatin1Char('='))) {
                QCOMPARE(
                    QFileInfo(QDir(folder).filePath(file.section(QLatin1Char('='), 0, 0))).size(),
                    file.section(QLatin1Char('='), 1).toLongLong());
            }
        }
        // Nothing reached the folder around it.
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("out")});
    }

    void untrustedCertificate_failsWithTheReason_data()
    {
        QTest::addColumn<QString>("method");
        QTest::newRow("method 1") << "1";
        QTest::newRow("method 2") << "2";
    }

    void untrustedCertificate_failsWithTheReason()
    {
        QFETCH(QString, method);
        QTemporaryDir dir;
        QProcessEnvironment environment = this->environment();
        // Without this variable the program no longer knows the test authority, so the same server
        // that serves the other cases now fails verification.
        environment.remove(QStringLiteral("SSL_CERT_FILE"));
        const CliRun run = runCli({QStringLiteral("download"), QStringLiteral("--method"), method,
                                   QStringLiteral("--folder"), dir.path(),
                                   base(QStringLiteral("https")) + QStringLiteral("/f/ok/a.pdf")},
                                  60000, environment);
        QCOMPARE(run.exitCode, 1);
        // The reason has to name the host as well. The size field is empty because the connection
        // ends before any answer.
        QVERIFY2(lineMatches(run.out.trimmed(),
                             QStringLiteral("a.pdf\t失败\t\t证书不受信任：127.0.0.1")),
                 qPrintable(run.out));
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList());
    }

    void proxies_loginAndEnvironment_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("scheme");
        QTest::addColumn<QString>("proxyOption");   // --proxy value, "%1" for the port
        QTest::addColumn<QStringList>("variables"); // NAME=value, "%1" for the port
        QTest::addColumn<QString>("file");          // what is asked for under /f/
        QTest::addColumn<QString>("failure");       // the row's reason; empty: it completes
        QTest::addColumn<bool>("throughProxy");
        const QString login = QStringLiteral("tester:s3cret@127.0.0.1:%1");
        const QString whole = QStringLiteral("ok/a.pdf");
        const QString needsLogin = QStringLiteral("代理需要登录");
        for (const char* scheme : {"http", "https"}) {
            const QString s = QString::fromLatin1(scheme);
            // The rows with --proxy all use method 1; the environment variables are tried with
            // both methods. An empty failure text means that the file must arrive.
            QTest::addRow("--proxy with its login, %s", scheme)
                << "1" << s << login << QStringList() << whole << QString() << true;
            QTest::addRow("--proxy without the login it needs, %s", scheme)
                << "1" << s << QStringLiteral("127.0.0.1:%1") << QStringList() << whole
                << needsLogin << true;
            // tinyproxy turns a wrong login down with 401, not 407.
            QTest::addRow("--proxy with a wrong login, %s", scheme)
                << "1" << s << QStringLiteral("tester:wrong@127.0.0.1:%1") << QStringList() << whole
                << needsLogin << true;
            // The site's own 401, carried by the proxy, stays the site's.
            QTest::addRow("the site answers 401 through the proxy, %s", scheme)
                << "1" << s << login << QStringList() << QStringLiteral("status/a.pdf?code=401")
                << QStringLiteral("HTTP 401") << true;
            for (const char* method : {"1", "2"}) {
                QTest::addRow("%s_proxy from the environment, method %s", scheme, method)
                    << QString::fromLatin1(method) << s << QString()
                    << QStringList{s + QStringLiteral("_proxy=http://") + login} << whole
                    << QString() << true;
                // The proxy variable is set here as well. Only the no_proxy entry keeps the
                // request away from the proxy, and its log must show no trace of the address.
                QTest::addRow("no_proxy names the host, method %s, %s", method, scheme)
                    << QString::fromLatin1(method) << s << QString()
                    << QStringList{s + QStringLiteral("_proxy=http://") + login,
                                   QStringLiteral("no_proxy=127.0.0.1")}
                    << whole << QString() << false;
            }
        }
    }

    void proxies_loginAndEnvironment()
    {
        QFETCH(QString, method);
        QFETCH(QString, scheme);
        QFETCH(QString, proxyOption);
        QFETCH(QStringList, variables);
        QFETCH(QString, file);
        QFETCH(QString, failure);
        QFETCH(bool, throughProxy);
        if (!TinyproxyProcess::isInstalled())
            QSKIP("tinyproxy is not installed");
        TinyproxyProcess proxy;
        // The port is known only after the start, which is why the tables hold "%1" and the values
        // are completed below.
        QVERIFY(proxy.start("tester s3cret"));
        const QString port = QString::number(proxy.port());
        QProcessEnvironment environment = this->environment();
        // replace leaves a value without "%1" as it is, such as the one for no_proxy, while
        // QString::arg would print a warning about the missing place marker.
        for (const QString& variable : std::as_const(variables))
            environment.insert(
                variable.section(QLatin1Char('='), 0, 0),
                QString(variable.section(QLatin1Char('='), 1)).replace(QLatin1String("%1"), port));
        QTemporaryDir dir;
        QStringList arguments{QStringLiteral("download"), QStringLiteral("--method"), method,
                              QStringLiteral("--folder"), dir.path()};
        if (!proxyOption.isEmpty())
            arguments << QStringLiteral("--proxy") << proxyOption.arg(port);
        arguments << base(scheme) + QStringLiteral("/f/") + file;
        const CliRun run = runCli(arguments, 60000, environment);
        QCOMPARE(run.exitCode, failure.isEmpty() ? 0 : 1);
        QVERIFY2(!hasWarning(run.err), qPrintable(run.err));
        if (failure.isEmpty())
            QCOMPARE(QFileInfo(dir.filePath(QStringLiteral("a.pdf"))).size(), 3000);
        else
            QVERIFY2(lineMatches(run.out.trimmed(), QStringLiteral("a.pdf\t失败\t\t") + failure),
                     qPrintable(run.out));
        // The login is never written where others read it.
        QVERIFY(!run.out.contains(QLatin1String("s3cret")));
        QVERIFY(!run.err.contains(QLatin1String("s3cret")));
        // For https the proxy sees only a CONNECT with host and port, since the path travels
        // inside the tunnel. For http it sees the path itself.
        const QByteArray asked = scheme == QLatin1String("https")
                                     ? "CONNECT 127.0.0.1:" + QByteArray::number(m_tlsServer.port())
                                     : "/f/" + file.toUtf8();
        // Checked in both directions: a request that is turned down for its login must also have
        // reached the proxy, and one that is exempt must not have.
        QCOMPARE(proxy.log().contains(asked), throughProxy);
    }

    void http2_whereTheServerOffersIt_data()
    {
        QTest::addColumn<QString>("method");
        QTest::newRow("method 1") << "1";
        QTest::newRow("method 2") << "2";
    }

    // A real server that offers HTTP/2 over TLS is spoken to in HTTP/2, and the file that
    // arrives is the one it holds.
    void http2_whereTheServerOffersIt()
    {
        QFETCH(QString, method);
        if (!NginxProcess::isInstalled())
            QSKIP("nginx is not installed (scripts/setup.sh installs it)");
        if (!NginxProcess::hasHttp2())
            QSKIP("this nginx was built without its HTTP/2 module");
        QTemporaryDir served;
        const QByteArray body = resumableBytes(300 * 1024);
        QFile file(served.filePath(QStringLiteral("h2.bin")));
        // The write has to return the full 307200 bytes, since a short file on the server would
        // make the comparison below fail for the wrong reason.
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(body) == body.size());
        // Closing flushes the content before the server starts to read it.
        file.close();
        NginxProcess nginx;
        QVERIFY(nginx.start(served.path(), {m_ca.certificateFile(), m_ca.keyFile(), true}));

        QTemporaryDir dir;
        const CliRun run =
            runCli({QStringLiteral("download"), QStringLiteral("--method"), method,
                    QStringLiteral("--folder"), dir.path(), nginx.url(QStringLiteral("/h2.bin"))},
                   60000, environment());
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(!hasWarning(run.err), qPrintable(run.err));
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("h2.bin")});
        QCOMPARE(contentOf(dir.filePath(QStringLiteral("h2.bin"))), body);
        const QList<NginxProcess::Request> requests = nginx.requestsSince(0);
        // A single request shows that the file was not first asked for in another protocol version
        // and then fetched again.
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.first().path, QByteArray("/h2.bin"));
        QCOMPARE(requests.first().status, 200);
        // The protocol comes from the server's own record of the request, so it shows what was
        // really spoken and not what the client claims.
        QCOMPARE(requests.first().protocol, QByteArray("HTTP/2.0"));
    }

    void proxy_connectToAnIpv6Literal_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<bool>("fromEnvironment"); // https_proxy instead of --proxy
        QTest::newRow("--proxy, method 1") << "1" << false;
        QTest::newRow("https_proxy, method 1") << "1" << true;
        QTest::newRow("https_proxy, method 2") << "2" << true;
    }

    // The tunnel to an IPv6 address names its host in brackets, as a URL authority.
    void proxy_connectToAnIpv6Literal()
    {
        QFETCH(QString, method);
        QFETCH(bool, fromEnvironment);
        // The recorder takes the place of a proxy: it keeps the request line and its refusal leads
        // to the 502 in the row below. The target on port 8443 is therefore never contacted and
        // need not exist.
        RequestLineRecorder proxy;
        QVERIFY(proxy.port() != 0);
        const QString proxyAddress = QStringLiteral("127.0.0.1:") + QString::number(proxy.port());
        QProcessEnvironment environment = this->environment();
        QTemporaryDir dir;
        QStringList arguments{QStringLiteral("download"), QStringLiteral("--method"), method,
                              QStringLiteral("--folder"), dir.path()};
        if (fromEnvironment)
            environment.insert(QStringLiteral("https_proxy"),
                               QStringLiteral("http://") + proxyAddress);
        else
            arguments << QStringLiteral("--proxy") << proxyAddress;
        arguments << QStringLiteral("https://[::1]:8443/f/ok/a.pdf");
        const CliRun run = runCli(arguments, 60000, environment);
        // Without brackets the last colon could not be told from those in the address, as in
        // ::1:8443.
        QCOMPARE(proxy.requestLine(), QByteArray("CONNECT [::1]:8443 HTTP/1.1"));
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(!hasWarning(run.err), qPrintable(run.err));
        QVERIFY2(
            lineMatches(run.out.trimmed(), QStringLiteral("a.pdf\t失败\t\t代理拒绝连接（502）")),
            qPrintable(run.out));
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList());
    }

    void resume_afterStopOrKill_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("scheme");
        QTest::addColumn<int>("signal");
        QTest::addColumn<bool>("session");       // the second run is given the session alone
        QTest::addColumn<bool>("typedByAnswer"); // the answer's Content-Type settles the type
        for (const char* scheme : {"http", "https"}) {
            for (const char* method : {"1", "2"}) {
                // SIGKILL cannot be caught, so these rows prove that the part on disk is enough by
                // itself, without any work done at exit. SIGINT lets the program end in order.
                QTest::addRow("killed, method %s, %s", method, scheme)
                    << QString::fromLatin1(method) << QString::fromLatin1(scheme) << int(SIGKILL)
                    << false << false;
                QTest::addRow("Ctrl-C, method %s, %s", method, scheme)
                    << QString::fromLatin1(method) << QString::fromLatin1(scheme) << int(SIGINT)
                    << false << false;
            }
        }
        // A run that ends in order keeps the parts of its unfinished rows for the session.
        for (const char* method : {"1", "2"})
            QTest::addRow("Ctrl-C in a session run, method %s", method)
                << QString::fromLatin1(method) << QStringLiteral("http") << int(SIGINT) << true
                << false;
        // Method 1 takes the type from the answer, and the session keeps it: the next run
        // finds the part all the same.
        QTest::addRow("killed in a session run, type from the answer, method 1")
            << QStringLiteral("1") << QStringLiteral("http") << int(SIGKILL) << true << true;
    }

    // A transfer cut at about 40 % continues on the next run with one Range request.
    void resume_afterStopOrKill()
    {
        // The first run is stopped once enough bytes are on disk, the second must complete the
        // same file, and the server's log then shows how it was continued.
        QFETCH(QString, method);
        QFETCH(QString, scheme);
        QFETCH(int, signal);
        QFETCH(bool, session);
        QFETCH(bool, typedByAnswer);
        constexpr qint64 size = 2 * 1024 * 1024;
        QTemporaryDir dir;
        // The session file lives in a folder of its own, so that the listing at the end finds
        // nothing but the finished download.
        QTemporaryDir sessionDir;
        const QString sessionFile = sessionDir.filePath(QStringLiteral("run.session"));
        // The time at the end makes the address unique to this case. The log is shared by all
        // cases, and the search for Range requests below relies on that.
        const QString address =
            base(scheme) +
            (typedByAnswer ? QStringLiteral("/f/resumable/r.aspx?type=application/pdf&size=")
                           : QStringLiteral("/f/resumable/r.bin?size=")) +
            QString::number(size) + QStringLiteral("&rate=4&run=") +
            QString::number(QDateTime::currentMSecsSinceEpoch());
        // With the type taken from the answer, r.aspx is saved as r.pdf; otherwise the name in the
        // address stands.
        const QString saved = typedByAnswer ? QStringLiteral("r.pdf") : QStringLiteral("r.bin");
        QStringList arguments{QStringLiteral("download"),
                              QStringLiteral("--method"),
                              method,
                              QStringLiteral("--folder"),
                              dir.path(),
                              address};
        if (session)
            arguments << QStringLiteral("--session") << sessionFile;
        // In whole numbers the threshold is 2097152 * 4 / 10 = 838860 bytes. Until a part file
        // exists the size is -1 and the wait goes on.
        const CliRun first = runCliInterrupted(
            arguments, 60000, [&] { return partFileSize(dir.path()) >= size * 4 / 10; },
            environment(), signal);
        // A killed process has no exit status of its own and no orderly end, so these checks apply
        // to Ctrl-C only.
        if (signal == SIGINT) {
            QCOMPARE(first.exitCode, 128 + SIGINT);
            QVERIFY2(!hasWarning(first.err), qPrintable(first.err));
        }
        const qint64 kept = partFileSize(dir.path());
        // The upper bound proves that the first run really was cut short; with a complete part
        // there would be nothing left to resume.
        QVERIFY2(kept >= size * 4 / 10 && kept < size, qPrintable(QString::number(kept)));
        // The final name may appear only when the file is whole.
        QVERIFY(!QFile::exists(dir.filePath(saved)));

        // A session run gets neither the folder nor the address again, so both have to come from
        // the session file. Without a session the very same command is repeated.
        if (session)
            arguments = QStringList{QStringLiteral("download"), QStringLiteral("--method"), method,
                                    QStringLiteral("--session"), sessionFile};
        const CliRun second = runCli(arguments, 60000, environment());
        QCOMPARE(second.exitCode, 0);
        QVERIFY2(!hasWarning(second.err), qPrintable(second.err));
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{saved});
        // Covers the kept part, the continued part and the point where they join, which a
        // comparison of sizes would not.
        QCOMPARE(
            QCryptographicHash::hash(contentOf(dir.filePath(saved)), QCryptographicHash::Sha256),
            QCryptographicHash::hash(resumableBytes(size), QCryptographicHash::Sha256));
        // The second run asked for the rest only, once.
        const QByteArray target = address.mid(base(scheme).size()).toUtf8();
        const QList<QByteArray> asked = serverLog(scheme).split('\n');
        QList<QByteArray> ranges;
        for (const QByteArray& line : asked) {
            if (line.startsWith("GET " + target + " RANGE bytes="))
                ranges << line;
        }
        // The log must hold one Range request for this address: none would mean that the file was
        // fetched from the start, several that the rest was asked for more than once.
        QCOMPARE(ranges.size(), 1);
        QVERIFY2(ranges.first().endsWith("RANGE bytes=" + QByteArray::number(kept) + '-') ||
                     ranges.first().mid(ranges.first().indexOf("bytes=") + 6).toLongLong() >= kept,
                 ranges.first().constData());
    }
};

// The class with Q_OBJECT is defined in this source file and not in a header, so the moc output
// has to be included after it.
ZIYUAN_CORE_TEST_MAIN(TestTransferFaults)
#include "test_transferfaults.moc"
