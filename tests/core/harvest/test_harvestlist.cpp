/*
 * Tests the harvest list both as a store keyed by address and as a Qt item model. Rows go in
 * through addEntry, which refuses an address already present, and are then changed by the setters
 * or removed; after a removal the key lookup has to agree with the new row numbers. Views learn of
 * changes through the model's signals, so some tests count these with QSignalSpy. The lists are
 * local to their tests, so nothing carries over from one to the next.
 */
#include "core/harvest/harvestlist.h"
#include "support/testenvironment.h"

#include <QSignalSpy>

namespace {

// Addresses in row order, so one comparison checks both which rows are left and how they are
// ordered.
QStringList keysOf(const HarvestList& list)
{
    QStringList keys;
    for (const ResourceEntry& entry : list.entries())
        keys.append(entry.address);
    return keys;
}

// Title, key and page address differ by prefix ("tk", "k" and "pk" for the key "k"), so mixed-up
// fields show in a comparison. The result of addEntry is not looked at, so pass distinct keys.
void fill(HarvestList& list, const QStringList& keys)
{
    for (const QString& key : keys)
        list.addEntry(QStringLiteral("t") + key, key, QStringLiteral("p") + key, QString(),
                      QString());
}

} // namespace

class TestHarvestList : public QObject
{
    Q_OBJECT

private slots:
    void add_setsEveryFieldOfTheRow()
    {
        HarvestList list;
        QVERIFY(list.addEntry("标题", "http://d/1", "http://p/1", "doc", "/f"));
        const ResourceEntry& entry = list.entry(0);
        QCOMPARE(entry.title, QStringLiteral("标题"));
        QCOMPARE(entry.address, QStringLiteral("http://d/1"));
        QCOMPARE(entry.pageAddress, QStringLiteral("http://p/1"));
        QCOMPARE(entry.type, QStringLiteral("doc"));
        QCOMPARE(entry.folder, QStringLiteral("/f"));
        // The fields that addEntry has no argument for start out empty.
        QVERIFY(entry.state.isEmpty() && entry.savedFileName.isEmpty() && entry.sizeKB.isEmpty());
    }

    void add_duplicateAddressChangesNothing()
    {
        HarvestList list;
        list.addEntry("a", "k1", "p1", "", "f1");
        list.setState(0, "分析完成");
        // The spies start after the first row is complete, so a signal they count comes from the
        // refused call.
        QSignalSpy inserted(&list, &QAbstractItemModel::rowsInserted);
        QSignalSpy changed(&list, &QAbstractItemModel::dataChanged);
        // All fields but the key differ from the first row, so an overwrite would be seen.
        QVERIFY(!list.addEntry("b", "k1", "p2", "x", "f2"));
        QCOMPARE(list.count(), 1);
        QCOMPARE(list.entry(0).title, QStringLiteral("a"));
        QCOMPARE(list.entry(0).pageAddress, QStringLiteral("p1"));
        QCOMPARE(list.entry(0).folder, QStringLiteral("f1"));
        QCOMPARE(list.entry(0).state, QStringLiteral("分析完成"));
        QCOMPARE(inserted.count(), 0);
        QCOMPARE(changed.count(), 0);
        // Keys differ in case only: two rows (addresses compare exactly).
        QVERIFY(list.addEntry("c", "K1", "p3", "", ""));
        QCOMPARE(list.count(), 2);
    }

    void remove_keepsKeysFindable_data()
    {
        QTest::addColumn<QList<int>>("rows");
        QTest::addColumn<QStringList>("left");
        QTest::newRow("middle") << QList<int>{1} << QStringList{"a", "c", "d"};
        // Row numbers mean positions before the call: {3, 0, 3} takes d and a. Were row 0 removed
        // first, d would move to row 2 and the number 3 would miss it.
        QTest::newRow("unsorted with duplicates") << QList<int>{3, 0, 3} << QStringList{"b", "c"};
        // -1 and 4 lie just outside the valid rows 0 to 3, so only c goes.
        QTest::newRow("out of range ignored") << QList<int>{-1, 4, 2} << QStringList{"a", "b", "d"};
        QTest::newRow("all") << QList<int>{0, 1, 2, 3} << QStringList{};
    }

    void remove_keepsKeysFindable()
    {
        QFETCH(QList<int>, rows);
        QFETCH(QStringList, left);
        HarvestList list;
        fill(list, {"a", "b", "c", "d"});
        list.removeRowList(rows);
        QCOMPARE(keysOf(list), left);
        // Removal moves later rows up: in the "middle" case c goes from row 2 to row 1, and
        // findByKey has to follow.
        for (int row = 0; row < left.size(); ++row)
            QCOMPARE(list.findByKey(left[row]), row);
        for (const QString& key : QStringList{"a", "b", "c", "d"}) {
            if (!left.contains(key)) {
                QCOMPARE(list.findByKey(key), -1);
                QVERIFY(list.addEntry("again", key, "", "", "")); // a removed key can come back
            }
        }
    }

    void removeRowsWhere_andClear()
    {
        HarvestList list;
        fill(list, {"a", "b", "c"});
        list.setState(1, "分析完成");
        // The result is the number of rows removed, here just b.
        QCOMPARE(list.removeRowsWhere(
                     [](const ResourceEntry& e) { return e.state == QStringLiteral("分析完成"); }),
                 1);
        QCOMPARE(keysOf(list), (QStringList{"a", "c"}));
        QCOMPARE(list.findByKey("c"), 1);
        list.clear();
        QVERIFY(list.isEmpty());
        // clear has to empty the key lookup as well, or a would still be found without a row
        // behind it.
        QCOMPARE(list.findByKey("a"), -1);
    }

    void setters_changeOneCellAndIgnoreBadRows()
    {
        HarvestList list;
        fill(list, {"a"});
        QSignalSpy changed(&list, &QAbstractItemModel::dataChanged);
        list.setState(0, "正在分析");
        list.setSavedFileName(0, "x.doc");
        list.setSizeKB(0, "12");
        list.setType(0, "doc");
        list.setFolder(0, "/d");
        // Rows outside the list are ignored without a signal, so the count below stays at the five
        // valid calls.
        list.setState(5, "ignored");
        list.setState(-1, "ignored");
        QCOMPARE(changed.count(), 5);
        // Argument 0 of dataChanged is the top left cell. The first signal came from setState, so
        // it must name the state column.
        QCOMPARE(changed.first().at(0).value<QModelIndex>().column(),
                 int(HarvestList::StateColumn));
        const QModelIndex row0 = list.index(0, 0);
        QCOMPARE(list.data(row0.siblingAtColumn(HarvestList::StateColumn)).toString(),
                 QStringLiteral("正在分析"));
        QCOMPARE(list.data(row0.siblingAtColumn(HarvestList::FileNameColumn)).toString(),
                 QStringLiteral("x.doc"));
        QCOMPARE(list.data(row0.siblingAtColumn(HarvestList::SizeColumn)).toString(),
                 QStringLiteral("12"));
        QCOMPARE(list.data(row0.siblingAtColumn(HarvestList::TypeColumn)).toString(),
                 QStringLiteral("doc"));
        QCOMPARE(list.data(row0.siblingAtColumn(HarvestList::FolderColumn)).toString(),
                 QStringLiteral("/d"));
    }

    void model_showsSixColumnsWithKeyAndTag()
    {
        HarvestList list;
        fill(list, {"k"});
        QCOMPARE(list.columnCount(), 6);
        QStringList headers;
        for (int c = 0; c < list.columnCount(); ++c)
            headers.append(list.headerData(c, Qt::Horizontal).toString());
        // Text and order are compared in one go, so a moved or renamed column fails here.
        QCOMPARE(headers, (QStringList{"标题", "类型", "分析状态", "保存路径", "保存文件名",
                                       "文件大小(KB)"}));
        const QModelIndex cell = list.index(0, 0);
        QCOMPARE(list.data(cell).toString(), QStringLiteral("tk"));
        // The address and the page address are in none of the six columns; they are read through
        // these two roles.
        QCOMPARE(list.data(cell, HarvestList::KeyRole).toString(), QStringLiteral("k"));
        QCOMPARE(list.data(cell, HarvestList::TagRole).toString(), QStringLiteral("pk"));
        QVERIFY(!(list.flags(cell) & Qt::ItemIsEditable));
        // Row 3 does not exist, so index gives an invalid index and data an invalid QVariant.
        QVERIFY(!list.data(list.index(3, 0)).isValid());
        QCOMPARE(list.rowCount(cell), 0); // a flat list
    }
};

ZIYUAN_CORE_TEST_MAIN(TestHarvestList)
#include "test_harvestlist.moc"
