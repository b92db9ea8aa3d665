/*
 * Checks sorting and shuffling of a download list by comparing column texts in row order. fill()
 * builds a list from the texts of one column, the order function moves the rows, and column()
 * reads the same column back. Each test has its own list, so nothing carries over. Ids stay with
 * their rows while positions change, which is why rows are reached through ids() or idAt() after a
 * move.
 */
#include "core/download/downloadlist.h"
#include "core/download/downloadlistorder.h"
#include "support/testenvironment.h"

#include <QSet>

class TestDownloadListOrder : public QObject
{
    Q_OBJECT

    // One row per text, in the column given; names a, b, c, ...
    static void fill(DownloadList& list, DownloadList::Column column, const QStringList& texts)
    {
        for (int i = 0; i < texts.size(); ++i) {
            const int id = list.add(QStringLiteral("http://h/%1").arg(i), QString(QChar('a' + i)),
                                    QStringLiteral("doc"), QStringLiteral("/d/"), {});
            QVERIFY(id > 0);
            // Set after add(), so with the Name column the text replaces the letter given above.
            // The address still ends in the row's index, which keeps rows distinguishable.
            list.setText(id, column, texts[i]);
        }
    }

    // Reads by ids(), which follows the current row order, so the result shows where each row
    // stands now.
    static QStringList column(const DownloadList& list, DownloadList::Column column)
    {
        QStringList texts;
        for (const int id : list.ids())
            texts << list.text(id, column);
        return texts;
    }

private slots:
    // Column and order travel as int and are cast back in sort(). In the size column "007" is read
    // back as "7", an empty text comes before the numbers and words come after them; descending
    // puts the words first.
    void sort_data()
    {
        QTest::addColumn<int>("columnNumber");
        QTest::addColumn<int>("order");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QStringList>("sorted");
        QTest::newRow("size ascending: 9 before 10, words after numbers")
            << int(DownloadList::Size) << int(Qt::AscendingOrder)
            << QStringList{"10", "未知", "9", "", "100", "007"}
            << QStringList{"", "7", "9", "10", "100", "未知"};
        QTest::newRow("size descending")
            << int(DownloadList::Size) << int(Qt::DescendingOrder)
            << QStringList{"10", "未知", "9", "100"} << QStringList{"未知", "100", "10", "9"};
        QTest::newRow("received") << int(DownloadList::Received) << int(Qt::AscendingOrder)
                                  << QStringList{"2048", "512", "0"}
                                  << QStringList{"0", "512", "2048"};
        QTest::newRow("percent keeps its sign and notes")
            << int(DownloadList::Percent) << int(Qt::AscendingOrder)
            << QStringList{"100%", "大文件，跳过", "9%", "50%"}
            << QStringList{"9%", "50%", "100%", "大文件，跳过"};
        // In a text column "10" precedes "9", the reverse of the size column.
        QTest::newRow("name as text, letter case ignored")
            << int(DownloadList::Name) << int(Qt::AscendingOrder)
            << QStringList{"b", "A", "c", "10", "9"} << QStringList{"10", "9", "A", "b", "c"};
    }

    void sort()
    {
        QFETCH(int, columnNumber);
        QFETCH(int, order);
        QFETCH(QStringList, texts);
        QFETCH(QStringList, sorted);
        DownloadList list;
        const auto which = DownloadList::Column(columnNumber);
        fill(list, which, texts);
        const QStringList idsBefore = [&] {
            QStringList pairs;
            for (int p = 1; p <= list.count(); ++p)
                pairs << QString::number(list.idAt(p)) + list.addresses(list.idAt(p));
            return pairs;
        }();
        DownloadListOrder::sortByColumn(list, which, Qt::SortOrder(order));
        QCOMPARE(column(list, which), sorted);
        // Rows move whole: every id still goes with its own address.
        for (int p = 1; p <= list.count(); ++p)
            QVERIFY(
                idsBefore.contains(QString::number(list.idAt(p)) + list.addresses(list.idAt(p))));
    }

    // Sorting is a single act and not a lasting rule: the new row has size 0, which would come
    // first in ascending order, yet it stays last.
    void sort_rowsAddedLaterGoToTheEnd()
    {
        DownloadList list;
        fill(list, DownloadList::Size, {"3", "1", "2"});
        DownloadListOrder::sortByColumn(list, DownloadList::Size, Qt::AscendingOrder);
        list.add(QStringLiteral("http://h/new"), QStringLiteral("new"), {}, {}, {});
        // The fourth row added has id 4, and the sort before it did not renumber the others.
        list.setSizeText(4, QStringLiteral("0"));
        QCOMPARE(column(list, DownloadList::Size), (QStringList{"1", "2", "3", "0"}));
    }

    void shuffle_keepsEveryRowOnce_data()
    {
        QTest::addColumn<int>("rows");
        QTest::newRow("none") << 0;
        QTest::newRow("one") << 1;
        QTest::newRow("fifty") << 50;
    }

    // Both lists are sorted before comparing, so any order passes but a lost or doubled row does
    // not. The empty list and the single row are the edge cases of the drawing loop.
    void shuffle_keepsEveryRowOnce()
    {
        QFETCH(int, rows);
        DownloadList list;
        QStringList names;
        for (int i = 0; i < rows; ++i)
            names << QStringLiteral("n%1").arg(i);
        fill(list, DownloadList::Name, names);
        DownloadListOrder::shuffle(list);
        QCOMPARE(list.count(), rows);
        QStringList after = column(list, DownloadList::Name);
        after.sort();
        QStringList expected = names;
        expected.sort();
        QCOMPARE(after, expected);
        QCOMPARE(QSet<QString>(after.begin(), after.end()).size(), rows);
    }

    void shuffle_movesEachDrawnRowToTheEnd()
    {
        DownloadList list;
        fill(list, DownloadList::Name, {"a", "b", "c", "d"});
        // Draws 2, then 1, then 2, then 1 of the rows not yet moved.
        QList<int> draws{2, 1, 2, 1};
        // Draws count from 1 among the rows not yet moved. 2 of a b c d takes b, 1 of a c d takes
        // a, 2 of c d takes d, 1 of c takes c, so the final order is the order of drawing.
        DownloadListOrder::shuffle(list, [&draws](int) { return draws.takeFirst(); });
        // a b c d -> a c d b -> c d b a -> c b a d -> b a d c
        QCOMPARE(column(list, DownloadList::Name), (QStringList{"b", "a", "d", "c"}));
        // One draw for each row, the last one included although it has no choice left.
        QVERIFY(draws.isEmpty());
    }
};

ZIYUAN_CORE_TEST_MAIN(TestDownloadListOrder)
#include "test_downloadlistorder.moc"
