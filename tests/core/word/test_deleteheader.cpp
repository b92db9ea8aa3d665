/*
 * Runs the header and footer removal on real documents through LibreOffice and judges it by the
 * files left on disk. Documents are copied from the fixtures, written here or made by a Python
 * script, and carry HDRMARK and FTRMARK in the parts that must go. Each call is checked by its
 * return value, lastError() and the file's bytes; a file that must not change is compared by hash
 * and time. One component, m_keeper, is created first and dropped last, so the office process
 * serves the cases in between. The kill case ends that process on purpose, and the next call has
 * to cope.
 */
#include "componentfactory.h"
#include "core/word/headerremoval.h"
#include "officesession.h"
#include "support/testenvironment.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const QString kFixtureDir = QStringLiteral(ZIYUAN_TEST_DATA_DIR "/core/word/fixtures");
const QString kFixtures = kFixtureDir + QStringLiteral("/wordfixtures.py");

// Runs the fixture script and waits up to two minutes. False also covers a Python that did not
// start, so callers can check this one value.
bool fixture(const QStringList& args)
{
    QProcess process;
    process.start(QStringLiteral("/usr/bin/python3"), QStringList{kFixtures} + args);
    return process.waitForFinished(120000) && process.exitCode() == 0;
}

// A file that cannot be read gives the same empty bytes as an empty one.
QByteArray bytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void write(const QString& path, const QByteArray& content)
{
    QFile file(path);
    // A failure here is recorded for the test but returns only from this helper.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// Text as a Word 97 file, a package or a Rich Text file may hold it: 8-bit, UTF-16, or
// inside the package's compressed parts (looked up through the fixture script's dump).
bool holds(const QString& path, const QByteArray& text)
{
    const QByteArray content = bytes(path);
    // A package is a zip file, so its text is compressed and a search through the raw bytes would
    // miss it.
    if (content.startsWith("PK")) {
        QProcess dump;
        dump.start(QStringLiteral("/usr/bin/python3"), {kFixtures, QStringLiteral("dump"), path});
        dump.waitForFinished(60000);
        return dump.readAllStandardOutput().contains(text);
    }
    // Each character followed by a zero byte is little-endian UTF-16 for ASCII text: "AB" becomes
    // 41 00 42 00. Both forms are searched, since a Word 97 file may use either.
    QByteArray wide;
    for (const char c : text)
        wide.append(c).append('\0');
    return content.contains(text) || content.contains(wide);
}

// The hash shows changed content; the time shows a file that was written again with the same
// bytes.
struct Snapshot
{
    QByteArray hash;
    QDateTime modified;
    bool operator==(const Snapshot&) const = default;
};

Snapshot snapshot(const QString& path)
{
    return {QCryptographicHash::hash(bytes(path), QCryptographicHash::Sha256),
            QFileInfo(path).lastModified()};
}

QStringList officeSockets()
{
    // Sockets are not regular files, so the listing needs QDir::System to show them. The user id
    // in the pattern leaves out offices of other users.
    return QDir(QStringLiteral("/tmp"))
        .entryList({QStringLiteral("OSL_PIPE_%1_*").arg(::getuid())}, QDir::System);
}
} // namespace

// The component on real documents, through one office process for the whole program.
class TestDeleteHeader : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<DeleteHeaderComponent> m_keeper; // holds the office for every case
    QStringList m_socketsBefore;

    QString path(const QString& name) const { return m_dir.filePath(name); }

private slots:
    void initTestCase()
    {
        // A skip at this point skips the cases as well, since none of them can work without the
        // office.
        if (QStandardPaths::findExecutable("soffice").isEmpty())
            QSKIP("LibreOffice is not installed (scripts/setup.sh installs it)");
        // Taken before the component exists, so that sockets of offices already running are not
        // blamed on it later.
        m_socketsBefore = officeSockets();
        m_keeper = ComponentFactory::create("DEVADI.DeleteHeader");
        QVERIFY(m_keeper);
    }

    void cleanupTestCase()
    {
        // Letting go of the last holder has to end the office before the checks below look for
        // traces of it. The office killed in an earlier case is covered too: its socket must be
        // gone as well.
        m_keeper.reset();
        QCOMPARE(OfficeSession::helperProcessId(), 0);
        // The office's sockets went with it (other programs' offices may come and go).
        QStringList left;
        for (const QString& socket : officeSockets())
            if (!m_socketsBefore.contains(socket))
                left << socket;
        QCOMPARE(left, QStringList{});
    }

    // One batch over real documents: every outcome the tool knows, side by side.
    void batch_outcomes()
    {
        struct Case
        {
            const char* name;
            const char* reason; // empty: success
            // Untouched covers two kinds of row: a refused file, and one that succeeds because
            // there is nothing to strip.
            enum Check { Untouched, Stripped } check;
            QByteArray kept;  // text that must survive
            QByteArray magic; // the format the result must still have
        };
        // The signature of an OLE compound file, which holds Word 97 documents and also wraps
        // encrypted packages. That is why encrypted.docx is expected to start with it and not with
        // "PK".
        const QByteArray ole = QByteArray::fromHex("d0cf11e0a1b11ae1");
        // Several names contradict their content, as docx-named.doc does. The content has to
        // decide how a file is read, and the result must keep that format under the old name.
        const QList<Case> cases = {
            {"plain.doc", "", Case::Untouched, "BODY", ole},
            {"plain.docx", "", Case::Untouched, "BODY", "PK"},
            {"sections.doc", "", Case::Stripped, "BODY second section", ole},
            {"paper.doc", "", Case::Stripped, "Col 59.", ole},
            {"sections.docx", "", Case::Stripped, "two  spaces", "PK"},
            {"sections-lo.docx", "", Case::Stripped, "BODY third section", "PK"},
            {"picture.doc", "", Case::Stripped, "BODY with a picture", ole},
            {"picture.docx", "", Case::Stripped, "BODY with a picture", "PK"},
            {"footnotes.doc", "", Case::Stripped, "FOOTNOTE stays", ole},
            {"footnotes.docx", "", Case::Stripped, "FOOTNOTE stays", "PK"},
            {"rtf-named.doc", "", Case::Stripped, "BODY rich text", "{\\rtf"},
            {"html-named.doc", "", Case::Untouched, "BODY web page", "<html"},
            {"docx-named.doc", "", Case::Stripped, "BODY second section", "PK"},
            {"doc-named.docx", "", Case::Stripped, "BODY second section", ole},
            {"link.doc", "", Case::Stripped, "BODY second section", ole},
            {"hardlinked.docx", "", Case::Stripped, "BODY third section", "PK"},
            {"readonly.doc", "只读文件", Case::Untouched, "HDRMARK", ole},
            {"encrypted.docx", "文件已加密", Case::Untouched, {}, ole},
            {"encrypted.doc", "文件已加密", Case::Untouched, {}, ole},
            {"text.doc", "不是Word文档", Case::Untouched, "hello", "hello"},
        };

        // The documents, made by LibreOffice (fixtures) and by the fixture script.
        for (const char* doc : {"plain.doc", "sections.doc", "paper.doc", "picture.doc",
                                "footnotes.doc", "sections-lo.docx", "encrypted.doc"})
            QVERIFY(QFile::copy(kFixtureDir + "/" + doc, path(doc)));
        QVERIFY(fixture({"variant", "plain", path("plain.docx")}));
        QVERIFY(fixture({"docx", path("sections.docx")}));
        QVERIFY(fixture({"variant", "picture", path("picture.docx")}));
        QVERIFY(fixture({"variant", "footnotes", path("footnotes.docx")}));
        // The header holds escaped braces and a nested group, so the first closing brace is not
        // its end. A cut made there would damage the file or leave header text behind.
        write(path("rtf-named.doc"),
              "{\\rtf1\\ansi{\\fonttbl{\\f0 Times;}}{\\header\\pard HDRMARK rich \\{brace\\} "
              "{\\b text}\\par}{\\footerf\\pard FTRMARK rich\\par}\\pard BODY rich text\\par}");
        write(path("html-named.doc"), "<html><head><meta charset=\"utf-8\"><title>t</title></head>"
                                      "<body><p>BODY web page</p></body></html>");
        QVERIFY(fixture({"docx", path("docx-named.doc")}));
        QVERIFY(QFile::copy(kFixtureDir + "/sections.doc", path("doc-named.docx")));
        QVERIFY(QFile::copy(kFixtureDir + "/sections.doc", path("linked-target.doc")));
        // On Unix QFile::link() makes a symbolic link, so the hard link below needs the system
        // call.
        QVERIFY(QFile::link(path("linked-target.doc"), path("link.doc")));
        QVERIFY(fixture({"docx", path("hardlinked.docx")}));
        // Both names now lead to one file. Saving by putting a new file in place of the old would
        // part them and leave the header in second-name.docx.
        QCOMPARE(::link(QFile::encodeName(path("hardlinked.docx")).constData(),
                        QFile::encodeName(path("second-name.docx")).constData()),
                 0);
        QVERIFY(QFile::copy(kFixtureDir + "/sections.doc", path("readonly.doc")));
        QFile::setPermissions(path("readonly.doc"), QFileDevice::ReadOwner);
        // Not a real encrypted document, just enough to be recognised as one: the signature,
        // padding, and the stream name EncryptedPackage in UTF-16. That is 8 + 600 + 32 + 600 =
        // 1240 bytes.
        QByteArray sealed = ole + QByteArray(600, '\0');
        for (const char c : QByteArray("EncryptedPackage"))
            sealed.append(c).append('\0');
        write(path("encrypted.docx"), sealed + QByteArray(600, '\0'));
        write(path("text.doc"), "hello\n");

        // Snapshots are taken after the last document is made and before the first call, so setup
        // work cannot pass for a change.
        QHash<QString, Snapshot> before;
        for (const Case& c : cases)
            before.insert(c.name, snapshot(path(c.name)));
        // Time stamps of untouched files must stay, so a later write would show.
        QTest::qWait(1100);

        for (const Case& c : cases) {
            const QString file = path(c.name);
            const bool ok = m_keeper->WORDRemoveHeadersFooters(file, HeaderRemoval::accessString());
            // Success is expected exactly where the row has no reason; the message shows the
            // component's own error if that does not hold.
            QVERIFY2(ok == QByteArray(c.reason).isEmpty(),
                     qPrintable(QString("%1: %2").arg(c.name, m_keeper->lastError())));
            QCOMPARE(m_keeper->lastError(), QString::fromUtf8(c.reason));
            QVERIFY2(bytes(file).startsWith(c.magic), c.name);
            // The encrypted rows name no text, as nothing in them can be read.
            if (!c.kept.isEmpty())
                QVERIFY2(holds(file, c.kept), c.name);
            if (c.check == Case::Untouched) {
                QVERIFY2(snapshot(file) == before.value(c.name), c.name);
            } else {
                // Both markers must be gone. The rows that may keep them, such as readonly.doc,
                // are Untouched and go through the other branch.
                QVERIFY2(!holds(file, "HDRMARK") && !holds(file, "FTRMARK"), c.name);
                // A second pass finds nothing more to do and leaves the file alone.
                const Snapshot stripped = snapshot(file);
                QVERIFY2(m_keeper->WORDRemoveHeadersFooters(file, HeaderRemoval::accessString()),
                         c.name);
                QVERIFY2(snapshot(file) == stripped, c.name);
            }
        }

        // Links: the symbolic link is still one and its target was edited; both hard links
        // are still one file.
        QVERIFY(QFileInfo(path("link.doc")).isSymLink());
        QVERIFY(!holds(path("linked-target.doc"), "HDRMARK"));
        // The word struct is needed because a function named stat exists beside the type.
        struct stat first
        {
        }, second{};
        QCOMPARE(::stat(QFile::encodeName(path("hardlinked.docx")).constData(), &first), 0);
        QCOMPARE(::stat(QFile::encodeName(path("second-name.docx")).constData(), &second), 0);
        // The same inode and a link count of 2 show that the file was changed in place under both
        // names.
        QCOMPARE(first.st_ino, second.st_ino);
        QCOMPARE(int(first.st_nlink), 2);
        QVERIFY(!holds(path("second-name.docx"), "HDRMARK"));

        // The folder holds only the documents: no lock files, no temporary files.
        QStringList expected{"linked-target.doc", "second-name.docx"};
        // The two names above are helpers of the link rows and have no row of their own; the other
        // files expected in the folder are the cases.
        for (const Case& c : cases)
            expected << c.name;
        expected.sort();
        // Hidden entries are listed as well, because lock files often start with a dot. Both lists
        // are sorted so that they can be compared directly.
        QStringList present =
            QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
        present.sort();
        QCOMPARE(present, expected);
    }

    void officeKilledBetweenFiles_nextFileStillSucceeds()
    {
        QVERIFY(OfficeSession::helperProcessId() != 0);
        qint64 office = 0;
        for (const QString& entry : QDir("/proc").entryList(QDir::Dirs)) {
            QFile stat("/proc/" + entry + "/stat");
            // Folders in /proc that are not processes have no such file, and a process may end
            // while the loop runs.
            if (!stat.open(QIODevice::ReadOnly))
                continue;
            const QByteArray line = stat.readAll();
            // The program name stands in brackets and may itself hold spaces or brackets, so
            // fields are counted from behind the last one. "42 (soffice.bin) S 17 1" leaves "S 17
            // 1", where field 0 is the state and field 1 the parent's id.
            const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
            // Name and parent must both match, so that an office started by somebody else is not
            // killed.
            if (line.contains("(soffice.bin)") &&
                fields.value(1).toLongLong() == OfficeSession::helperProcessId())
                office = entry.toLongLong();
        }
        QVERIFY(office != 0);
        // SIGKILL cannot be caught, so the office has no chance to say goodbye or to clean up, as
        // in a real crash.
        QCOMPARE(::kill(pid_t(office), SIGKILL), 0);

        const QString file = path("after-crash.doc");
        QVERIFY(QFile::copy(kFixtureDir + "/sections.doc", file));
        // The same component is used again without being rebuilt, so the call itself has to notice
        // the dead office and get a working one.
        QVERIFY2(m_keeper->WORDRemoveHeadersFooters(file, HeaderRemoval::accessString()),
                 qPrintable(m_keeper->lastError()));
        QVERIFY(!holds(file, "HDRMARK"));
    }

    void wrongAccessStringOrExtension_refusedUntouched()
    {
        const QString docm = path("macro.docm");
        // The content is the same kind of package that succeeds as .docx, and the access string is
        // right, so the extension is what gets it refused.
        QVERIFY(fixture({"docx", docm}));
        const Snapshot before = snapshot(docm);
        QVERIFY(!m_keeper->WORDRemoveHeadersFooters(docm, HeaderRemoval::accessString()));
        QVERIFY(!m_keeper->WORDRemoveHeadersFooters(path("sections.docx"), "wrong"));
        // This is the message of the second call; for the .docm the refusal alone is checked.
        QCOMPARE(m_keeper->lastError(), QStringLiteral("访问字符串错误"));
        QCOMPARE(snapshot(docm), before);
    }

    void singleNameInReadOnlyFolder_refusedUntouched()
    {
        // The superuser can write whatever the permission bits say, so the refusal could not be
        // provoked.
        if (::geteuid() == 0)
            QSKIP("permissions do not bind the superuser");
        QTemporaryDir dir;
        const QString single = dir.filePath("single.docx");
        QVERIFY(fixture({"docx", single}));
        // The folder loses its write permission while the file keeps its own, so the refusal has
        // to come from looking at the folder.
        QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        const Snapshot before = snapshot(single);
        QVERIFY(!m_keeper->WORDRemoveHeadersFooters(single, HeaderRemoval::accessString()));
        QCOMPARE(m_keeper->lastError(), QStringLiteral("文件夹不可写"));
        // Write permission is given back so that QTemporaryDir can delete the folder's content
        // when the case ends.
        QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                              QFileDevice::ExeOwner);
        QCOMPARE(snapshot(single), before);
    }
};

ZIYUAN_CORE_TEST_MAIN(TestDeleteHeader)
#include "test_deleteheader.moc"
