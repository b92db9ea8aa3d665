/*
 * Runs the download command against a local fake site and checks exit code, result rows, messages
 * and the files left on disk. The helper cli() adds the command word and splits standard output
 * into rows, one per address; progress and errors are read from the error output. Cases that
 * depend on the transfer run once for each of the two methods. The help and unknown option cases
 * call runCli() directly, because they also cover the other commands.
 */
#include "support/clirun.h"
#include "support/fakesiteprocess.h"
#include "support/testenvironment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

class TestDownloadCommand : public QObject
{
    Q_OBJECT

    FakeSiteProcess m_site;

    // The result of one run, with standard output already cut into rows.
    struct Run
    {
        // An unfilled Run must not look like a success, which is 0.
        int exitCode = -1;
        QStringList lines; // standard output
        QString errors;
    };

    Run cli(const QStringList& arguments)
    {
        const CliRun done = runCli(QStringList{QStringLiteral("download")} + arguments, 60000);
        Run run;
        run.exitCode = done.exitCode;
        // The newline after the last row would otherwise add an empty one, and the checks on the
        // number of rows would be off by one.
        run.lines = done.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        run.errors = done.err;
        return run;
    }

    QString site(const QString& path) const { return m_site.url(path); }

    // Every case runs over both transfer roads.
    static void methodRows()
    {
        // Shared by the _data functions of the cases that run per method.
        QTest::addColumn<QString>("method");
        QTest::newRow("method 1") << "1";
        QTest::newRow("method 2") << "2";
    }

private slots:
    // One site serves all cases, so whatever it remembers about an address carries over from one
    // case to the next.
    void initTestCase() { QVERIFY(m_site.start()); }

    void bothMethods_downloadEveryAddress_data() { methodRows(); }

    void bothMethods_downloadEveryAddress()
    {
        QFETCH(QString, method);
        QTemporaryDir folder;
        // The flaky address carries the method in its key, so the two rows ask for different
        // addresses and the second does not meet what the first one left on the site.
        const Run run = cli({"--method", method, "--threads", "2", "--folder", folder.path(),
                             site("/dl/file?kind=pdf&size=3000"),
                             site("/parallel/flaky?key=cli" + method + "&size=2000"),
                             site("/dl/file?kind=doc&size=4000")});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.lines.size(), 3);
        // Rows hold name, state, size and note, separated by tabs. They follow the order of the
        // addresses, although two threads may finish them in another order.
        QStringList expected{"file.pdf\t已完成\t3000\t100%", "flaky.pdf\t已完成\t2000\t100%",
                             "file.doc\t已完成\t4000\t100%"};
        QCOMPARE(run.lines, expected);
        QVERIFY(QFile::exists(folder.filePath("file.pdf")));
        QCOMPARE(QFileInfo(folder.filePath("file.doc")).size(), 4000);
        QVERIFY(run.errors.contains(QStringLiteral("总数:3")));
        // Hidden files are counted too, so a part file left behind would make this more than 3.
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).size(), 3);
    }

    // Addresses one per line from a file, as wget -i and aria2c -i take them; blank lines
    // and spaces around an address do not count, and addresses given as well are added.
    void inputFile_addsEveryLine()
    {
        QTemporaryDir folder;
        const QString list = folder.filePath(QStringLiteral("list.txt"));
        QFile file(list);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // One address is plain, then come an empty line and an address with spaces on both sides
        // and a Windows line end. The number n only makes the addresses differ; the file name is
        // the same.
        file.write((site("/dl/file?kind=pdf&size=300&n=1") + "\n\n  " +
                    site("/dl/file?kind=pdf&size=300&n=2") + "  \r\n")
                       .toUtf8());
        file.close();
        // A separate folder, so that list.txt is not counted among the downloads.
        const QString out = folder.filePath(QStringLiteral("out"));
        // All three addresses give the same file name, so the rename rule is needed to end up with
        // three files.
        const Run run = cli({"--folder", out, "--rule", "重命名", "--input", list,
                             site("/dl/file?kind=pdf&size=300&n=3")});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.lines.size(), 3);
        QCOMPARE(QDir(out).entryList(QDir::Files).size(), 3);
    }

    void failedRow_exitsOne_data() { methodRows(); }

    void failedRow_exitsOne()
    {
        QFETCH(QString, method);
        QTemporaryDir folder;
        // The failing address comes first, to show that it does not stop the one after it.
        const Run run = cli({"--method", method, "--folder", folder.path(), site("/dl/reset"),
                             site("/dl/file?kind=pdf&size=100")});
        // A single failed row is enough for exit code 1, even when the others completed.
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.lines.size(), 2);
        QVERIFY(run.lines[0].contains(QStringLiteral("\t失败\t")));
        QVERIFY(run.lines[1].contains(QStringLiteral("\t已完成\t")));
    }

    void sizeLimitAndSkipRule_countAsCompleted()
    {
        QTemporaryDir folder;
        QFile existing(folder.filePath("old.pdf"));
        QVERIFY(existing.open(QIODevice::WriteOnly));
        // Five bytes: the row of the skipped file reports this size, that of the file already on
        // disk.
        existing.write("12345");
        existing.close();
        // 0.001 MB is about a thousand bytes, so the file of 5000 is over the limit. The other
        // address meets old.pdf and falls under the skip rule.
        const Run run =
            cli({"--method", "2", "--max-mb", "0.001", "--rule", "跳过", "--folder", folder.path(),
                 site("/dl/file?kind=pdf&size=5000"), site("/parallel/old.pdf")});
        QCOMPARE(run.exitCode, 0);
        // Both rows carry the completed state and tell the reason in the last column. The first
        // reports the 5000 bytes the site announced, though nothing was saved.
        QCOMPARE(run.lines, (QStringList{"file\t已完成\t5000\t大文件，跳过",
                                         "old.pdf\t已完成\t5\t已存在，跳过"}));
        // Neither the large file nor a hidden part of it may remain.
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"old.pdf"});
    }

    void cookiesFile_goesIntoSharedJar_data() { methodRows(); }

    void cookiesFile_goesIntoSharedJar()
    {
        QFETCH(QString, method);
        QTemporaryDir folder;
        const QString cookies = folder.filePath("cookies.txt");
        QFile file(cookies);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Fields are separated by tabs, with name and value last. A line starting with #HttpOnly_
        // is a cookie in spite of its #, while the real comment and the malformed line are passed
        // over without failing the run.
        file.write("# Netscape HTTP Cookie File\n"
                   "127.0.0.1\tFALSE\t/\tFALSE\t0\tsid\tabc123\n"
                   "#HttpOnly_127.0.0.1\tFALSE\t/\tFALSE\t0\tuid\t42\n"
                   "malformed line\n");
        file.close();
        // Kept apart from cookies.txt, because every file in this folder is read as a downloaded
        // body.
        const QString out = folder.filePath("out");
        // Each address answers with the value of the cookie it names, so the saved bodies show
        // what was sent.
        const Run run = cli({"--method", method, "--cookies", cookies, "--folder", out,
                             site("/parallel/cookie?name=sid"), site("/parallel/cookie?name=uid")});
        QCOMPARE(run.exitCode, 0);
        QStringList bodies;
        for (const QString& name : QDir(out).entryList(QDir::Files)) {
            QFile saved(QDir(out).filePath(name));
            QVERIFY(saved.open(QIODevice::ReadOnly));
            bodies << QString::fromUtf8(saved.readAll());
        }
        // The file names are not part of the check, so the bodies are sorted; digits come before
        // letters, which puts 42 first.
        bodies.sort();
        QCOMPARE(bodies, (QStringList{"42", "abc123"}));
    }

    void badArguments_exitTwo_data()
    {
        // Apart from the fault under test, each row is a complete command line, so the exit code
        // can be put down to that one fault. The cases run by badArguments_exitTwo() further down.
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("no address") << QStringList{"--method", "2"};
        QTest::newRow("method 3") << QStringList{"--method", "3", "http://127.0.0.1/x"};
        // One and six threads are accepted in other tests, so 7 and 0 lie just outside the range.
        QTest::newRow("threads 7") << QStringList{"--threads", "7", "http://127.0.0.1/x"};
        QTest::newRow("threads 0") << QStringList{"--threads", "0", "http://127.0.0.1/x"};
        QTest::newRow("rule") << QStringList{"--rule", "删除", "http://127.0.0.1/x"};
        QTest::newRow("max-mb") << QStringList{"--max-mb", "-1", "http://127.0.0.1/x"};
        // A host without a port is not accepted as a proxy.
        QTest::newRow("proxy") << QStringList{"--proxy", "hostonly", "http://127.0.0.1/x"};
        QTest::newRow("unknown") << QStringList{"--fast", "1", "http://127.0.0.1/x"};
        // The option stands last, so there is nothing left to take as its value.
        QTest::newRow("missing value") << QStringList{"http://127.0.0.1/x", "--folder"};
        QTest::newRow("not http") << QStringList{"ftp://127.0.0.1/x"};
        QTest::newRow("no cookies file")
            << QStringList{"--cookies", "/nonexistent/c.txt", "http://127.0.0.1/x"};
        QTest::newRow("no address file") << QStringList{"--input", "/nonexistent/list.txt"};
    }

    void help_printsUsageAndExitsZero_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("download --help") << QStringList{"download", "--help"};
        // Help is honoured anywhere among the options, and the missing address is then no error.
        QTest::newRow("download -h among others") << QStringList{"download", "--method", "1", "-h"};
        QTest::newRow("parse-page --help") << QStringList{"parse-page", "--help"};
        QTest::newRow("detect-type --help") << QStringList{"detect-type", "--help"};
        QTest::newRow("strip-headers --help") << QStringList{"strip-headers", "--help"};
        QTest::newRow("cache --help") << QStringList{"cache", "--help"};
    }

    void help_printsUsageAndExitsZero()
    {
        QFETCH(QStringList, arguments);
        const CliRun run = runCli(arguments, 30000);
        QCOMPARE(run.exitCode, 0);
        // The usage goes to standard output and names the command it was asked for.
        QVERIFY(run.out.contains(arguments.first()));
        QVERIFY(run.err.isEmpty());
    }

    void unknownCommandOrOption_exitTwo_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("unknown command") << QStringList{"fetch", "http://127.0.0.1/x"};
        QTest::newRow("unknown top-level option") << QStringList{"--fast"};
        QTest::newRow("parse-page option") << QStringList{"parse-page", "--fast", "x.html"};
        QTest::newRow("detect-type option") << QStringList{"detect-type", "--fast", "x"};
    }

    void unknownCommandOrOption_exitTwo()
    {
        QFETCH(QStringList, arguments);
        const CliRun run = runCli(arguments, 30000);
        QCOMPARE(run.exitCode, 2);
        // Unlike requested help, a complaint leaves standard output empty and goes to the error
        // output.
        QVERIFY(run.out.isEmpty());
        QVERIFY(!run.err.isEmpty());
    }

    void folders_usedAsGivenOrRefused_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<int>("exitCode");
        // These characters are valid in Linux file names and must be kept as they are, not
        // replaced.
        QTest::newRow("colon") << "my:dir" << 0;
        QTest::newRow("question mark") << "q?d" << 0;
        QTest::newRow("bar") << "a|b" << 0;
        // A level made only of dots is refused with 1, the code for failed work, not the 2 of bad
        // arguments.
        QTest::newRow("level of dots") << "x/.../y" << 1;
    }

    void folders_usedAsGivenOrRefused()
    {
        QFETCH(QString, folder);
        QFETCH(int, exitCode);
        QTemporaryDir dir;
        const QString path = dir.filePath(folder);
        const Run run =
            cli({"--method", "1", "--folder", path, site("/dl/file?kind=pdf&size=300")});
        QCOMPARE(run.exitCode, exitCode);
        if (exitCode == 0) {
            // Looks under exactly the given name, so a folder with a changed name would fail here.
            QCOMPARE(QFileInfo(QDir(path).filePath("file.pdf")).size(), 300);
        } else {
            // A clear line, no abort, and nothing saved anywhere else.
            QVERIFY(run.errors.contains(QStringLiteral("文件夹名称有误")));
            QVERIFY(run.lines.isEmpty());
            // Not even the upper level "x" may have been created before the refusal.
            QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                     QStringList{});
        }
    }

    void badArguments_exitTwo()
    {
        QFETCH(QStringList, arguments);
        const Run run = cli(arguments);
        QCOMPARE(run.exitCode, 2);
        // The refusal comes before any transfer, so there is not a single result row.
        QVERIFY(run.lines.isEmpty());
        QVERIFY(!run.errors.isEmpty());
    }
};

ZIYUAN_CORE_TEST_MAIN(TestDownloadCommand)
#include "test_downloadcommand.moc"
