/*
 * Runs the cache command against browser cache folders built by CacheFixture and checks exit code,
 * output and files. One cache with three entries is written at the start and only read by the list
 * and extract cases. The cases on unknown versions build their own folders, because they damage
 * them. Exit code 0 means done, 1 that the work failed and 2 that the arguments were wrong.
 */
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
    // Set once in initTestCase(); the cases only read this cache.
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
        // Entries are written in the order b.doc, a.htm, old, so the sorted list cannot come out
        // right by write order alone. The length 14 is four bytes that are not valid UTF-8 plus
        // the ten characters of " word body".
        CacheFixture::writeEntry(entries, QStringLiteral("http://site.test/b.doc"),
                                 QByteArray("\xd0\xcf\x11\xe0 word body", 14));
        CacheFixture::writeEntry(entries, QStringLiteral("http://site.test/a.htm"),
                                 "<html>a</html>");
        // An entry with a redirect status and no body, for the line with size 0 and the kind
        // "redirect".
        CacheFixture::writeEntry(entries, QStringLiteral("http://site.test/old"), QByteArray(),
                                 "HTTP/1.1 302 Found", {"Location: /a.htm"});
    }

    void list_oneLinePerEntrySortedByAddress()
    {
        const CliRun run = cache({QStringLiteral("list"), QStringLiteral("--cache-dir"), m_cache});
        QCOMPARE(run.exitCode, 0);
        // Each line holds address, body size and kind, separated by tabs. Both sizes are 14:
        // "<html>a</html>" is 6 + 1 + 7 characters.
        QCOMPARE(run.out, QStringLiteral("http://site.test/a.htm\t14\tnormal\n"
                                         "http://site.test/b.doc\t14\tnormal\n"
                                         "http://site.test/old\t0\tredirect\n"));
    }

    void list_missingCacheIsEmpty()
    {
        // The folder is never created. A missing cache counts as an empty one and is no error,
        // unlike a cache in an unknown format.
        const CliRun run = cache({QStringLiteral("list"), QStringLiteral("--cache-dir"),
                                  m_dir.filePath(QStringLiteral("none"))});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, QString());
    }

    void extract_writesTheBodyByteForByte()
    {
        const QString target = m_dir.filePath(QStringLiteral("copy.doc"));
        const CliRun run =
            cache({QStringLiteral("extract"), QStringLiteral("http://site.test/b.doc"), target,
                   QStringLiteral("--cache-dir"), m_cache});
        QCOMPARE(run.exitCode, 0);
        QFile file(target);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The first bytes would not survive a conversion to text and back, so this comparison
        // would show one.
        QCOMPARE(file.readAll(), QByteArray("\xd0\xcf\x11\xe0 word body", 14));
    }

    void extract_uncachedAddressFails()
    {
        const QString target = m_dir.filePath(QStringLiteral("never.doc"));
        const CliRun run = cache({QStringLiteral("extract"), QStringLiteral("http://site.test/x"),
                                  target, QStringLiteral("--cache-dir"), m_cache});
        // 1 and not 2: the command line was right, the address just has no entry.
        QCOMPARE(run.exitCode, 1);
        QVERIFY(run.err.contains(QStringLiteral("http://site.test/x")));
        // A failed extract must not leave an empty target file behind.
        QVERIFY(!QFile::exists(target));
    }

    // A browser engine that changed its cache format must not give an empty or wrong list.
    void unknownFormatVersion_saidPlainly_data()
    {
        QTest::addColumn<QString>("part");
        QTest::newRow("index of a newer browser") << QStringLiteral("index");
        QTest::newRow("entry of a newer browser") << QStringLiteral("entry");
    }

    void unknownFormatVersion_saidPlainly()
    {
        QFETCH(QString, part);
        // Each row changes its own copy, so m_cache stays readable for the other cases.
        const QString folder = m_dir.filePath(QStringLiteral("newer-") + part);
        const QString entries = folder + QStringLiteral("/Cache/Cache_Data");
        const QString entry = CacheFixture::writeEntry(
            entries, QStringLiteral("http://site.test/a.htm"), "<html>a</html>");
        // writeEntry() returns the path of the entry's file; the index lies in the same folder.
        // One row changes the index and the other the entry, so the version is checked in both.
        QFile file(part == QLatin1String("index") ? entries + QStringLiteral("/index") : entry);
        // ReadWrite keeps the existing content; WriteOnly alone would truncate the file and the
        // rest of the format would be lost.
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.seek(8)); // both begin with a magic number, then the version
        // Overwrites four bytes with version 99 and leaves everything else as a valid cache would
        // have it.
        file.write(CacheFixture::le32(99));
        // Closing writes the change out before the command reads the folder.
        file.close();

        const CliRun listed =
            cache({QStringLiteral("list"), QStringLiteral("--cache-dir"), folder});
        QCOMPARE(listed.exitCode, 1);
        // Nothing may go to standard output, or a script could take a partial list for the whole.
        QCOMPARE(listed.out, QString());
        QVERIFY2(listed.err.contains(QStringLiteral("无法识别的浏览器缓存格式")),
                 qPrintable(listed.err));
        // The message has to name the version it met, here 99.
        QVERIFY2(listed.err.contains(QStringLiteral("99")), qPrintable(listed.err));

        // Extract must refuse the same folder with the same message, and not say that the address
        // is uncached.
        const CliRun extracted =
            cache({QStringLiteral("extract"), QStringLiteral("http://site.test/a.htm"),
                   m_dir.filePath(QStringLiteral("x.htm")), QStringLiteral("--cache-dir"), folder});
        QCOMPARE(extracted.exitCode, 1);
        QVERIFY(extracted.err.contains(QStringLiteral("无法识别的浏览器缓存格式")));
    }

    void badArguments_data()
    {
        // Each row is what follows the word "cache" on the command line. The last one ends in an
        // option that lacks its value.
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
        // The error output includes the usage form, recognised here by "cache list".
        QVERIFY(run.err.contains(QStringLiteral("cache list")));
    }
};

ZIYUAN_CORE_TEST_MAIN(TestCacheCommand)
#include "test_cachecommand.moc"
