/*
 * Exercises the download list as both a keyed row store and a Qt table model, each test function
 * building its own list so that no state passes between them. Rows go in through add or addAll,
 * which hand back ids. From then on the tests change a row through its id, and compare the
 * positions, address lookups, counters and signals that result. Ids and list positions start at 1,
 * with 0 standing for "no such row", while model rows and columns start at 0. Expected values are
 * written out by hand, except in the counter test, which recounts the rows itself.
 */
#include "core/download/downloadlist.h"
#include "support/testenvironment.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

namespace {
using S = DownloadState;

// Builds a list whose rows have the given states; row k has the address "u<k>". The ids
// of the rows, in order.
QList<int> fill(DownloadList& list, const QVector<S>& states)
{
    // Index i of the result belongs to address u(i+1) and name n(i+1), so ids[3] is the row with
    // u4 and n4. The tests below lean on that offset.
    QList<int> ids;
    for (int i = 0; i < states.size(); ++i) {
        // Rows get an explicit folder, so the list's default folder plays no part in them, and an
        // empty type, so none starts out as a page row.
        ids << list.add(QStringLiteral("http://h/u%1").arg(i + 1), QStringLiteral("n%1").arg(i + 1),
                        "", "/tmp/x/", "");
        // A row is Waiting when added, so any other state has to be set afterwards, through the id
        // that add returned.
        list.setState(ids.last(), states[i]);
    }
    return ids;
}

// Names in list order, which lets a test compare the whole order after a move, sort or removal in
// one step.
QStringList names(const DownloadList& list)
{
    QStringList result;
    for (const DownloadItem& row : list.items())
        result << row.name;
    return result;
}
} // namespace

namespace {
// The engine's save folder option, which rows added without a folder take.
const QString kSaveFolder = QStringLiteral("/home/u/12345/");
} // namespace

// Qt Test runs each private slot as a test, and a slot whose name ends in _data fills the table
// for its namesake. That namesake then runs once per table row.
class TestDownloadList : public QObject
{
    Q_OBJECT

private slots:

    void emptyList_queriesAndSummary()
    {
        DownloadList list;
        list.setDefaultFolder(kSaveFolder);
        // With no rows nothing is waiting or downloading, so an empty list counts as finished.
        QVERIFY(list.allFinished());
        QCOMPARE(list.untriedCount(), 0);
        QCOMPARE(list.summaryText(), QStringLiteral("总数:0 正在下载:0 等待:0 已完成:0 失败:0"));
        // Unknown keys, ids and positions give 0 or an empty string, so callers can ask without
        // testing for existence first.
        QCOMPARE(list.idOf(QStringLiteral("http://h/a")), 0);
        QCOMPARE(list.name(1), QString());
        QCOMPARE(list.fullPath(0), QString());
        QCOMPARE(list.nextWaiting(), 0);
    }

    void add_followsTheAddingContract()
    {
        DownloadList list;
        list.setDefaultFolder(kSaveFolder);
        // Two addresses joined by "|" make one row. The characters ":", "*" and "?" are dropped
        // from the name, turning "a:b*c?" into "abc", and the empty folder is replaced by the
        // default one.
        const int id = list.add(QStringLiteral("http://h/a|http://h/b"), QStringLiteral("a:b*c?"),
                                QStringLiteral("doc"), QString(), QStringLiteral("http://h/page"));
        QVERIFY(id > 0);
        QCOMPARE(list.count(), 1);
        const DownloadItem row = list.item(id);
        QCOMPARE(row.id, id);
        QCOMPARE(row.name, QStringLiteral("abc"));
        QCOMPARE(row.type, QStringLiteral("doc"));
        QCOMPARE(row.folder, QStringLiteral("/home/u/12345/"));
        QCOMPARE(row.referer, QStringLiteral("http://h/page"));
        QCOMPARE(row.addresses, QStringLiteral("http://h/a|http://h/b"));
        QCOMPARE(row.state, S::Waiting);
        QVERIFY(row.untried());
        // The lookup key is the whole joined address text, not one of its parts.
        QCOMPARE(list.idOf(QStringLiteral("http://h/a|http://h/b")), id);
    }

    void add_duplicateKeyChangesNothing()
    {
        DownloadList list;
        list.setDefaultFolder(kSaveFolder);
        const int id =
            list.add(QStringLiteral("http://h/a"), QStringLiteral("first"), "doc", "/f/", "r1");
        // State and size are set before the second add, so a duplicate that overwrote or reset the
        // row would show up below.
        list.setState(id, S::Completed);
        list.setSizeText(id, QStringLiteral("900"));
        // Created after the first row went in, so the expected count of 0 covers just the two
        // refused calls.
        QSignalSpy inserted(&list, &QAbstractItemModel::rowsInserted);
        QVERIFY(
            !list.add(QStringLiteral("http://h/a"), QStringLiteral("second"), "rar", "/g/", "r2"));
        // An empty address can't serve as a key, so add refuses it with 0, the same answer a
        // duplicate gets.
        QVERIFY(!list.add(QString(), QStringLiteral("no key"), "", "", ""));
        QCOMPARE(inserted.count(), 0);
        QCOMPARE(list.count(), 1);
        QCOMPARE(list.name(id), QStringLiteral("first"));
        QCOMPARE(list.state(id), S::Completed);
        QCOMPARE(list.sizeText(id), QStringLiteral("900"));
        QCOMPARE(list.referer(id), QStringLiteral("r1"));
    }

    void fullPath_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("expected");
        QTest::newRow("typed") << "/d/"
                               << "doc"
                               << "/d/name.doc";
        // The dot belongs to the type: with an empty type the path ends at the bare name,
        // "/d/name" and not "/d/name.".
        QTest::newRow("no type, no dot") << "/d/"
                                         << ""
                                         << "/d/name";
        // A missing separator is put in between folder and name, so "/d" and "/d/" lead to the
        // same place.
        QTest::newRow("folder without separator") << "/d"
                                                  << "rar"
                                                  << "/d/name.rar";
        // A trailing backslash already counts as a separator, so no slash is added after it.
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
        const int id =
            list.add(QStringLiteral("http://h/a"), QStringLiteral("name"), type, folder, "");
        QCOMPARE(list.fullPath(id), expected);
    }

    void summary_countsEveryState()
    {
        DownloadList list;
        list.setDefaultFolder(kSaveFolder);
        QVector<S> states;
        states << S::Downloading << S::Downloading << S::Completed << S::Completed << S::Failed;
        // Seven waiting rows bring the total to 2 + 2 + 1 + 7 = 12. The counts of waiting, failed
        // and total rows all differ, so mixing those up would change the text.
        for (int i = 0; i < 7; ++i)
            states << S::Waiting;
        fill(list, states);
        QCOMPARE(list.summaryText(), QStringLiteral("总数:12 正在下载:2 等待:7 已完成:2 失败:1"));
    }

    void finished_data()
    {
        QTest::addColumn<QVector<S>>("states");
        QTest::addColumn<bool>("finished");
        // Failed counts as finished just as Completed does; one row still waiting or downloading
        // is enough to make the answer false.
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
        const QList<int> ids = fill(list, {S::Waiting, S::Failed, S::Completed, S::Waiting});
        // A failed row whose texts were emptied counts as untried.
        list.setSizeText(ids[2], QStringLiteral("1200"));
        list.setReceivedText(ids[2], QStringLiteral("1200"));
        // One non-empty text is enough to make a row tried, even while its state is still Waiting.
        // Here ids[2] and ids[3] drop out, leaving ids[0] and ids[1], hence 2.
        list.setPercentText(ids[3], QStringLiteral("已存在，跳过"));
        QCOMPARE(list.untriedCount(), 2);
        // Clearing the texts brings ids[2] back into the count without touching its state, so 2
        // becomes 3.
        list.clearProgressTexts(ids[2]);
        QCOMPARE(list.untriedCount(), 3);
    }

    void setAddresses_keepsKeysUnique()
    {
        DownloadList list;
        list.setDefaultFolder(kSaveFolder);
        const int second = fill(list, {S::Waiting, S::Waiting}).at(1);
        // The first row already owns u1, so the change is refused and the second row keeps its old
        // addresses.
        QVERIFY(!list.setAddresses(second, QStringLiteral("http://h/u1")));
        QCOMPARE(list.addresses(second), QStringLiteral("http://h/u2"));
        QVERIFY(list.setAddresses(second, QStringLiteral("http://h/B|http://h/u2")));
        // u2 is now just a part of the longer key, so looking it up alone finds nothing.
        QCOMPARE(list.idOf(QStringLiteral("http://h/u2")), 0);
        QCOMPARE(list.idOf(QStringLiteral("http://h/B|http://h/u2")), second);
        // The old key is free again.
        QVERIFY(list.add(QStringLiteral("http://h/u2"), QStringLiteral("again"), "", "", ""));
    }

    void removeAndMove_keepPositionsAndKeys()
    {
        DownloadList list;
        list.setDefaultFolder(kSaveFolder);
        const QList<int> ids =
            fill(list, {S::Waiting, S::Failed, S::Failed, S::Completed, S::Failed});
        // Rows 2, 3 and 5 are failed, so three go and n4 moves up from position 4 to 2. The next
        // lookup goes from address to id to position, which proves the index followed.
        QCOMPARE(list.removeIf([](const DownloadItem& r) { return r.state == S::Failed; }), 3);
        // The extra parentheses keep the preprocessor from splitting the braced list at its comma
        // into more macro arguments.
        QCOMPARE(names(list), (QStringList{"n1", "n4"}));
        QCOMPARE(list.positionOf(list.idOf(QStringLiteral("http://h/u4"))), 2);
        list.move(1, 2);
        QCOMPARE(names(list), (QStringList{"n4", "n1"}));
        list.remove(ids[3]);
        list.remove(ids[3]); // gone rows are skipped quietly
        QCOMPARE(names(list), (QStringList{"n1"}));
        // Removing a row frees its address, and so does clear() below; a stale key would make
        // these adds return 0.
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
        // Both waiting rows move ahead of both failed ones, and rows that compare equal keep their
        // earlier order: n2 before n4, n1 before n3.
        list.sortRows(
            [](const DownloadItem& a, const DownloadItem& b) { return a.state < b.state; });
        QCOMPARE(names(list), (QStringList{"n2", "n4", "n1", "n3"}));
        QCOMPARE(list.positionOf(list.idOf(QStringLiteral("http://h/u3"))), 4);
    }

    void model_showsSixUneditableColumns()
    {
        DownloadList list;
        list.setDefaultFolder(kSaveFolder);
        // The tester listens to the model's signals and checks its consistency on each change,
        // reporting problems as test failures. It has to be attached before the rows are added, so
        // that the inserts are covered too.
        QAbstractItemModelTester tester(&list,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        const QList<int> ids = fill(list, {S::Waiting, S::Failed});
        list.setPercentText(ids[1], QStringLiteral("42%"));
        QStringList headers;
        for (int c = 0; c < list.columnCount(); ++c)
            headers << list.headerData(c, Qt::Horizontal).toString();
        QCOMPARE(headers,
                 (QStringList{"名称", "类型", "文件大小", "已下载数", "百分比", "保存路径"}));
        // Model row 1 is the second list row, ids[1], because model indexes count from 0.
        QCOMPARE(list.data(list.index(1, DownloadList::Percent)).toString(), QStringLiteral("42%"));
        QCOMPARE(list.data(list.index(1, DownloadList::Folder)).toString(),
                 QStringLiteral("/tmp/x/"));
        QVERIFY(!(list.flags(list.index(0, 0)) & Qt::ItemIsEditable));
        // Views draw the state picture from the state the name column carries.
        QCOMPARE(list.data(list.index(0, 0), DownloadList::StateRole).toInt(), int(S::Waiting));
        QCOMPARE(list.data(list.index(1, 0), DownloadList::StateRole).toInt(), int(S::Failed));
        // The state role answers in the name column alone; elsewhere the variant is invalid.
        QVERIFY(!list.data(list.index(1, 1), DownloadList::StateRole).isValid());
        // Empties the list while the tester is still attached, so the removal signals are checked
        // as well.
        list.removeIf([](const DownloadItem&) { return true; });
    }

    void setters_emitChangesForTheShownCells()
    {
        DownloadList list;
        list.setDefaultFolder(kSaveFolder);
        const int id = fill(list, {S::Waiting}).first();
        // Both spies start after fill, so its own insert and state change are not counted.
        QSignalSpy changed(&list, &QAbstractItemModel::dataChanged);
        QSignalSpy rowChanged(&list, &DownloadList::rowChanged);
        list.setReceivedText(id, QStringLiteral("10"));
        list.setReceivedText(id, QStringLiteral("10")); // unchanged: no signal
        list.setState(id, S::Downloading);
        // Three setter calls give two signals, as the repeated "10" changes nothing. The state
        // change is reported on the name column, since that is the cell carrying the state.
        QCOMPARE(changed.count(), 2);
        QCOMPARE(changed[0][0].toModelIndex().column(), int(DownloadList::Received));
        QCOMPARE(changed[1][0].toModelIndex().column(), int(DownloadList::Name));
        QCOMPARE(rowChanged.count(), 2);
        QCOMPARE(rowChanged[0][0].toInt(), id);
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

        // The second argument is the position the row ends up at: a leaves 1 and lands on 3, with
        // b and c closing up.
        list.move(1, 3); // b c a
        QCOMPARE(list.positionOf(a), 3);
        QCOMPARE(list.addresses(b), QStringLiteral("http://h/b"));
        list.sortRows([](const DownloadItem& x, const DownloadItem& y) { return x.name < y.name; });
        // Position and id must be inverses of each other for every row after the sort.
        for (int id : {a, b, c})
            QCOMPARE(list.idAt(list.positionOf(id)), id);
        QCOMPARE(list.ids(), (QList<int>{b, c, a}));
        QCOMPARE(list.name(a), QStringLiteral("c"));
        // Ids come back in the order the positions were asked for, and position 9, past the end,
        // is skipped.
        QCOMPARE(list.idsAt({3, 9, 1}), (QList<int>{a, b}));
        list.remove(b);
        QCOMPARE(list.positionOf(b), 0);
        QVERIFY(!list.contains(b));
        QCOMPARE(list.name(b), QString());
        QCOMPARE(list.positionOf(c), 1);
        // A new row never takes the id of a removed one.
        const int d = list.add(QStringLiteral("http://h/b"), QStringLiteral("d"), "", "/d/", "");
        QVERIFY(d != b);
        list.clear();
        QCOMPARE(list.positionOf(a), 0);
        QCOMPARE(list.idAt(1), 0);
    }

    // The counters follow every kind of change without a walk; each step is checked
    // against a count made by walking the rows.
    void counters_followEveryChange()
    {
        DownloadList list;
        // Recounts everything from the rows and compares it with the list's own counters. It
        // captures the list by reference, so each call sees the current rows.
        const auto check = [&list] {
            int counts[5] = {};
            int untried = 0;
            int errorsAndPages = 0;
            for (const DownloadItem& row : list.items()) {
                ++counts[int(row.state)];
                untried += row.untried() ? 1 : 0;
                const bool page = row.type.toLower() == QLatin1String("htm") ||
                                  row.type.toLower() == QLatin1String("html");
                // The conditional applies to the whole "or", so a failed page row adds 1 and not
                // 2.
                errorsAndPages += page || row.state == S::Failed ? 1 : 0;
            }
            for (const S state : {S::Waiting, S::Downloading, S::Completed, S::Failed})
                QCOMPARE(list.countInState(state), counts[int(state)]);
            QCOMPARE(list.untriedCount(), untried);
            QCOMPARE(list.errorAndPageCount(), errorsAndPages);
            // Values 1 and 2 are the two unfinished states, waiting and downloading; the list is
            // finished when neither has a row.
            QCOMPARE(list.allFinished(), counts[1] + counts[2] == 0);
        };
        QList<int> ids = fill(list, {S::Waiting, S::Failed, S::Completed, S::Downloading});
        check();
        // The upper-case type must still count as a page. With ids[1] both failed and html, the
        // error-and-page count is 2: one for each of these rows.
        list.setType(ids[2], QStringLiteral("HTM"));
        list.setType(ids[1], QStringLiteral("html"));
        check();
        // The row stops being failed but stays html, so it must remain in the error-and-page
        // count, while the state counters move.
        list.setState(ids[1], S::Waiting);
        list.setSizeText(ids[0], QStringLiteral("5"));
        check();
        list.clearProgressTexts(ids[0]);
        // The row leaves the count as a page and enters it again as a failure, so both the type
        // and the state setter have to adjust the same counter.
        list.setType(ids[2], QStringLiteral("doc"));
        list.setState(ids[2], S::Failed);
        check();
        ids << list.addAll({{QStringLiteral("http://h/x"), "x", "htm", "", ""},
                            {QStringLiteral("http://h/y"), "y", "", "", ""}});
        check();
        list.remove(ids[2]);
        check();
        list.removeIf([](const DownloadItem& row) { return row.state == S::Waiting; });
        check();
        list.clear();
        check();
    }

    // The next waiting row comes from the top; rows ahead of it that wait again are seen.
    void nextWaiting_findsTheFirstWaitingRow()
    {
        DownloadList list;
        const QList<int> ids =
            fill(list, {S::Completed, S::Waiting, S::Failed, S::Waiting, S::Waiting});
        QCOMPARE(list.nextWaiting(), ids[1]);
        list.setState(ids[1], S::Downloading);
        QCOMPARE(list.nextWaiting(), ids[3]);
        // The optional filter takes an id and can pass over a waiting row: with ids[3] ruled out,
        // the next one down is ids[4].
        QCOMPARE(list.nextWaiting([&](int id) { return id != ids[3]; }), ids[4]);
        list.setState(ids[0], S::Waiting); // re-queued above the others
        QCOMPARE(list.nextWaiting(), ids[0]);
        list.setState(ids[0], S::Completed);
        list.move(5, 1); // the last waiting row to the top
        QCOMPARE(list.nextWaiting(), ids[4]);
        // Descending names give n5, n4, n3, n2, n1, so ids[4] stays on top.
        list.sortRows([](const DownloadItem& a, const DownloadItem& b) { return a.name > b.name; });
        QCOMPARE(list.nextWaiting(), ids[4]);
        list.remove(ids[4]);
        QCOMPARE(list.nextWaiting(), ids[3]);
        // ids[1] is still downloading and the other rows are completed or failed, so no waiting
        // row is left and the answer is 0.
        list.setState(ids[3], S::Completed);
        QCOMPARE(list.nextWaiting(), 0);
    }

    // A batch tells views once about all the rows it changed; the ids are told each time.
    void batch_oneViewChangeForManyRows()
    {
        DownloadList list;
        const QList<int> ids = fill(list, {S::Failed, S::Failed, S::Failed, S::Completed});
        QSignalSpy changed(&list, &QAbstractItemModel::dataChanged);
        QSignalSpy rowChanged(&list, &DownloadList::rowChanged);
        {
            // The batch must be a named object: it lives until the closing brace, and the combined
            // signal is counted after that. An unnamed temporary would end before the loop began.
            const DownloadList::Batch batch(list);
            for (const int id : ids.mid(1, 2))
                list.setState(id, S::Waiting);
        }
        QCOMPARE(changed.count(), 1);
        // ids.mid(1, 2) picks ids[1] and ids[2], which sit at model rows 1 and 2. The signal's
        // first two arguments are the corners of that range.
        QCOMPARE(changed[0][0].toModelIndex().row(), 1);
        QCOMPARE(changed[0][1].toModelIndex().row(), 2);
        QCOMPARE(rowChanged.count(), 2);
        QCOMPARE(list.countInState(S::Waiting), 2);
    }

    // A store follows the list by ids alone.
    void changeSignals_nameTheRows()
    {
        DownloadList list;
        QSignalSpy added(&list, &DownloadList::rowAdded);
        QSignalSpy removed(&list, &DownloadList::rowsRemoved);
        const QList<int> ids = list.addAll({{QStringLiteral("http://h/1"), "a", "", "", ""},
                                            {QStringLiteral("http://h/1"), "dup", "", "", ""},
                                            {QStringLiteral("http://h/2"), "b", "", "", ""}});
        // The repeated address is skipped without stopping the rest, and the returned ids hold
        // just the rows that went in, so ids[1] is "b".
        QCOMPARE(ids.size(), 2);
        QCOMPARE(added.count(), 2);
        QCOMPARE(added[1][0].toInt(), ids[1]);
        list.remove(ids[0]);
        // clear() reports the rows still present, here ids[1] alone, since ids[0] was already
        // announced by remove.
        list.clear();
        QCOMPARE(removed.count(), 2);
        QCOMPARE(removed[0][0].value<QList<int>>(), QList<int>{ids[0]});
        QCOMPARE(removed[1][0].value<QList<int>>(), QList<int>{ids[1]});
    }

    // Many rows leave in one reset, a few one by one; either way the index stays right.
    void removeIf_manyRowsKeepTheIndex()
    {
        DownloadList list;
        QVector<DownloadList::NewRow> rows;
        for (int i = 0; i < 200; ++i)
            rows.append({QStringLiteral("http://h/%1").arg(i), QString::number(i), "", "", ""});
        const QList<int> ids = list.addAll(rows);
        QSignalSpy reset(&list, &QAbstractItemModel::modelReset);
        // Names are the numbers 0 to 199, so the even ones make 100 rows, removed with a single
        // model reset.
        QCOMPARE(list.removeIf([](const DownloadItem& row) { return row.name.toInt() % 2 == 0; }),
                 100);
        QCOMPARE(reset.count(), 1);
        // Of the odd numbers left, 1, 3, 5, 7 and 9 are below 10. These five go without another
        // reset, so the spy stays at 1 and 95 rows remain.
        QCOMPARE(list.removeIf([](const DownloadItem& row) { return row.name.toInt() < 10; }), 5);
        QCOMPARE(reset.count(), 1);
        QCOMPARE(list.count(), 95);
        for (int i = 0; i < ids.size(); ++i) {
            // No address repeats, so ids[i] is the row named i, and the two removals reduce to one
            // rule: odd and at least 10.
            const bool kept = i % 2 == 1 && i >= 10;
            QCOMPARE(list.contains(ids[i]), kept);
            if (kept)
                QCOMPARE(list.idAt(list.positionOf(ids[i])), ids[i]);
        }
        QCOMPARE(list.idOf(QStringLiteral("http://h/11")), ids[11]);
        QCOMPARE(list.idOf(QStringLiteral("http://h/12")), 0);
    }
};

// The moc output is included below because the Q_OBJECT class is defined in this source file and
// not in a header.
ZIYUAN_CORE_TEST_MAIN(TestDownloadList)
#include "test_downloadlist.moc"
