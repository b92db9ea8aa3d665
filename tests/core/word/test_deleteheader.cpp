#include "componentfactory.h"
#include "core/word/headerremoval.h"
#include "officesession.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>
#include <QTemporaryDir>
#include <QTest>

#include <signal.h>
#include <unistd.h>

namespace {
const QString kFixtures = QStringLiteral(ZIYUAN_TEST_DATA_DIR "/core/word/fixtures/wordfixtures.py");

QString run(const QString& program, const QStringList& args, int timeoutMs = 120000)
{
    QProcess process;
    process.start(program, args);
    if (!process.waitForFinished(timeoutMs) || process.exitCode() != 0)
        return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

bool makeDocx(const QString& path)
{
    run("/usr/bin/python3", {kFixtures, "docx", path});
    return QFileInfo::exists(path);
}

QJsonObject dump(const QString& docx)
{
    return QJsonDocument::fromJson(run("/usr/bin/python3", {kFixtures, "dump", docx}).toUtf8())
        .object();
}

bool strip(const QString& path)
{
    auto component = ComponentFactory::create("DEVADI.DeleteHeader");
    return component && component->WORDRemoveHeadersFooters(path, HeaderRemoval::accessString());
}

struct Snapshot
{
    QByteArray hash;
    QDateTime modified;
    bool operator==(const Snapshot&) const = default;
};

Snapshot snapshot(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return {QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256),
            QFileInfo(path).lastModified()};
}

bool containsMarker(const QJsonObject& texts)
{
    for (auto it = texts.begin(); it != texts.end(); ++it) {
        const QString text = it.value().toString();
        if (text.contains("HDRMARK") || text.contains("FTRMARK"))
            return true;
    }
    return false;
}
} // namespace

// The component on real documents, including what LibreOffice itself writes.
class TestDeleteHeader : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_office; // a converter profile of the test's own

    // Converts with a separate LibreOffice run (the test's check, independent of the component).
    QString convert(const QString& source, const QString& format)
    {
        const QString outDir = m_dir.filePath("converted");
        QDir().mkpath(outDir);
        run("soffice", {"-env:UserInstallation=" + QUrl::fromLocalFile(m_office).toString(),
                        "--headless", "--convert-to", format, "--outdir", outDir, source});
        const QString ext = format.section(':', 0, 0);
        const QString out = outDir + "/" + QFileInfo(source).completeBaseName() + "." + ext;
        return QFileInfo::exists(out) ? out : QString();
    }

private slots:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable("soffice").isEmpty())
            QSKIP("LibreOffice is not installed (scripts/setup.sh installs it)");
        m_office = m_dir.filePath("checker-profile");
    }

    void docx_removesEveryHeaderAndFooterAndKeepsOtherParts()
    {
        const QString path = m_dir.filePath("sections.docx");
        QVERIFY(makeDocx(path));
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                        QFileDevice::ReadGroup);
        const QJsonObject before = dump(path);
        QVERIFY(strip(path));
        const QJsonObject after = dump(path);

        const QJsonObject entries = after["entries"].toObject();
        const QJsonObject texts = after["texts"].toObject();
        QVERIFY(!containsMarker(texts));
        for (const QString& name : entries.keys())
            QVERIFY2(!name.contains("header") && !name.contains("footer"), qPrintable(name));
        QVERIFY(!texts["word/document.xml"].toString().contains("Reference"));
        QVERIFY(!texts["[Content_Types].xml"].toString().contains("header"));
        QVERIFY(!texts["word/_rels/document.xml.rels"].toString().contains("footer"));
        QVERIFY(texts["word/document.xml"].toString().contains("two  spaces"));
        const QJsonObject old = before["entries"].toObject();
        for (const char* unchanged : {"word/styles.xml", "word/settings.xml", "_rels/.rels"})
            QCOMPARE(entries[unchanged], old[unchanged]);
        QCOMPARE(QFileInfo(path).permissions() & 0x0fff,
                 QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ReadGroup);
        // No temporary file is left beside it.
        QCOMPARE(QDir(m_dir.path()).entryList({".~*"}, QDir::Files | QDir::Hidden), QStringList{});

        // LibreOffice still opens it and finds the whole body.
        const QString text = convert(path, "txt:Text");
        QVERIFY(!text.isEmpty());
        QFile file(text);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString body = QString::fromUtf8(file.readAll());
        QVERIFY(body.contains("BODY first section") && body.contains("BODY third section"));
    }

    void docxWrittenByLibreOffice_isStripped()
    {
        const QString source = m_dir.filePath("lo-source.docx");
        QVERIFY(makeDocx(source));
        const QString odt = convert(source, "odt");
        QVERIFY(!odt.isEmpty());
        const QString written = convert(odt, "docx");
        QVERIFY(!written.isEmpty());
        QVERIFY(containsMarker(dump(written)["texts"].toObject()));
        QVERIFY(strip(written));
        QVERIFY(!containsMarker(dump(written)["texts"].toObject()));
    }

    void doc_removesHeadersThroughOneOfficeProcess()
    {
        const QString source = m_dir.filePath("word97.docx");
        QVERIFY(makeDocx(source));
        const QString doc = convert(source, "doc");
        QVERIFY(!doc.isEmpty());
        const QString second = m_dir.filePath("second.doc");
        QVERIFY(QFile::copy(doc, second));
        QVERIFY(containsMarker(dump(convert(second, "docx"))["texts"].toObject()));

        qint64 officeDuringBatch = 0;
        {
            auto keeper = ComponentFactory::create("DEVADI.DeleteHeader");
            QVERIFY(strip(doc));
            officeDuringBatch = OfficeSession::helperProcessId();
            QVERIFY(officeDuringBatch != 0);
            QVERIFY(strip(second));
            QCOMPARE(OfficeSession::helperProcessId(), officeDuringBatch);
        }
        QCOMPARE(OfficeSession::helperProcessId(), 0); // released with the last instance

        for (const QString& path : {doc, second}) {
            const QString asDocx = convert(path, "docx");
            QVERIFY(!asDocx.isEmpty());
            const QJsonObject texts = dump(asDocx)["texts"].toObject();
            QVERIFY(!containsMarker(texts));
            QVERIFY(texts["word/document.xml"].toString().contains("BODY second section"));
        }
    }

    void failures_leaveTheOriginalUntouched_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content"); // "@docx" builds a real document
        QTest::addColumn<QString>("access");
        QTest::addColumn<bool>("readOnly");
        const QString right = HeaderRemoval::accessString();
        QTest::newRow("wrong access string") << "a.docx" << QByteArray("@docx") << "X" << false;
        QTest::newRow("read-only file") << "b.docx" << QByteArray("@docx") << right << true;
        QTest::newRow("other extension") << "c.docm" << QByteArray("@docx") << right << false;
        QTest::newRow("not a zip") << "d.docx" << QByteArray("plain text") << right << false;
        QTest::newRow("empty") << "e.doc" << QByteArray() << right << false;
        QTest::newRow("text named .doc") << "f.doc" << QByteArray("hello\n") << right << false;
        QTest::newRow("corrupt compound file")
            << "g.doc" << QByteArray::fromHex("d0cf11e0a1b11ae1") + QByteArray(3000, 'x') << right
            << false;
        // An encrypted OOXML document is a compound file, not a zip.
        QTest::newRow("encrypted docx")
            << "h.docx" << QByteArray::fromHex("d0cf11e0a1b11ae1") + QByteArray(600, '\0')
            << right << false;
    }

    void failures_leaveTheOriginalUntouched()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(QString, access);
        QFETCH(bool, readOnly);
        const QString path = m_dir.filePath("fail-" + name);
        if (content == "@docx") {
            QVERIFY(makeDocx(path));
        } else {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        if (readOnly)
            QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup);
        const Snapshot before = snapshot(path);
        auto component = ComponentFactory::create("devadi.deleteheader");
        QVERIFY(component);
        QVERIFY(!component->WORDRemoveHeadersFooters(path, access));
        QCOMPARE(snapshot(path), before);
        QCOMPARE(QDir(m_dir.path()).entryList({".~*"}, QDir::Files | QDir::Hidden), QStringList{});
    }

    void damagedDocx_isRefusedOrRepairedButNeverDamaged()
    {
        const QString good = m_dir.filePath("whole.docx");
        QVERIFY(makeDocx(good));
        QFile file(good);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();

        // Truncated: refused, untouched.
        const QString truncated = m_dir.filePath("truncated.docx");
        QFile cut(truncated);
        QVERIFY(cut.open(QIODevice::WriteOnly));
        cut.write(bytes.left(bytes.size() * 2 / 3));
        cut.close();
        Snapshot before = snapshot(truncated);
        QVERIFY(!strip(truncated));
        QCOMPARE(snapshot(truncated), before);

        // A zip without a Word document in it: refused.
        const QString otherZip = m_dir.filePath("archive.docx");
        run("/usr/bin/python3",
            {"-c", "import zipfile,sys; zipfile.ZipFile(sys.argv[1],'w').writestr('a.txt','x')",
             otherZip});
        before = snapshot(otherZip);
        QVERIFY(!strip(otherZip));
        QCOMPARE(snapshot(otherZip), before);

        // A header part referenced but missing: the references go with it, the result is sound.
        const QString missing = m_dir.filePath("missing-part.docx");
        run("/usr/bin/python3",
            {"-c",
             "import zipfile,sys\n"
             "src=zipfile.ZipFile(sys.argv[1]); dst=zipfile.ZipFile(sys.argv[2],'w')\n"
             "[dst.writestr(i, src.read(i)) for i in src.infolist() if i.filename!='word/header1.xml']\n"
             "dst.close()",
             good, missing});
        QVERIFY(strip(missing));
        QVERIFY(!containsMarker(dump(missing)["texts"].toObject()));
    }

    void readOnlyFolder_refusedBeforeAnythingIsWritten()
    {
        if (::geteuid() == 0)
            QSKIP("permissions do not bind the superuser");
        QTemporaryDir dir;
        const QString path = dir.filePath("locked.docx");
        QVERIFY(makeDocx(path));
        QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        const Snapshot before = snapshot(path);
        QVERIFY(!strip(path));
        QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                              QFileDevice::ExeOwner);
        QCOMPARE(snapshot(path), before);
    }

    void unknownIdentifier_createsNothing()
    {
        QVERIFY(!ComponentFactory::create("DEVADI.Other"));
    }
};

QTEST_GUILESS_MAIN(TestDeleteHeader)
#include "test_deleteheader.moc"
