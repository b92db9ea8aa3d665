/*
 * Saves a download list or a harvest list through a store into a database file, then opens that
 * file with a second store and compares what comes back. A test opens the store, ties it to its
 * list with startFresh() or attach(), changes the list, and ends the first store by close(true),
 * close(false) or plain destruction. The second half uses the same path, so the file is the link
 * between the halves. The temporary folder is shared by the tests, while init() gives each run a
 * database of its own.
 */
#include "core/download/downloadlist.h"
#include "core/download/sessionstore.h"
#include "core/harvest/harvestlist.h"
#include "core/harvest/harvestliststore.h"
#include "support/testenvironment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Replaces whatever the file held. The default body is four bytes long, which is where the size
// text "4" in the restore table comes from. A failed QVERIFY leaves this helper only, and the
// calling test goes on.
void touch(const QString& path, const QByteArray& bytes = "body")
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Keeps the order of items(), so comparing the result checks the order of the rows as well as
// their names.
QStringList names(const DownloadList& list)
{
    QStringList result;
    for (const DownloadItem& item : list.items())
        result << item.name;
    return result;
}

} // namespace

class TestSessionStore : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and again before each data row, so the counter
    // yields session-1.db, session-2.db and so on. No run meets rows stored by another one.
    void init()
    {
        QVERIFY(m_dir.isValid());
        m_path = m_dir.filePath(QStringLiteral("session-%1.db").arg(++m_run));
    }

    void rowsComeBackWithEveryFieldAndInTheListsOrder()
    {
        {
            DownloadList list;
            // The store holds on to the list, so it is declared after it: locals are destroyed in
            // reverse order, and the store goes first.
            DownloadSessionStore store(list);
            QCOMPARE(store.open(m_path), RowStore::Status::Ready);
            store.startFresh();
            list.add(QStringLiteral("http://h/b|http://m/b"), QStringLiteral("乙"),
                     QStringLiteral("doc"), m_dir.path(), QStringLiteral("http://h/page"));
            list.add(QStringLiteral("http://h/a"), QStringLiteral("甲"), QString(), m_dir.path(),
                     QString());
            list.add(QStringLiteral("http://h/c"), QStringLiteral("丙"), QString(), m_dir.path(),
                     QString());
            // Rows are addressed by position, counted from 1. Here 3 is still 丙, the third row
            // added.
            list.setState(3, DownloadState::Failed);
            list.setSizeText(3, QStringLiteral("下载失败"));
            // The rows were added as b, a, c. Sorting by address makes them 甲, 乙, 丙, so the stored
            // order has to differ from the order of adding.
            list.sortRows([](const DownloadItem& a, const DownloadItem& b) {
                return a.addresses < b.addresses;
            });
            list.remove(3); // 丙
            store.close(true);
        }
        DownloadList list;
        DownloadSessionStore store(list);
        QCOMPARE(store.open(m_path), RowStore::Status::Ready);
        // 丙 was failed and then removed, so it must not be counted; the two waiting rows are what
        // is left.
        QCOMPARE(store.unfinishedCount(), 2);
        store.restore();
        QCOMPARE(names(list), (QStringList{QStringLiteral("甲"), QStringLiteral("乙")}));
        // 乙 was added first but stands second after the sort. Position 2 therefore shows that its
        // fields moved together with it.
        const DownloadItem second = list.item(2);
        QCOMPARE(second.addresses, QStringLiteral("http://h/b|http://m/b"));
        QCOMPARE(second.type, QStringLiteral("doc"));
        QCOMPARE(second.referer, QStringLiteral("http://h/page"));
        QCOMPARE(second.folder, m_dir.path());
        // No state was set on this row, so Waiting is the state add() gave it.
        QCOMPARE(second.state, DownloadState::Waiting);
    }

    // A store that goes away without being closed still writes what was pending.
    void aStoreGoneWithChangesPendingKeepsThem()
    {
        {
            DownloadList list;
            DownloadSessionStore store(list);
            QCOMPARE(store.open(m_path), RowStore::Status::Ready);
            store.startFresh();
            list.add(QStringLiteral("http://h/a"), QStringLiteral("甲"), QString(), m_dir.path(),
                     QString());
            // Nothing flushes or closes the store after this change. It can reach the file only
            // while the store is being destroyed at the end of the block, when the list still
            // exists.
            list.setState(1, DownloadState::Failed);
        }
        DownloadList list;
        DownloadSessionStore store(list);
        QCOMPARE(store.open(m_path), RowStore::Status::Ready);
        QCOMPARE(store.storedCount(), 1);
        store.restore();
        // restore() without an argument leaves a failed row failed; putting it back in the queue
        // has to be asked for.
        QCOMPARE(list.state(1), DownloadState::Failed);
    }

    // How each stored row comes back, by its state and the file at its target.
    void restoredRowsAreSettled_data()
    {
        // The columns state, file and requeueFailed set the scene, while restored and sizeText are
        // what the row must show afterwards. The size text stored beforehand is 下载失败 for each
        // case, so an empty or numeric result means that restoring replaced it.
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("file"); // "": none, "before": made before the row was
                                           // queued, "after": made after
        QTest::addColumn<bool>("requeueFailed");
        QTest::addColumn<int>("restored");
        QTest::addColumn<QString>("sizeText");
        using D = DownloadState;
        // With no file at the target the transfer has to run again, and the old size text is
        // dropped.
        QTest::newRow("transferring waits again")
            << int(D::Downloading) << "" << false << int(D::Waiting) << "";
        // The file is newer than the row, so it counts as the row's own result: the row is
        // completed and takes the file's size, 4 bytes.
        QTest::newRow("transferring, file placed before the end was kept")
            << int(D::Downloading) << "after" << false << int(D::Completed) << "4";
        QTest::newRow("waiting, file placed before the end was kept")
            << int(D::Waiting) << "after" << false << int(D::Completed) << "4";
        // The file was there before the row was queued. The row goes on waiting and even its
        // stored size text is left alone.
        QTest::newRow("waiting, an older file of that name is not its own")
            << int(D::Waiting) << "before" << false << int(D::Waiting) << "下载失败";
        QTest::newRow("failed stays failed")
            << int(D::Failed) << "" << false << int(D::Failed) << "下载失败";
        QTest::newRow("failed waits again when asked")
            << int(D::Failed) << "" << true << int(D::Waiting) << "";
        // A completed row is taken as stored, although no file lies at its target.
        QTest::newRow("completed stays completed")
            << int(D::Completed) << "" << false << int(D::Completed) << "下载失败";
    }

    void restoredRowsAreSettled()
    {
        QFETCH(int, state);
        QFETCH(QString, file);
        QFETCH(bool, requeueFailed);
        QFETCH(int, restored);
        QFETCH(QString, sizeText);
        // The run number keeps the targets of the data rows apart, since they share one folder:
        // run 5 uses 文件5.doc. Without it a file from an earlier row could settle a later one.
        const QString target = QDir(m_dir.path()).filePath(QStringLiteral("文件%1.doc").arg(m_run));
        QFile::remove(target);
        if (file == QLatin1String("before")) {
            touch(target);
            // The pause puts a clear gap between the file's time and the moment the row is queued,
            // because their order decides the case.
            QTest::qWait(30);
        }
        {
            DownloadList list;
            DownloadSessionStore store(list);
            QCOMPARE(store.open(m_path), RowStore::Status::Ready);
            store.startFresh();
            // Base name and type together must give the target again: 文件5 and doc make 文件5.doc.
            // Otherwise the restored row would look for another file.
            list.add(QStringLiteral("http://h/x"), QFileInfo(target).completeBaseName(),
                     QStringLiteral("doc"), m_dir.path(), QString());
            list.setState(1, DownloadState(state));
            list.setSizeText(1, QStringLiteral("下载失败"));
            // State and size text are written out now, so the stored row is older than a file
            // placed below.
            store.flush();
            if (file == QLatin1String("after")) {
                QTest::qWait(30);
                touch(target);
            }
            // Ends without closing, as a killed program does (the store writes nothing more).
            store.close(false);
        }
        DownloadList list;
        DownloadSessionStore store(list);
        QCOMPARE(store.open(m_path), RowStore::Status::Ready);
        store.restore(requeueFailed);
        QCOMPARE(list.count(), 1);
        QCOMPARE(int(list.state(1)), restored);
        QCOMPARE(list.sizeText(1), sizeText);
        // The percent text is set when restoring turns a row into a completed one. A row stored as
        // completed is left out, as this test never gave it a percent text.
        if (restored == int(DownloadState::Completed) && state != restored)
            QCOMPARE(list.percentText(1), QStringLiteral("100%"));
    }

    // Rows 1 and 2 both lead to 同名.doc, so a file of that name proves nothing about either of
    // them. Rows 3 and 4 share 别名.doc, but there row 3 is already completed and has the claim.
    void aFileTwoRowsCouldNameIsNobodysOwn()
    {
        const QString target = QDir(m_dir.path()).filePath(QStringLiteral("同名.doc"));
        {
            DownloadList list;
            DownloadSessionStore store(list);
            QCOMPARE(store.open(m_path), RowStore::Status::Ready);
            store.startFresh();
            list.add(QStringLiteral("http://h/1"), QStringLiteral("同名"), QStringLiteral("doc"),
                     m_dir.path(), QString());
            list.add(QStringLiteral("http://h/2"), QStringLiteral("同名"), QStringLiteral("doc"),
                     m_dir.path(), QString());
            list.add(QStringLiteral("http://h/3"), QStringLiteral("别名"), QStringLiteral("doc"),
                     m_dir.path(), QString());
            list.setState(3, DownloadState::Completed);
            list.add(QStringLiteral("http://h/4"), QStringLiteral("别名"), QStringLiteral("doc"),
                     m_dir.path(), QString());
            store.close(false);
        }
        // Both files must be newer than the rows. If they were older, their age alone would keep
        // the rows waiting and the shared name would go untested.
        QTest::qWait(30);
        touch(target);
        touch(QDir(m_dir.path()).filePath(QStringLiteral("别名.doc")));
        DownloadList list;
        DownloadSessionStore store(list);
        QCOMPARE(store.open(m_path), RowStore::Status::Ready);
        store.restore();
        QCOMPARE(list.state(1), DownloadState::Waiting);
        QCOMPARE(list.state(2), DownloadState::Waiting);
        // The completed row owns its file; the other row of that name still waits.
        QCOMPARE(list.state(4), DownloadState::Waiting);
    }

    void aDiscardedSessionOffersNothingAndAnEmptyOneIsRemoved()
    {
        // The list stands outside the block because both stores use it in turn. The first store is
        // gone before the second opens the same file.
        DownloadList list;
        {
            DownloadSessionStore store(list);
            QCOMPARE(store.open(m_path), RowStore::Status::Ready);
            store.startFresh();
            list.add(QStringLiteral("http://h/a"), QStringLiteral("甲"), QString(), QString(),
                     QString());
            // The row is still in the list when the session is discarded, and the next open must
            // find nothing stored all the same.
            store.discard();
            list.clear();
            store.close(false);
        }
        DownloadSessionStore store(list);
        QCOMPARE(store.open(m_path), RowStore::Status::Ready);
        QCOMPARE(store.storedCount(), 0);
        store.startFresh();
        // Closing with true while no row is stored deletes the database file.
        store.close(true);
        QVERIFY(!QFile::exists(m_path));
    }

    void harvestRowsComeBackAndANormalCloseDiscardsThem()
    {
        {
            HarvestList list;
            HarvestListStore store;
            QCOMPARE(store.open(m_path), RowStore::Status::Ready);
            // The harvest store is tied to its list after opening, and changes made from here on
            // are stored. Harvest rows count from 0, unlike download rows.
            store.attach(list);
            list.addEntry(QStringLiteral("标题一"), QStringLiteral("http://h/1"),
                          QStringLiteral("http://h/p1"), QStringLiteral("doc"), m_dir.path());
            list.addEntry(QStringLiteral("标题二"), QStringLiteral("http://h/2"),
                          QStringLiteral("http://h/p2"), QString(), QString());
            list.addEntry(QStringLiteral("标题三"), QStringLiteral("http://h/3"), QString(),
                          QString(), QString());
            list.setState(0, QStringLiteral("分析完成"));
            list.setSavedFileName(0, QStringLiteral("标题一.doc"));
            // Drops 标题三, which leaves two entries for the next open.
            list.removeRowAt(2);
            // Closing with true does not by itself throw rows away: the next open still counts
            // two.
            store.close(true);
        }
        HarvestList list;
        HarvestListStore store;
        QCOMPARE(store.open(m_path), RowStore::Status::Ready);
        QCOMPARE(store.storedCount(), 2);
        store.attach(list);
        store.restore();
        QCOMPARE(list.count(), 2);
        QCOMPARE(list.entry(0).title, QStringLiteral("标题一"));
        QCOMPARE(list.entry(0).state, QStringLiteral("分析完成"));
        QCOMPARE(list.entry(0).savedFileName, QStringLiteral("标题一.doc"));
        QCOMPARE(list.entry(0).pageAddress, QStringLiteral("http://h/p1"));
        QCOMPARE(list.entry(1).address, QStringLiteral("http://h/2"));
        // A change is written just before the discard, so the file goes although it was in use and
        // the list still holds two rows.
        list.setState(1, QStringLiteral("正在分析"));
        store.flush();
        store.discard();
        store.close(true);
        QVERIFY(!QFile::exists(m_path));
    }

private:
    QTemporaryDir m_dir;
    QString m_path;
    // Counted up before use, so the first run gets 1. It names the database and also the target
    // file of the restore table.
    int m_run = 0;
};

ZIYUAN_CORE_TEST_MAIN(TestSessionStore)
#include "test_sessionstore.moc"
