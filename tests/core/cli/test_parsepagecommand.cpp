/*
 * Runs the parse-page command on saved result pages and compares its rows, exit status and error
 * text. The pages live in one temporary folder, and tables of options or arguments feed two of the
 * tests. The local runCli puts the command name in front and sets the download prefix, so the
 * expected addresses do not depend on the machine. A good run prints one tab-separated line per
 * entry and then a count; a failed run must print nothing on standard output.
 */
#include "support/clirun.h"
#include "support/testenvironment.h"

#include <QTemporaryDir>
#include <sys/stat.h>

namespace {

const QString Prefix = QStringLiteral("http://dl.test/Download.aspx?SoftID=");

// Row 11 is named by its title attribute, not by the link text x. Row 12 is marked 3点, so it is
// listed only with --all-items. Row 13 has a javascript: link before the real one and line breaks
// around its free marker.
const QByteArray ResultPage =
    "<html><body>"
    "<div class='list_h border'><a href='/soft11.html' title='高一 数学...期中'>x</a>"
    "<span>免费</span></div>"
    "<div class='list_h border'><a href='/soft12.html'>付费 卷</a><span>3点</span></div>"
    "<div class='list_h border'><a href='javascript:'></a><a href='/soft13.html'>第 三</a>"
    "<span>\n 免费 \n</span></div>"
    "</body></html>";

// The inner call passes three arguments, which this one-parameter overload cannot take, so it
// reaches the support function and does not recurse.
CliRun runCli(const QStringList& arguments)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ZIYUAN_DOWNLOAD_PREFIX"), Prefix);
    return runCli(QStringList{QStringLiteral("parse-page")} + arguments, 30000, environment);
}

} // namespace

class TestCliParsePage : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_page;
    QString m_blocked;
    QString m_fifo;

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_page = m_dir.filePath(QStringLiteral("result.htm"));
        m_blocked = m_dir.filePath(QStringLiteral("sorry.htm"));
        QFile page(m_page);
        QVERIFY(page.open(QIODevice::WriteOnly));
        page.write(ResultPage);
        page.close();
        QFile blocked(m_blocked);
        QVERIFY(blocked.open(QIODevice::WriteOnly));
        // No close is needed: the QFile destructor flushes the page when this slot returns, before
        // a test reads it.
        blocked.write("<html><body><img src='/sorry/image?id=1'></body></html>");
        m_fifo = m_dir.filePath(QStringLiteral("page.fifo"));
        // mkfifo only creates the node and returns at once; opening it for reading is what would
        // block.
        QCOMPARE(mkfifo(QFile::encodeName(m_fifo).constData(), 0600), 0);
    }

    void parsePage_listsRowsThenAttempts_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("expected");
        const QString page = QStringLiteral("http://site.test/");
        QTest::newRow("free only, spaces removed")
            << QStringList{"--uid", "42"}
            << "高一数学期中\t" + Prefix + "11\t" + page + "soft11.html\n" + "第三\t" + Prefix +
                   "13\t" + page + "soft13.html\n2\n";
        QTest::newRow("all items, spaces kept")
            << QStringList{"--uid", "42", "--keep-spaces", "--all-items"}
            << "高一 数学期中\t" + Prefix + "11\t" + page + "soft11.html\n" + "付费 卷\t" + Prefix +
                   "12\t" + page + "soft12.html\n" + "第 三\t" + Prefix + "13\t" + page +
                   "soft13.html\n3\n";
        QTest::newRow("no user id adds nothing") << QStringList{} << "0\n";
    }

    void parsePage_listsRowsThenAttempts()
    {
        QFETCH(QStringList, options);
        QFETCH(QString, expected);
        // The links start at the root, so only the scheme and host of this address remain in the
        // expected rows.
        const CliRun run =
            runCli(QStringList{m_page, "--url", "http://site.test/s?kw=a"} + options);
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, expected);
    }

    void parsePage_characterReferences_sameAsTheLivePage()
    {
        // The saved page writes the free marker and a title as character references; the
        // browser's page holds them decoded. Both give the same entries.
        const QByteArray saved =
            "<html><body><div class='list_h border'><a href='/soft21.html'>&#39640;&#19968; "
            "&amp; A</a><span>&#20813;&#36153;</span></div>"
            "<div class='list_h border'><a href='/soft22.html'>B</a><span>&#x4ED8;&#x8D39;</span>"
            "</div></body></html>";
        const QByteArray live = "<html><head></head><body><div class=\"list_h border\"><a "
                                "href=\"/soft21.html\">高一 &amp; A</a><span>免费</span></div>"
                                "<div class=\"list_h border\"><a href=\"/soft22.html\">B</a>"
                                "<span>付费</span></div></body></html>";
        QStringList outputs;
        for (const QByteArray& markup : {saved, live}) {
            // WriteOnly truncates, so the second markup fully replaces the first under the same
            // name.
            QFile page(m_dir.filePath(QStringLiteral("page.htm")));
            QVERIFY(page.open(QIODevice::WriteOnly));
            page.write(markup);
            page.close();
            const CliRun run =
                runCli(QStringList{page.fileName(), "--url", "http://site.test/", "--uid", "7"});
            QCOMPARE(run.exitCode, 0);
            outputs << run.out;
        }
        // The ampersand reference is decoded and the spaces around it are removed. The row marked
        // 付费 is left out, hence the count of 1.
        QCOMPARE(outputs[0], "高一&A\t" + Prefix + "21\thttp://site.test/soft21.html\n1\n");
        QCOMPARE(outputs[1], outputs[0]);
    }

    void parsePage_failures_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        // The verification page ends with its own status 3, the other failures with 2. The @ words
        // are placeholders that parsePage_failures replaces with the paths made in initTestCase.
        QTest::newRow("verification page")
            << QStringList{"@blocked", "--url", "http://s/", "--uid", "1"} << 3 << "验证页面";
        QTest::newRow("missing file")
            << QStringList{"/nonexistent/page.htm", "--url", "http://s/"} << 2 << "无法读取文件";
        QTest::newRow("folder instead of file")
            << QStringList{"@dir", "--url", "http://s/"} << 2 << "不是普通文件";
        // Nobody writes to the FIFO: reading it would wait for ever.
        QTest::newRow("fifo without a writer")
            << QStringList{"@fifo", "--url", "http://s/"} << 2 << "不是普通文件";
        QTest::newRow("no address") << QStringList{"@page"} << 2 << "--url";
        QTest::newRow("unknown option")
            << QStringList{"@page", "--url", "http://s/", "--x"} << 2 << "--x";
    }

    void parsePage_failures()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        arguments.replaceInStrings(QStringLiteral("@blocked"), m_blocked);
        arguments.replaceInStrings(QStringLiteral("@page"), m_page);
        arguments.replaceInStrings(QStringLiteral("@dir"), m_dir.path());
        arguments.replaceInStrings(QStringLiteral("@fifo"), m_fifo);
        const CliRun run = runCli(arguments);
        QCOMPARE(run.exitCode, exitCode);
        QVERIFY2(run.err.contains(message), qPrintable(run.err));
        QVERIFY(run.out.isEmpty());
    }
};

ZIYUAN_CORE_TEST_MAIN(TestCliParsePage)
#include "test_parsepagecommand.moc"
