#include "support/cachefixture.h"
#include "support/clirun.h"
#include "support/testenvironment.h"

#include <QFile>
#include <QTemporaryDir>

// ziyuan-cli cache: what the browser cached, listed and copied out without a window.
class TestCacheCommand : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_cache;

    CliRun cache(const QStringList& arguments)
    {
        return runCli(QStringList{QStringLiteral("cache")} + arguments, 30000);
    }

private slots:
    void initTestCase()
    {
        m_cache = m_dir.filePath(QStringLiteral("webcache"));
        const QString entries = m_cache + QStringLiteral("/Cache/Cache_Data");
        CacheFixture::writeEntry(entries, QStringLiteral("http://site.test/b.doc"),
                                 QByteArray("\xd0\xcf\x11\xe0 word body", 14));
        CacheFixture::writeEntry(entries, QStringLiteral("http://site.test/a.htm"),
                                 "<html>a</html>");
        CacheFixture::writeEntry(entries, QStringLiteral("http://site.test/old"), QByteArray(),
                                 "HTTP/1.1 302 Found", {"Location: /a.htm"});
    }

    void list_oneLinePerEntrySortedByAddress()
    {
        const CliRun run = cache({QStringLiteral("list"), QStringLiteral("--cache-dir"), m_cache});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, QStringLiteral("http://site.test/a.htm\t14\tnormal\n"
                                         "http://site.test/b.doc\t14\tnormal\n"
                                         "http://site.test/old\t0\tredirect\n"));
    }

    void list_missingCacheIsEmpty()
    {
        const CliRun run = cache({QStringLiteral("list"), QStringLiteral("--cache-dir"),
                                  m_dir.filePath(QStringLiteral("none"))});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, QString());
    }

    void extract_writesTheBodyByteForByte()
    {
        const QString target = m_dir.filePath(QStringLiteral("copy.doc"));
        const CliRun run = cache({QStringLiteral("extract"), QStringLiteral("http://site.test/b.doc"),
                                  target, QStringLiteral("--cache-dir"), m_cache});
        QCOMPARE(run.exitCode, 0);
        QFile file(target);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("\xd0\xcf\x11\xe0 word body", 14));
    }

    void extract_uncachedAddressFails()
    {
        const QString target = m_dir.filePath(QStringLiteral("never.doc"));
        const CliRun run = cache({QStringLiteral("extract"), QStringLiteral("http://site.test/x"),
                                  target, QStringLiteral("--cache-dir"), m_cache});
        QCOMPARE(run.exitCode, 1);
        QVERIFY(run.err.contains(QStringLiteral("http://site.test/x")));
        QVERIFY(!QFile::exists(target));
    }

    void badArguments_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("nothing") << QStringList{};
        QTest::newRow("unknown verb") << QStringList{"show"};
        QTest::newRow("list with extra") << QStringList{"list", "more"};
        QTest::newRow("extract without target") << QStringList{"extract", "http://site.test/a"};
        QTest::newRow("folder missing") << QStringList{"list", "--cache-dir"};
    }

    void badArguments()
    {
        QFETCH(QStringList, arguments);
        const CliRun run = cache(arguments);
        QCOMPARE(run.exitCode, 2);
        QVERIFY(run.err.contains(QStringLiteral("cache list")));
    }
};

ZIYUAN_CORE_TEST_MAIN(TestCacheCommand)
#include "test_cachecommand.moc"
