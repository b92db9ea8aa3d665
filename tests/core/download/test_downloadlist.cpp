#include "core/download/downloadlist.h"
#include "support/testenvironment.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

namespace {
using S = DownloadState;

// Builds a list whose rows have the given states; row k has the address "u<k>".
void fill(DownloadList& list, const QVector<S>& states)
{
    for (int i = 0; i < states.size(); ++i) {
        list.add(QStringLiteral("http://h/u%1").arg(i + 1), QStringLiteral("n%1").arg(i + 1), "",
                 "/tmp/x/", "");
        list.setState(i + 1, states[i]);
    }
}

QStringList names(const DownloadList& list)
{
    QStringList result;
    for (int p = 1; p <= list.count(); ++p)
        result << list.name(p);
    return result;
}
} // namespace

namespace {
// The engine's save folder option, which rows added without a folder take.
const QString kSaveFolder = QStringLiteral("/home/u/12345/");
} // namespace

class TestDownloadList : public QObject
{
    Q_OBJECT

private slots:

    void emptyList_queriesAndSummary()
    {
        DownloadList list;
        list.setDefaultFolder(kSaveFolder);
        QVERIFY(list.allFinished());
        QCOMPARE(list.untriedCount(), 0);
        QCOMPARE(list.summaryText(), QStringLiteral("总数:0 正在下载:0 等待:0 已完成:0 失败:0"));
        QCOMPARE(list.find(QStringLiteral("http://h/a")), 0);
        QCOMPARE(list.name(1), QString());
        QCOMPARE(list.fullPath(0), QString());
    }

    void add_followsTheAddingContract()
    {
        DownloadList list;
        list.setDefaultFolder(kSaveFolder);
        QVERIFY(list.add(QStringLiteral("http://h/a|http://h/b"), QStringLiteral("a:b*c?"),
                         QStringLiteral("doc"), QString(), QStringLiteral("http://h/page")));
        QCOMPARE(list.count(), 1);
        const DownloadItem row = list.item(1);
        QCOMPARE(row.name, QStringLiteral("abc"));
        QCOMPARE(row.type, QStringLiteral("doc"));
        QCOMPARE(row.folder, QStringLiteral("/home/u/12345/"));
        QCOMPARE(row.referer, QStringLiteral("http://h/page"));
        QCOMPARE(row.addresses, QStringLiteral("http://h/a|http://h/b"));
        QCOMPARE(row.state, S::Waiting);
        QVERIFY(row.untried());
        QCOMPARE(list.find(QStringLiteral("http://h/a|http://h/b")), 1);
    }

    void add_duplicateKeyChangesNothing()
    {
        DownloadList list;
        list.setDefaultFolder(kSaveFolder);
        list.add(QStringLiteral("http://h/a"), QStringLiteral("first"), "doc", "/f/", "r1");
        list.setState(1, S::Completed);
        list.setSizeText(1, QStringLiteral("900"));
        QSignalSpy inserted(&list, &QAbstractItemModel::rowsInserted);
        QVERIFY(
            !list.add(QStringLiteral("http://h/a"), QStringLiteral("second"), "rar", "/g/", "r2"));
        QVERIFY(!list.add(QString(), QStringLiteral("no key"), "", "", ""));
        QCOMPARE(inserted.count(), 0);
        QCOMPARE(list.count(), 1);
        QCOMPARE(list.name(1), QStringLiteral("first"));
        QCOMPARE(list.state(1), S::Completed);
        QCOMPARE(list.sizeText(1), QStringLiteral("900"));
        QCOMPARE(list.referer(1), QStringLiteral("r1"));
    }

    void fullPath_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("expected");
        QTest::newRow("typed") << "/d/"
                               << "doc"
                               << "/d/name.doc";
        QTest::newRow("no type, no dot") << "/d/"
                                         << ""
                                         << "/d/name";
        QTest::newRow("folder without separator") << "/d"
                                                  << "rar"
                                                  << "/d/name.rar";
        QTest::newRow("backslash folder kept") << "/d\\"
                                               << "rar"
                                               << "/d\\name.rar";
    }

    void fullPath()
    {
        QFETCH(QString, folder);
        QFETCH(QString, type);
        QFETCH(QString, expected);
        DownloadList list;
        list.setDefaultFolder(kSaveFolder);
        list.add(QStringLiteral("http://h/a"), QStringLiteral("name"), type, folder, "");
        QCOMPARE(list.fullPath(1), expected);
    }

    void summary_countsEveryState()
    {
        DownloadList list;
        list.setDefaultFolder(kSaveFolder);
        QVector<S> states;
        states << S::Downloading << S::Downloading << S::Completed << S::Completed << S::Failed;
        for (int i = 0; i < 7; ++i)
            states << S::Waiting;
        fill(list, states);
        QCOMPARE(list.summaryText(), QStringLiteral("总数:12 正在下载:2 等待:7 已完成:2 失败:1"));
    }

    void finished_data()
    {
        QTest::addColumn<QVector<S>>("states");
        QTest::addColumn<bool>("finished");
        QTest::newRow("completed and failed") << QVector<S>{S::Completed, S::Failed} << true;
        QTest::newRow("one waiting at the end")
            << QVector<S>{S::Completed, S::Failed, S::Waiting} << false;
        QTest::newRow("one downloading") << QVector<S>{S::Downloading, S::Completed} << false;
    }

    void finished()
    {
        QFETCH(QVector<S>, states);
        QFETCH(bool, finished);
        DownloadList list;
        list.setDefaultFolder(kSaveFolder);
        fill(list, states);
        QCOMPARE(list.allFinished(), finished);
    }

    void untriedCount_anyStateWithEmptyTexts()
    {
        DownloadList list;
        list.setDefaultFolder(kSaveFolder);
        fill(list, {S::Waiting, S::Failed, S::Completed, S::Waiting});
        // A failed row whose texts were emptied counts as untried.
        list.setSizeText(3, QStringLiteral("1200"));
        list.setReceivedText(3, QStringLiteral("1200"));
        list.setPercentText(4, QStringLiteral("已存在，跳过"));
        QCOMPARE(list.untriedCount(), 2);
        list.clearProgressTexts(3);
        QCOMPARE(list.untriedCount(), 3);
    }

    void setAddresses_keepsKeysUnique()
    {
        DownloadList list;
        list.setDefaultFolder(kSaveFolder);
        fill(list, {S::Waiting, S::Waiting});
        QVERIFY(!list.setAddresses(2, QStringLiteral("http://h/u1")));
        QCOMPARE(list.addresses(2), QStringLiteral("http://h/u2"));
        QVERIFY(list.setAddresses(2, QStringLiteral("http://h/B|http://h/u2")));
        QCOMPARE(list.find(QStringLiteral("http://h/u2")), 0);
        QCOMPARE(list.find(QStringLiteral("http://h/B|http://h/u2")), 2);
        // The old key is free again.
        QVERIFY(list.add(QStringLiteral("http://h/u2"), QStringLiteral("again"), "", "", ""));
    }

    void removeAndMove_keepPositionsAndKeys()
    {
        DownloadList list;
        list.setDefaultFolder(kSaveFolder);
        fill(list, {S::Waiting, S::Failed, S::Failed, S::Completed, S::Failed});
        QCOMPARE(list.removeIf([](const DownloadItem& r) { return r.state == S::Failed; }), 3);
        QCOMPARE(names(list), (QStringList{"n1", "n4"}));
        QCOMPARE(list.find(QStringLiteral("http://h/u4")), 2);
        list.move(1, 2);
        QCOMPARE(names(list), (QStringList{"n4", "n1"}));
        list.removeAt(1);
        list.removeAt(7); // gone rows are skipped quietly
        QCOMPARE(names(list), (QStringList{"n1"}));
        QVERIFY(list.add(QStringLiteral("http://h/u4"), QStringLiteral("n4"), "", "", ""));
        list.clear();
        QVERIFY(list.isEmpty());
        QVERIFY(list.add(QStringLiteral("http://h/u1"), QStringLiteral("n1"), "", "", ""));
    }

    void sortRows_isStableAndMovesWholeRows()
    {
        DownloadList list;
        list.setDefaultFolder(kSaveFolder);
        fill(list, {S::Failed, S::Waiting, S::Failed, S::Waiting});
        list.sortRows(
            [](const DownloadItem& a, const DownloadItem& b) { return a.state < b.state; });
        QCOMPARE(names(list), (QStringList{"n2", "n4", "n1", "n3"}));
        QCOMPARE(list.find(QStringLiteral("http://h/u3")), 4);
    }

    void model_showsSixUneditableColumns()
    {
        DownloadList list;
        list.setDefaultFolder(kSaveFolder);
        QAbstractItemModelTester tester(&list,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        fill(list, {S::Waiting, S::Failed});
        list.setPercentText(2, QStringLiteral("42%"));
        QStringList headers;
        for (int c = 0; c < list.columnCount(); ++c)
            headers << list.headerData(c, Qt::Horizontal).toString();
        QCOMPARE(headers,
                 (QStringList{"名称", "类型", "文件大小", "已下载数", "百分比", "保存路径"}));
        QCOMPARE(list.data(list.index(1, DownloadList::Percent)).toString(), QStringLiteral("42%"));
        QCOMPARE(list.data(list.index(1, DownloadList::Folder)).toString(),
                 QStringLiteral("/tmp/x/"));
        QVERIFY(!(list.flags(list.index(0, 0)) & Qt::ItemIsEditable));
        // Views draw the state picture from the state the name column carries.
        QCOMPARE(list.data(list.index(0, 0), DownloadList::StateRole).toInt(), int(S::Waiting));
        QCOMPARE(list.data(list.index(1, 0), DownloadList::StateRole).toInt(), int(S::Failed));
        QVERIFY(!list.data(list.index(1, 1), DownloadList::StateRole).isValid());
        list.removeIf([](const DownloadItem&) { return true; });
    }

    void setters_emitChangesForTheShownCells()
    {
        DownloadList list;
        list.setDefaultFolder(kSaveFolder);
        fill(list, {S::Waiting});
        QSignalSpy changed(&list, &QAbstractItemModel::dataChanged);
        list.setReceivedText(1, QStringLiteral("10"));
        list.setReceivedText(1, QStringLiteral("10")); // unchanged: no signal
        list.setState(1, S::Downloading);
        QCOMPARE(changed.count(), 2);
        QCOMPARE(changed[0][0].toModelIndex().column(), int(DownloadList::Received));
        QCOMPARE(changed[1][0].toModelIndex().column(), int(DownloadList::Name));
    }

    void ids_stayWithTheirRowsThroughMovesSortsAndRemovals()
    {
        DownloadList list;
        const int a = list.add(QStringLiteral("http://h/a"), QStringLiteral("c"), "", "/d/", "");
        const int b = list.add(QStringLiteral("http://h/b"), QStringLiteral("a"), "", "/d/", "");
        const int c = list.add(QStringLiteral("http://h/c"), QStringLiteral("b"), "", "/d/", "");
        QVERIFY(a > 0 && b > 0 && c > 0);
        QCOMPARE((QSet<int>{a, b, c}).size(), 3);
        QCOMPARE(list.add(QStringLiteral("http://h/a"), QStringLiteral("x"), "", "", ""), 0);
        QCOMPARE(list.idAt(2), b);

        list.move(1, 3); // b c a
        QCOMPARE(list.positionOf(a), 3);
        QCOMPARE(list.addresses(list.positionOf(b)), QStringLiteral("http://h/b"));
        list.sortRows([](const DownloadItem& x, const DownloadItem& y) { return x.name < y.name; });
        for (int id : {a, b, c})
            QCOMPARE(list.idAt(list.positionOf(id)), id);
        QCOMPARE(list.name(list.positionOf(a)), QStringLiteral("c"));
        list.removeAt(list.positionOf(b));
        QCOMPARE(list.positionOf(b), 0);
        QCOMPARE(list.name(list.positionOf(c)), QStringLiteral("b"));
        // A new row never takes the id of a removed one.
        const int d = list.add(QStringLiteral("http://h/b"), QStringLiteral("d"), "", "/d/", "");
        QVERIFY(d != b);
        list.clear();
        QCOMPARE(list.positionOf(a), 0);
        QCOMPARE(list.idAt(1), 0);
    }
};

ZIYUAN_CORE_TEST_MAIN(TestDownloadList)
#include "test_downloadlist.moc"
