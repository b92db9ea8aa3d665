// Every way a server, a disk or a user can break a transfer, on both transfer roads, through
// "ziyuan-cli download": each case checks the row the command reports, its exit status and
// exactly which files are left in the folder.
#include "support/clirun.h"
#include "support/fakesiteprocess.h"
#include "support/testenvironment.h"

#include <QDir>
#include <QFile>
#include <QProcess>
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

struct Case
{
    QStringList faults; // "<fault>/<file name>?<parameters>" per row
    QString rule = QStringLiteral("重命名");
    QString maxMb;        // empty: the default limit
    QStringList existing; // "name:content" files in the folder before the run
    int exitCode = 0;
    QStringList lines; // name, state, size, percent; "*" matches any field
    QStringList files; // what the folder holds after: "name", "name=size", "name:content"
    Setting setting = Setting::Plain;
};

QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool lineMatches(const QString& line, const QString& pattern)
{
    const QStringList got = line.split(QLatin1Char('\t'));
    const QStringList want = pattern.split(QLatin1Char('\t'));
    if (got.size() != want.size())
        return false;
    for (qsizetype i = 0; i < got.size(); ++i) {
        if (want[i] != QLatin1String("*") && want[i] != got[i])
            return false;
    }
    return true;
}

bool hasPartFile(const QString& folder)
{
    return !QDir(folder)
                .entryList({QStringLiteral("*.part")}, QDir::Files | QDir::Hidden)
                .isEmpty();
}

} // namespace

Q_DECLARE_METATYPE(Case)

class TestTransferFaults : public QObject
{
    Q_OBJECT

    FakeSiteProcess m_server;

    // One row per road; the expectations may differ between the roads.
    static void add(const char* scenario, const Case& method1, const Case& method2)
    {
        QTest::newRow(qPrintable(QStringLiteral("%1, method 1").arg(QLatin1String(scenario))))
            << QStringLiteral("1") << method1;
        QTest::newRow(qPrintable(QStringLiteral("%1, method 2").arg(QLatin1String(scenario))))
            << QStringLiteral("2") << method2;
    }
    static void add(const char* scenario, const Case& both) { add(scenario, both, both); }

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
        QVERIFY(m_server.start(QStringLiteral(ZIYUAN_BINARY_DIR "/tests/faultserver/faultserver"),
                               {QStringLiteral("--port"), QStringLiteral("0"),
                                QStringLiteral("--lifetime"), QStringLiteral("280"),
                                QStringLiteral("--hold"), QStringLiteral("20")}));
    }

    void download_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<Case>("expected");

        Case whole;
        whole.faults = {QStringLiteral("ok/a.pdf")};
        whole.lines = {QStringLiteral("a.pdf\t已完成\t3000\t100%")};
        whole.files = {QStringLiteral("a.pdf=3000")};
        add("whole body with its length", whole);

        add("reset with a length",
            failing(QStringLiteral("reset/a.pdf?len=1"),
                    QStringLiteral("a.pdf\t失败\t下载失败\t30%")),
            failing(QStringLiteral("reset/a.pdf?len=1"),
                    QStringLiteral("a.pdf\t失败\t下载失败\t*")));
        add("reset without a length",
            failing(QStringLiteral("reset/a.pdf"), QStringLiteral("a.pdf\t失败\t下载失败\t")));
        add("Content-Length longer than the body",
            failing(QStringLiteral("short/a.pdf"), QStringLiteral("a.pdf\t失败\t下载失败\t40%")),
            failing(QStringLiteral("short/a.pdf"), QStringLiteral("a.pdf\t失败\t下载失败\t*")));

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

        Case stallHead =
            failing(QStringLiteral("stallhead/a.pdf"), QStringLiteral("a.pdf\t失败\t\t"));
        stallHead.setting = Setting::FastClock;
        add("stall before the headers", stallHead);
        Case stallBody1 = failing(QStringLiteral("stallbody/a.pdf"),
                                  QStringLiteral("a.pdf\t失败\t下载失败\t24%"));
        stallBody1.setting = Setting::FastClock;
        Case stallBody2 =
            failing(QStringLiteral("stallbody/a.pdf"), QStringLiteral("a.pdf\t失败\t4096\t*"));
        stallBody2.setting = Setting::FastClock;
        add("stall in the body", stallBody1, stallBody2);

        add("no status line nor headers",
            failing(QStringLiteral("noheaders/a.pdf"), QStringLiteral("a.pdf\t失败\t\t")));
        add("garbage", failing(QStringLiteral("garbage/a.pdf"), QStringLiteral("a.pdf\t失败\t\t")));

        Case redirects = whole;
        redirects.faults = {QStringLiteral("redirect/a.pdf?n=3")};
        add("redirect chain whose answers carry bodies", redirects);
        add("redirect loop",
            failing(QStringLiteral("loop/a.pdf"), QStringLiteral("a.pdf\t失败\t\t")));

        add("404", failing(QStringLiteral("status/a.pdf?code=404"),
                           QStringLiteral("a.pdf\t失败\t\tHTTP 404")));
        add("500", failing(QStringLiteral("status/a.pdf?code=500"),
                           QStringLiteral("a.pdf\t失败\t\tHTTP 500")));

        Case chunked = whole;
        chunked.faults = {QStringLiteral("chunked/a.pdf")};
        add("chunked", chunked);
        add("chunked, broken off inside a chunk",
            failing(QStringLiteral("chunkedbad/a.pdf"), QStringLiteral("a.pdf\t失败\t下载失败\t")));

        Case gzip;
        gzip.faults = {QStringLiteral("gzip/a.txt")};
        gzip.lines = {QStringLiteral("a.txt\t已完成\t20000\t100%")};
        gzip.files = {QStringLiteral("a.txt=20000")};
        add("gzip", gzip);
        add("gzip claimed on bytes that are not gzip",
            failing(QStringLiteral("gzipbad/a.txt"), QStringLiteral("a.txt\t失败\t下载失败\t")));

        Case liar;
        liar.faults = {QStringLiteral("liar/r.doc")};
        liar.lines = {QStringLiteral("r.pdf\t已完成\t3000\t100%")};
        liar.files = {QStringLiteral("r.pdf=3000")};
        add("lying Content-Type: the type comes from the bytes", liar);

        Case liarSkip;
        liarSkip.faults = {QStringLiteral("liar/r.doc")};
        liarSkip.rule = QStringLiteral("跳过");
        liarSkip.existing = {QStringLiteral("r.pdf:mine")};
        liarSkip.lines = {QStringLiteral("r.pdf\t已完成\t4\t已存在，跳过")};
        liarSkip.files = {QStringLiteral("r.pdf:mine")};
        add("skip rule after the type correction keeps the file there", liarSkip);
        Case pdfSkip = liarSkip;
        pdfSkip.faults = {QStringLiteral("liar/r.doc?ct=application/pdf")};
        add("skip rule for the type the answer names keeps the file there", pdfSkip);

        Case disposition;
        disposition.faults = {QStringLiteral(
            "disposition/a.bin?cd=attachment%3B%20filename%3D%22..%2F..%2Fevil.sh%22")};
        disposition.lines = {QStringLiteral("a.sh\t已完成\t100\t100%")};
        disposition.files = {QStringLiteral("a.sh=100")};
        Case disposition2 = disposition;
        disposition2.lines = {QStringLiteral("a.bin\t已完成\t100\t100%")};
        disposition2.files = {QStringLiteral("a.bin=100")};
        add("hostile Content-Disposition name", disposition, disposition2);

        Case login;
        login.faults = {QStringLiteral("login/a.doc")};
        login.lines = {QStringLiteral("a.htm\t已完成\t*\t100%")};
        login.files = {QStringLiteral("a.htm")};
        add("login page instead of the file: saved as a web page", login);

        Case skip;
        skip.faults = {QStringLiteral("ok/a.pdf")};
        skip.rule = QStringLiteral("跳过");
        skip.existing = {QStringLiteral("a.pdf:old")};
        skip.lines = {QStringLiteral("a.pdf\t已完成\t3\t已存在，跳过")};
        skip.files = {QStringLiteral("a.pdf:old")};
        add("existing file, skip rule", skip);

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

        Case rename = whole;
        rename.existing = {QStringLiteral("a.pdf:old")};
        rename.lines = {QStringLiteral("a[001].pdf\t已完成\t3000\t100%")};
        rename.files = {QStringLiteral("a.pdf:old"), QStringLiteral("a[001].pdf=3000")};
        add("existing file, rename rule", rename);

        Case twoRowsOverwrite;
        twoRowsOverwrite.faults = {QStringLiteral("ok/a.pdf?v=1"), QStringLiteral("ok/a.pdf?v=2")};
        twoRowsOverwrite.rule = QStringLiteral("覆盖");
        twoRowsOverwrite.lines = {QStringLiteral("a.pdf\t已完成\t3000\t100%"),
                                  QStringLiteral("a[001].pdf\t已完成\t3000\t100%")};
        twoRowsOverwrite.files = {QStringLiteral("a.pdf=3000"), QStringLiteral("a[001].pdf=3000")};
        add("two rows of one name, overwrite rule", twoRowsOverwrite);

        Case twoRowsSkip;
        twoRowsSkip.faults = {QStringLiteral("ok/a.pdf?v=1"), QStringLiteral("ok/a.pdf?v=2")};
        twoRowsSkip.rule = QStringLiteral("跳过");
        twoRowsSkip.lines = {QStringLiteral("a.pdf\t已完成\t3000\t100%"),
                             QStringLiteral("a.pdf\t已完成\t3000\t已存在，跳过")};
        twoRowsSkip.files = {QStringLiteral("a.pdf=3000")};
        add("two rows of one name, skip rule", twoRowsSkip);

        Case tooLarge1;
        tooLarge1.faults = {QStringLiteral("big/a.bin?mb=3")};
        tooLarge1.maxMb = QStringLiteral("1");
        tooLarge1.lines = {QStringLiteral("a.bin\t已完成\t未知\t大文件，跳过")};
        Case tooLarge2 = tooLarge1;
        tooLarge2.lines = {QStringLiteral("a.bin\t已完成\t\t大文件，跳过")};
        add("size limit passed without a length", tooLarge1, tooLarge2);

        Case fullDisk = failing(QStringLiteral("ok/a.pdf?size=1000000"),
                                QStringLiteral("a.pdf\t失败\t下载失败\t*"));
        fullDisk.existing = {QStringLiteral("keep.txt:keep")};
        fullDisk.files = {QStringLiteral("keep.txt:keep")};
        fullDisk.setting = Setting::FullDisk;
        add("full disk", fullDisk);

        Case readOnly1 =
            failing(QStringLiteral("ok/a.pdf"), QStringLiteral("a.pdf\t失败\t下载失败\t"));
        readOnly1.existing = {QStringLiteral("keep.txt:keep")};
        readOnly1.files = {QStringLiteral("keep.txt:keep")};
        readOnly1.setting = Setting::ReadOnly;
        Case readOnly2 = readOnly1;
        readOnly2.lines = {QStringLiteral("a.pdf\t失败\t\t")};
        add("read-only folder", readOnly1, readOnly2);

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
    }

    void download()
    {
        QFETCH(QString, method);
        QFETCH(Case, expected);
        const bool root = ::geteuid() == 0;
        if (expected.setting == Setting::FullDisk && !root)
            QSKIP("a small tmpfs can only be mounted as root");
        if (expected.setting == Setting::ReadOnly && root)
            QSKIP("root writes into read-only folders");

        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("out"));
        QVERIFY(QDir().mkpath(folder));
        bool mounted = false;
        if (expected.setting == Setting::FullDisk) {
            mounted = QProcess::execute(QStringLiteral("mount"),
                                        {QStringLiteral("-t"), QStringLiteral("tmpfs"),
                                         QStringLiteral("-o"), QStringLiteral("size=128k"),
                                         QStringLiteral("tmpfs"), folder}) == 0;
            if (!mounted)
                QSKIP("cannot mount a tmpfs here");
        }
        const auto unmount = qScopeGuard([&] {
            if (mounted)
                QProcess::execute(QStringLiteral("umount"), {folder});
        });
        for (const QString& file : std::as_const(expected.existing)) {
            QFile existing(QDir(folder).filePath(file.section(QLatin1Char(':'), 0, 0)));
            QVERIFY(existing.open(QIODevice::WriteOnly));
            existing.write(file.section(QLatin1Char(':'), 1).toUtf8());
        }
        if (expected.setting == Setting::ReadOnly)
            QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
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
        for (const QString& fault : std::as_const(expected.faults))
            arguments << m_server.url(QStringLiteral("/f/") + fault);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        if (expected.setting == Setting::FastClock)
            environment.insert(QStringLiteral("ZIYUAN_CLOCK_RATE"), QStringLiteral("100"));

        const CliRun run =
            expected.setting == Setting::Interrupt
                ? runCliInterrupted(
                      arguments, 60000, [&] { return hasPartFile(folder); }, environment)
                : runCli(arguments, 60000, environment);

        QCOMPARE(run.exitCode, expected.exitCode);
        const QStringList lines = run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), expected.lines.size());
        for (qsizetype i = 0; i < lines.size(); ++i)
            QVERIFY2(lineMatches(lines[i], expected.lines[i]),
                     qPrintable(lines[i] + QStringLiteral(" is not ") + expected.lines[i]));

        // Exactly the expected files: no partial body, no placeholder, no part file.
        QStringList names;
        for (const QString& file : std::as_const(expected.files))
            names << file.section(QLatin1Char('='), 0, 0).section(QLatin1Char(':'), 0, 0);
        names.sort();
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                            QDir::NoDotAndDotDot,
                                        QDir::Name),
                 names);
        for (const QString& file : std::as_const(expected.files)) {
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
};

ZIYUAN_CORE_TEST_MAIN(TestTransferFaults)
#include "test_transferfaults.moc"
