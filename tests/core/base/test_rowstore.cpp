/*
 * Checks a store that keeps the rows of a list in an SQLite file. markChanged takes just a key;
 * the values are fetched from the row source when a group of changes is written, after an
 * interval, on flush or on close. Tests therefore edit their own Rows map, mark the key, and open
 * the file with a second store to see what arrived. Further tests cover large groups, read in
 * slices between turns of the event loop, and files that cannot be used as they are.
 */
#include "core/base/rowstore.h"
#include "support/testenvironment.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QtEndian>
#include <functional>
#include <memory>

namespace {

// The value lists below follow this order: the title first, then the state.
const QStringList kColumns{QStringLiteral("title"), QStringLiteral("state")};

// The stores share one set of arguments, so a file written by one can be read by the next.
std::unique_ptr<RowStore> makeStore()
{
    return std::make_unique<RowStore>(QStringLiteral("测试列表文件"), QStringLiteral("rows"),
                                      kColumns);
}

// The rows a store keeps, written by hand: key → values.
struct Rows
{
    QMap<qint64, QVariantList> values;
    // The map is looked up at the moment the store asks, so edits made after markChanged are still
    // picked up. An unknown key gives no row.
    RowStore::RowSource source()
    {
        return [this](qint64 key) -> std::optional<RowStore::Row> {
            if (!values.contains(key))
                return std::nullopt;
            return RowStore::Row{key, key, values.value(key)};
        };
    }
};

QByteArray readAll(const QString& path)
{
    QFile file(path);
    // An unreadable file and an empty one both give an empty array.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // Comparing the count catches a write that stopped short.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

// A closed store file with n rows.
void writeStore(const QString& path, int n)
{
    auto store = makeStore();
    Rows rows;
    store->setRowSource(rows.source());
    QCOMPARE(store->open(path), RowStore::Status::Ready);
    for (int key = 1; key <= n; ++key) {
        // The state runs 1, 2, 3, 0 and repeats.
        rows.values[key] = {QStringLiteral("第%1行").arg(key), key % 4};
        store->markChanged(key);
    }
    // Closing writes the rows still waiting, so callers find a complete file that no store holds
    // open.
    store->close();
}

// Sets a 32-bit big-endian field of the SQLite header (user_version 60, application_id 68).
void patchHeader(const QString& path, int offset, quint32 value)
{
    QByteArray bytes = readAll(path);
    qToBigEndian(value, bytes.data() + offset);
    QVERIFY(writeAll(path, bytes));
}

} // namespace

class TestRowStore : public QObject
{
    Q_OBJECT

private slots:
    void rowsComeBackInOrderAfterChangesAndRemovals()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("list.db"));
        {
            auto store = makeStore();
            Rows rows;
            store->setRowSource(rows.source());
            QCOMPARE(store->open(path), RowStore::Status::Ready);
            QVERIFY(store->storedRows().isEmpty());
            // Marked out of order, so the order checked below comes from the store and not from
            // the calls.
            for (qint64 key : {3, 1, 2}) {
                rows.values[key] = {QStringLiteral("行%1").arg(key), 1};
                store->markChanged(key);
            }
            // Puts the first versions in the file, so the changes that follow meet rows already
            // written.
            store->flush();
            rows.values[2] = {QStringLiteral("改过"), 3};
            store->markChanged(2);
            store->markRemoved(3);
            // A row its source no longer knows stays as it was written.
            store->markChanged(99);
        }
        auto store = makeStore();
        QCOMPARE(store->open(path), RowStore::Status::Ready);
        const QVector<RowStore::Row> rows = store->storedRows();
        // Row 3 was removed, and 99 was marked without its source knowing it, which adds nothing.
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0].key, 1);
        QCOMPARE(rows[1].values, (QVariantList{QStringLiteral("改过"), 3}));
        QCOMPARE(store->rowCount(), 2);
        // No flush stands between this and the count, so the count must take waiting removals into
        // account.
        store->markAllRemoved();
        QCOMPARE(store->rowCount(), 0);
        store->closeAndRemove();
        QVERIFY(!QFile::exists(path));
        // SQLite's write-ahead log next to the file has to go with it.
        QVERIFY(!QFile::exists(path + QStringLiteral("-wal")));
    }

    void changesAreGroupedAndReachTheFileWithoutAnExplicitFlush()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("list.db"));
        auto store = makeStore();
        Rows rows;
        store->setRowSource(rows.source());
        QCOMPARE(store->open(path), RowStore::Status::Ready);
        int reads = 0;
        // Replaces the first source with one that counts how often a row is asked for.
        store->setRowSource([&](qint64 key) {
            ++reads;
            return rows.source()(key);
        });
        rows.values[7] = {QStringLiteral("甲"), 1};
        // The loop does not return to the event loop, so no read happens during it. Fifty marks of
        // one key then cost a single read.
        for (int i = 0; i < 50; ++i)
            store->markChanged(7);
        // One group for all fifty changes, once the interval has passed.
        QCOMPARE(reads, 0);
        // Waiting this way keeps the event loop running, without which the interval would not
        // pass.
        QTRY_COMPARE_WITH_TIMEOUT(reads, 1, 2000);
        // What a killed program leaves: the file and its journal as they are now.
        QTest::qWait(50);
        // The first store is still open and holds its file, so the reader gets a copy.
        const QString copy = dir.filePath(QStringLiteral("copy.db"));
        QVERIFY(QFile::copy(path, copy));
        // Committed rows may still be in the write-ahead log alone. SQLite finds the log by the
        // database's name, so the copy is named to match.
        if (QFile::exists(path + QStringLiteral("-wal")))
            QVERIFY(QFile::copy(path + QStringLiteral("-wal"), copy + QStringLiteral("-wal")));
        auto reader = makeStore();
        QCOMPARE(reader->open(copy), RowStore::Status::Ready);
        QCOMPARE(reader->storedRows().size(), 1);
        QCOMPARE(reader->storedRows()[0].values[0].toString(), QStringLiteral("甲"));
    }

    // A group of many rows is read a slice per turn of the event loop, and rows removed or
    // changed meanwhile end up as they last were.
    void aLargeGroupIsReadInSlicesAndEveryRowReachesTheFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("list.db"));
        // Two full slices and 500 rows more, so reading them takes at least three turns.
        const qsizetype total = 2 * RowStore::kRowsReadPerTurn + 500;
        auto store = makeStore();
        Rows rows;
        // Rows can be marked before a source is set, because reading waits for the event loop,
        // which first runs in the wait below.
        QCOMPARE(store->open(path), RowStore::Status::Ready);
        for (qint64 key = 1; key <= total; ++key) {
            rows.values[key] = {QStringLiteral("行%1").arg(key), 0};
            store->markChanged(key);
        }
        int turns = 0;
        QTimer turning;
        // A timer with interval 0 fires on each pass of the event loop, so turns tells one pass
        // from the next.
        turning.setInterval(0);
        QObject::connect(&turning, &QTimer::timeout, [&turns] { ++turns; });
        turning.start();
        QHash<int, qsizetype> readsInTurn;
        bool changedDuringTheGroup = false;
        store->setRowSource([&](qint64 key) {
            ++readsInTurn[turns];
            // Happens once, on the first read after the counter has moved: the source itself
            // changes the first row and removes the last while the group is being read.
            if (turns > 0 && !changedDuringTheGroup) {
                changedDuringTheGroup = true;
                rows.values[1] = {QStringLiteral("改过"), 2};
                store->markChanged(1);
                rows.values.remove(total);
                store->markRemoved(total);
            }
            return rows.source()(key);
        });
        QTRY_VERIFY_WITH_TIMEOUT(readsInTurn.size() >= 3, 5000);
        // No turn may read more than a slice, or a large list would block the event loop.
        for (const qsizetype reads : std::as_const(readsInTurn))
            QVERIFY(reads <= RowStore::kRowsReadPerTurn);
        // One less than was marked, for the row removed on the way.
        QTRY_COMPARE_WITH_TIMEOUT(store->rowCount(), int(total - 1), 5000);
        store->close();
        auto reader = makeStore();
        QCOMPARE(reader->open(path), RowStore::Status::Ready);
        QCOMPARE(reader->storedRows().size(), total - 1);
        QCOMPARE(reader->storedRows().first().values, (QVariantList{QStringLiteral("改过"), 2}));
    }

    void badFilesGiveAMessageAndAnEmptyList_data()
    {
        QTest::addColumn<QString>("kind");
        // Held as int, so the enum needs no meta type declaration.
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("keptAside");
        QTest::addColumn<QString>("said");
        using S = RowStore::Status;
        QTest::newRow("not a database") << "garbage" << int(S::Damaged) << true << "已损坏";
        QTest::newRow("cut short") << "truncated" << int(S::Damaged) << true << "已损坏";
        QTest::newRow("another program's database")
            << "foreign" << int(S::Damaged) << true << "已损坏";
        // Not damaged, so it is neither moved aside nor replaced; the store just stays closed.
        QTest::newRow("newer format")
            << "newer" << int(S::NewerFormat) << false << "来自更新版本的程序";
        QTest::newRow("held by another copy")
            << "locked" << int(S::Locked) << false << "正被另一个运行中的程序使用";
        QTest::newRow("a folder") << "folder" << int(S::Unusable) << false << "这是一个文件夹";
        // A file of no bytes is taken as a new store rather than a damaged one.
        QTest::newRow("empty file") << "empty" << int(S::Ready) << false << "";
    }

    void badFilesGiveAMessageAndAnEmptyList()
    {
        QFETCH(QString, kind);
        QFETCH(int, status);
        QFETCH(bool, keptAside);
        QFETCH(QString, said);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("list.db"));
        // Declared out here so that the first store keeps its hold on the file until the test
        // ends.
        std::unique_ptr<RowStore> holder;
        if (kind == QLatin1String("garbage")) {
            QVERIFY(writeAll(path, QByteArray(5000, 'x') + "not sqlite"));
        } else if (kind == QLatin1String("truncated")) {
            // Enough rows for a file of many pages: the half that is kept still has the whole
            // 100-byte SQLite header, but content is missing.
            writeStore(path, 3000);
            QByteArray bytes = readAll(path);
            QVERIFY(bytes.size() > 8192);
            QVERIFY(writeAll(path, bytes.left(bytes.size() / 2)));
        } else if (kind == QLatin1String("foreign")) {
            writeStore(path, 3);
            patchHeader(path, 68, 0x12345678);
        } else if (kind == QLatin1String("newer")) {
            writeStore(path, 3);
            // One above the format this program writes, placed in user_version.
            patchHeader(path, 60, RowStore::kFormat + 1);
        } else if (kind == QLatin1String("locked")) {
            writeStore(path, 3);
            holder = makeStore();
            QCOMPARE(holder->open(path), RowStore::Status::Ready);
        } else if (kind == QLatin1String("folder")) {
            QVERIFY(QDir().mkpath(path));
        } else if (kind == QLatin1String("empty")) {
            QVERIFY(writeAll(path, {}));
        }
        // Read before open, which may move the file away. A folder gives an empty array.
        const QByteArray before = QFileInfo(path).isFile() ? readAll(path) : QByteArray();

        auto store = makeStore();
        QCOMPARE(int(store->open(path)), status);
        QVERIFY(store->storedRows().isEmpty());
        QVERIFY2(store->message().contains(said), qPrintable(store->message()));
        // A damaged file still leaves the store open, because a new file takes its place; the
        // other failures leave it closed.
        QCOMPARE(store->isOpen(), status == int(RowStore::Status::Ready) ||
                                      status == int(RowStore::Status::Damaged));
        QCOMPARE(!store->damagedCopy().isEmpty(), keptAside);
        if (keptAside) {
            // Kept, byte for byte, and a usable new file in its place.
            QCOMPARE(readAll(store->damagedCopy()), before);
            QVERIFY(store->message().contains(QDir::toNativeSeparators(store->damagedCopy())));
            Rows rows;
            rows.values[1] = {QStringLiteral("新"), 1};
            store->setRowSource(rows.source());
            store->markChanged(1);
            // Shows that the replacement takes rows and is not just an empty file.
            QCOMPARE(store->rowCount(), 1);
        } else if (!store->isOpen() && !before.isEmpty()) {
            // The store goes first, so the comparison also covers whatever closing it might do to
            // the file.
            store.reset();
            QCOMPARE(readAll(path), before); // left alone
        }
        // Looks in the folder itself, so a copy the store did not report would be noticed.
        QCOMPARE(QDir(dir.path()).entryList({QStringLiteral("*.damaged-*")}).isEmpty(), !keptAside);
    }
};

ZIYUAN_CORE_TEST_MAIN(TestRowStore)
#include "test_rowstore.moc"
