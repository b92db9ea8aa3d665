/*
 * Runs the DEVADI.DeleteHeader component on odd, oversized and damaged .docx packages and checks
 * its answer and what it leaves on disk. A Python script builds the packages and dumps the parts
 * of accepted ones as JSON. A refused package must keep its SHA-256; an accepted one must lose its
 * header references and keep the listed texts. The rows share one temporary folder, so each
 * removes its file at the end. Peak memory is checked once, after the last row.
 */
#include "componentfactory.h"
#include "core/word/headerremoval.h"
#include "support/testenvironment.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sys/resource.h>

namespace {
const QString kFixtures =
    QStringLiteral(ZIYUAN_TEST_DATA_DIR "/core/word/fixtures/wordfixtures.py");

// A non-zero exit gives the word "failed" instead of an empty array, so a script that rightly
// prints nothing is not taken for a failure.
QByteArray python(const QStringList& args)
{
    QProcess process;
    process.start(QStringLiteral("/usr/bin/python3"), args);
    process.waitForFinished(120000);
    return process.exitCode() == 0 ? process.readAllStandardOutput() : QByteArray("failed");
}

// Maps part names to their raw text. "failed" is no JSON, so a failed dump ends as an empty
// object, which crafted() rejects.
QJsonObject texts(const QString& docx)
{
    return QJsonDocument::fromJson(python({kFixtures, "dump", docx}))["texts"].toObject();
}

// A file that cannot be opened gives an empty array, which never equals a 32-byte digest, so a
// vanished document fails the comparison in damaged_refusedUntouched().
QByteArray hash(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly)
               ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256)
               : QByteArray();
}
} // namespace

// Hostile and odd .docx packages: never a crash, never more than a sane amount of memory,
// never a part removed that is not a header or footer, never a character reference changed.
class TestDocxPackages : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    void crafted_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("succeeds");
        QTest::addColumn<QStringList>("mustHold"); // "part:text" in the result
        QTest::newRow("target above the package root") << "parent-target" << false << QStringList{};
        QTest::newRow("target with a scheme") << "scheme-target" << false << QStringList{};
        QTest::newRow("absolute target") << "absolute-target" << true << QStringList{};
        QTest::newRow("header relationship naming styles")
            << "styles-as-header" << true << QStringList{"word/styles.xml:docDefaults"};
        QTest::newRow("header relationship naming the content types")
            << "types-as-header" << true << QStringList{"[Content_Types].xml:Override"};
        QTest::newRow("4 GB declared in 2 KB") << "declared-4gb" << false << QStringList{};
        QTest::newRow("120 MB of markup in 200 KB") << "deflate-bomb" << false << QStringList{};
        QTest::newRow("200,000 levels deep") << "deep-nesting" << true << QStringList{};
        // The expected texts are raw markup: the hexadecimal and the decimal reference must each
        // keep its own spelling.
        QTest::newRow("references and line ends kept")
            << "references" << true
            << QStringList{"word/document.xml:&i; &#x4E2D;&#25991; &amp;amp; &lt;tag&gt;</w:t>",
                           "word/document.xml:</w:p>\r\n<w:p",
                           "word/document.xml:CRLF&#13;&#10;kept",
                           "word/document.xml:w:rsidR=\"a&quot;b\""};
        QTest::newRow("no document relationships") << "missing-rels" << true << QStringList{};
    }

    void crafted()
    {
        QFETCH(QString, kind);
        QFETCH(bool, succeeds);
        QFETCH(QStringList, mustHold);
        const QString path = m_dir.filePath(kind + ".docx");
        QVERIFY(python({kFixtures, "crafted", kind, path}) != "failed");
        const QByteArray before = hash(path);

        auto component = ComponentFactory::create("DEVADI.DeleteHeader");
        // Started after the script and the creation of the component, so only the removal counts
        // against the 20 seconds.
        QElapsedTimer timer;
        timer.start();
        const bool ok = component->WORDRemoveHeadersFooters(path, HeaderRemoval::accessString());
        QCOMPARE(ok, succeeds);
        QVERIFY2(timer.elapsed() < 20000, "a crafted package must not take long");
        if (!succeeds) {
            QCOMPARE(component->lastError(), QStringLiteral("文件已损坏"));
            QCOMPARE(hash(path), before);
        } else {
            const QJsonObject parts = texts(path);
            QVERIFY(!parts.isEmpty());
            QVERIFY(!parts["word/document.xml"].toString().contains("headerReference"));
            QVERIFY(parts.contains("[Content_Types].xml"));
            QVERIFY(parts.contains("word/styles.xml"));
            // Only the first colon splits, so the text may hold more:
            // "word/document.xml:w:rsidR=..." gives the part "word/document.xml" and the text
            // "w:rsidR=...".
            for (const QString& held : mustHold) {
                const QString part = held.section(':', 0, 0);
                QVERIFY2(parts[part].toString().contains(held.section(':', 1)), qPrintable(held));
            }
        }
        // Hidden files count too, so a working copy left beside the document fails the row.
        QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{kind + ".docx"});
        QFile::remove(path);
    }

    void damaged_refusedUntouched_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("not a zip") << QByteArray("PK\x03\x04 but nothing after");
        // 4 signature bytes and 18 zeros make the 22 bytes of a bare zip end record: well formed,
        // but without entries.
        QTest::newRow("empty zip") << QByteArray::fromHex("504b0506") + QByteArray(18, '\0');
        const QString whole = m_dir.filePath("whole.docx");
        QVERIFY(python({kFixtures, "docx", whole}) != "failed");
        QFile file(whole);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // A zip is read from the end record at its tail, which this cut takes away.
        QTest::newRow("truncated") << file.readAll().chopped(200);
        file.remove();
    }

    void damaged_refusedUntouched()
    {
        QFETCH(QByteArray, content);
        const QString path = m_dir.filePath("damaged.docx");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        auto component = ComponentFactory::create("DEVADI.DeleteHeader");
        QVERIFY(!component->WORDRemoveHeadersFooters(path, HeaderRemoval::accessString()));
        QCOMPARE(hash(path), QCryptographicHash::hash(content, QCryptographicHash::Sha256));
        QFile::remove(path);
    }

    void cleanupTestCase()
    {
        // Whatever the packages asked for, the process stayed well below a gigabyte.
        struct rusage usage
        {
        };
        QCOMPARE(::getrusage(RUSAGE_SELF, &usage), 0);
        // Linux gives ru_maxrss in kilobytes, so the limit is 1 GiB. It is the peak since the
        // process began, so it covers the earlier rows, but not the Python children.
        QVERIFY2(usage.ru_maxrss < 1024 * 1024, qPrintable(QString::number(usage.ru_maxrss)));
    }
};

ZIYUAN_CORE_TEST_MAIN(TestDocxPackages)
#include "test_docxpackages.moc"
