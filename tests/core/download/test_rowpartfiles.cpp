// Part files that no row can continue any more go; parts a row can still continue, and files
// the program did not write, stay.
#include "core/base/settingsstore.h"
#include "core/base/userpaths.h"
#include "core/download/downloadengine.h"
#include "core/download/downloadrequeue.h"
#include "core/download/rowpartfiles.h"
#include "core/download/urlbatchreplace.h"
#include "core/net/httptransfer.h"
#include "core/net/resumablepart.h"
#include "support/fakesiteprocess.h"
#include "support/testenvironment.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

// What happens to a stopped row before its part file is checked. The part survives in two cases,
// Requeue and RequeueAfterRename: address and folder are unchanged there and the note is intact.
enum class Step {
    RemoveRow,
    ClearList,
    Requeue,
    RequeueAfterAddressReplaced,
    RequeueOntoNextCandidate,
    RequeueAfterRename,
    RequeueIntoAnotherFolder,
    RequeueWithDamagedNote,
    RequeueWithoutNote,
};

// True only when the whole content was taken. An existing file is emptied first, which the
// damaged-note step relies on; a missing folder makes the open fail.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A part of 100 bytes of a 4 MB file (big enough to be worth continuing), with the note a
// road leaves after a stop.
QString leavePart(const QString& target, const QString& address)
{
    // The part's file name depends on both target and address, so the same target with another
    // address gives another file.
    const ResumablePart part(target, address);
    HttpAnswer answer;
    answer.status = 200;
    answer.length = 4'000'000;
    answer.validator = "\"v1\"";
    // The note is written for a part that already exists. An empty result tells the caller that
    // one of the two failed.
    if (!writeFile(part.path(), QByteArray(100, 'x')) || !part.remember(answer))
        return {};
    return part.path();
}

// Files beside a part with names like its own, that the program never wrote.
QStringList foreignFilesBeside(const QString& partPath)
{
    const QFileInfo part(partPath);
    QString otherHash = part.fileName();
    // The name ends in eight characters of hash and ".part", 13 characters together. In
    // ".r.bin.0badf00d.part", 20 long, the hash starts at index 7.
    otherHash.replace(otherHash.size() - 13, 8, QStringLiteral("0badf00d"));
    // Each name misses the real one by a single detail: an extra ending, no leading dot, another
    // hash, or a note with an extra ending. A removal by loose pattern would take one of them.
    return {partPath + QStringLiteral(".bak"), part.dir().filePath(part.fileName().mid(1)),
            part.dir().filePath(otherHash), partPath + QStringLiteral(".part-info.old")};
}

QStringList missing(const QStringList& paths)
{
    // Returns the paths and not a count, so a failed comparison names the file that is gone.
    QStringList gone;
    for (const QString& path : paths) {
        if (!QFileInfo::exists(path))
            gone << path;
    }
    return gone;
}

// The bytes the fault server's resumable file holds start arriving slowly enough to stop.
QString slowAddress(const FakeSiteProcess& server, const QString& name)
{
    // The time in the address makes it differ from run to run, so no test meets an address used
    // earlier.
    return server.url(QStringLiteral("/f/resumable/") + name +
                      QStringLiteral("?size=4000000&rate=8&run=") +
                      QString::number(QDateTime::currentMSecsSinceEpoch()));
}

} // namespace

// Lets QTest carry a Step in a data column. It has to stand outside the namespace and before the
// first addColumn<Step>.
Q_DECLARE_METATYPE(Step)

class TestRowPartFiles : public QObject
{
    Q_OBJECT

    FakeSiteProcess m_server;

private slots:
    void initTestCase()
    {
        // One server serves the whole class. Port 0 leaves the choice of a free port to the
        // system, so the tests build their addresses with url().
        QVERIFY(m_server.start(QStringLiteral(ZIYUAN_BINARY_DIR "/tests/faultserver/faultserver"),
                               {QStringLiteral("--port"), QStringLiteral("0"),
                                QStringLiteral("--lifetime"), QStringLiteral("280"),
                                QStringLiteral("--hold"), QStringLiteral("20")}));
    }

    void init()
    {
        // The engine test makes its own DownloadEngine, which must start from the defaults and not
        // from settings left by another run.
        QFile::remove(UserPaths::settingsFile());
        SettingsStore::reload();
    }

    void partOfAStoppedRow_data()
    {
        QTest::addColumn<Step>("step");
        QTest::addColumn<bool>("partStays");
        QTest::newRow("the row is removed") << Step::RemoveRow << false;
        QTest::newRow("the list is emptied") << Step::ClearList << false;
        QTest::newRow("re-queued as it was: continued later") << Step::Requeue << true;
        // Bytes from the old address must not be continued with bytes from a new one.
        QTest::newRow("re-queued after the address was replaced")
            << Step::RequeueAfterAddressReplaced << false;
        QTest::newRow("re-queued onto the next candidate")
            << Step::RequeueOntoNextCandidate << false;
        // The answer may settle another name or type: the part still belongs to the row.
        QTest::newRow("re-queued under another name: continued later")
            << Step::RequeueAfterRename << true;
        QTest::newRow("re-queued into another folder") << Step::RequeueIntoAnotherFolder << false;
        // Without a readable note nothing tells which answer the 100 bytes came from, so they
        // cannot be continued.
        QTest::newRow("re-queued with a damaged note") << Step::RequeueWithDamagedNote << false;
        QTest::newRow("re-queued without its note") << Step::RequeueWithoutNote << false;
    }

    void partOfAStoppedRow()
    {
        QFETCH(Step, step);
        QFETCH(bool, partStays);
        QTemporaryDir dir;
        DownloadList list;
        // Made before the first row, because it follows the list by itself. Later the test changes
        // just the list, and the removals must come from that.
        RowPartFiles parts(list);
        const QString address = QStringLiteral("http://h/f/a.pdf?v=1");
        const int id =
            list.add(address, QStringLiteral("a"), QStringLiteral("pdf"), dir.path() + '/', {});
        // What a transfer that was stopped leaves: a part named after the row, a failed row.
        list.setState(id, DownloadState::Downloading);
        const QString part = leavePart(list.fullPath(id), address);
        QVERIFY(!part.isEmpty());
        // Ties this exact file to the row. Removal goes by this path and not by a search for
        // similar names.
        parts.opened(id, part);
        list.setSizeText(id, QStringLiteral("下载取消"));
        // The row must end up failed, since requeueFailed picks its rows by that state.
        list.setState(id, DownloadState::Failed);
        const QStringList foreign = foreignFilesBeside(part);
        for (const QString& path : foreign)
            QVERIFY(writeFile(path, "not ours"));

        switch (step) {
        case Step::RemoveRow:
            list.remove(id);
            break;
        case Step::ClearList:
            list.clear();
            break;
        case Step::RequeueAfterAddressReplaced:
            UrlBatchReplace::replaceAll(list, QStringLiteral("v=1"), QStringLiteral("v=2"));
            DownloadRequeue::requeueFailed(list);
            break;
        case Step::RequeueAfterRename:
            // The part keeps the file name made from "a.pdf" although the row is now "b.doc"; it
            // must still be found through the row.
            list.setName(id, QStringLiteral("b"));
            list.setType(id, QStringLiteral("doc"));
            DownloadRequeue::requeueFailed(list);
            break;
        case Step::RequeueIntoAnotherFolder:
            // The new folder does not exist and need not: the changed setting alone is enough to
            // give up the part.
            list.setFolder(id, dir.filePath(QStringLiteral("elsewhere")) + u'/');
            DownloadRequeue::requeueFailed(list);
            break;
        case Step::RequeueWithDamagedNote:
            // The note is replaced by JSON that breaks off after the first key.
            QVERIFY(writeFile(part + ResumablePart::kNoteSuffix, "{\"address\":"));
            DownloadRequeue::requeueFailed(list);
            break;
        case Step::RequeueWithoutNote:
            QVERIFY(QFile::remove(part + ResumablePart::kNoteSuffix));
            DownloadRequeue::requeueFailed(list);
            break;
        case Step::RequeueOntoNextCandidate:
            // The bar separates candidate addresses. The first one has failed, so the re-queue
            // moves on to the mirror and the old part loses its use.
            list.setAddresses(id, address + QStringLiteral("|http://mirror/a.pdf"));
            DownloadRequeue::requeueFailed(list);
            break;
        case Step::Requeue:
            DownloadRequeue::requeueFailed(list);
            break;
        }
        // Runs the events already waiting, so work the list change has queued is done before the
        // checks.
        QTest::qWait(0);

        QCOMPARE(QFileInfo::exists(part), partStays);
        // In the skipped step the test deleted the note itself, so its absence would prove
        // nothing.
        if (step != Step::RequeueWithoutNote)
            QCOMPARE(QFileInfo::exists(part + ResumablePart::kNoteSuffix), partStays);
        // The record has to agree with the disk: a row whose part is gone must not name it any
        // more.
        QCOMPARE(parts.partOf(id).isEmpty(), !partStays);
        QCOMPARE(missing(foreign), QStringList());
    }

    void manyPartsGoOnAWorker()
    {
        QTemporaryDir dir;
        DownloadList list;
        RowPartFiles parts(list);
        QStringList made;
        QStringList foreign;
        // Three times the number that is removed on the calling thread, so clearing the list has
        // to hand the work to a worker.
        for (int i = 0; i < RowPartFiles::kRemovalsOnThisThread * 3; ++i) {
            const QString address = QStringLiteral("http://h/f/%1.pdf").arg(i);
            const int id =
                list.add(address, QString::number(i), QStringLiteral("pdf"), dir.path() + '/', {});
            made << leavePart(list.fullPath(id), address);
            parts.opened(id, made.last());
            // Only the names are collected here; the files are written after the loop.
            foreign << foreignFilesBeside(made.last());
        }
        // Rows that never started have no part to look for.
        for (int i = 0; i < 1000; ++i)
            list.add(QStringLiteral("http://h/u/%1").arg(i), QStringLiteral("u"), {}, dir.path(),
                     {});
        for (const QString& path : std::as_const(foreign))
            QVERIFY(writeFile(path, "not ours"));

        list.clear();
        // clear() may return while the worker is still deleting, so this polls instead of checking
        // once.
        QTRY_COMPARE(missing(made).size(), made.size());
        // The notes are looked for separately. Hidden is needed because the names begin with a
        // dot, and the pattern leaves out the foreign ".part-info.old" files.
        QTRY_VERIFY(QDir(dir.path())
                        .entryList({QStringLiteral("*.part-info")}, QDir::Files | QDir::Hidden)
                        .isEmpty());
        // Checked last, when parts and notes are gone; an earlier look could come before the
        // worker touched a foreign file.
        QCOMPARE(missing(foreign), QStringList());
    }

    void aRowThatWritesAnotherPartDropsTheOneItLeft()
    {
        QTemporaryDir dir;
        DownloadList list;
        RowPartFiles parts(list);
        const int id = list.add(QStringLiteral("http://h/a.pdf"), QStringLiteral("a"),
                                QStringLiteral("pdf"), dir.path() + '/', {});
        const QString first = leavePart(list.fullPath(id), QStringLiteral("http://h/a.pdf"));
        parts.opened(id, first);
        // Same target, other address: a second part file beside the first.
        const QString second = leavePart(list.fullPath(id), QStringLiteral("http://h/a2.pdf"));
        parts.opened(id, second);
        // Checked without waiting: opened() itself drops the part the row had before.
        QVERIFY(!QFileInfo::exists(first));
        QVERIFY(QFileInfo::exists(second));
        // Naming the same part again must not count as leaving it, or the row would delete the
        // file it is writing.
        parts.opened(id, second);
        QVERIFY(QFileInfo::exists(second));
    }

    // The roads name their parts to the engine: the exact file they leave after a stop goes
    // with its row, on both roads.
    void engineFollowsThePartsOfBothRoads_data()
    {
        QTest::addColumn<int>("method");
        QTest::addColumn<bool>("unload");
        QTest::newRow("method 1, row removed") << 1 << false;
        QTest::newRow("method 2, row removed") << 2 << false;
        QTest::newRow("method 1, window unloaded") << 1 << true;
        QTest::newRow("method 2, window unloaded") << 2 << true;
    }

    void engineFollowsThePartsOfBothRoads()
    {
        QFETCH(int, method);
        QFETCH(bool, unload);
        QTemporaryDir dir;
        DownloadEngine engine;
        DownloadOptions options = engine.options();
        options.method = method;
        options.threadCount = 2;
        engine.setOptions(options);
        DownloadList& list = engine.list();
        const int id = list.add(slowAddress(m_server, QStringLiteral("r.bin")), QStringLiteral("r"),
                                QStringLiteral("bin"), dir.path(), {});
        // Has the form of a part name for r.bin, but with an invented hash. It is put there before
        // the start, when the real part's name is not yet known.
        const QString foreign = dir.filePath(QStringLiteral(".r.bin.0badf00d.part"));
        QVERIFY(writeFile(foreign, "not ours"));
        engine.scheduler().startDownloads();
        // Stopping earlier could leave no part at all, so the test waits until the road has named
        // its file and bytes are in it.
        QTRY_VERIFY_WITH_TIMEOUT(!engine.partFiles().partOf(id).isEmpty() &&
                                     QFileInfo(engine.partFiles().partOf(id)).size() > 0,
                                 20000);
        const QString part = engine.partFiles().partOf(id);
        // The note can appear later than the first bytes, so it gets a wait of its own.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(part + ResumablePart::kNoteSuffix), 20000);
        engine.scheduler().stopAllDownloads();
        QTRY_VERIFY(!engine.transferring());
        // Gives late events of the stopped transfer time to run. The stop alone must leave the
        // part in place, which the next check confirms.
        QTest::qWait(50);
        QVERIFY2(QFileInfo::exists(part), qPrintable(part));

        // Unloading the window and removing the row are two ways to lose the row; either must take
        // the part and its note along before the call returns.
        if (unload)
            QVERIFY(engine.unloadWindow(0));
        else
            list.remove(id);
        QVERIFY(!QFileInfo::exists(part));
        QVERIFY(!QFileInfo::exists(part + ResumablePart::kNoteSuffix));
        QVERIFY(QFileInfo::exists(foreign));
    }
};

ZIYUAN_CORE_TEST_MAIN(TestRowPartFiles)
#include "test_rowpartfiles.moc"
