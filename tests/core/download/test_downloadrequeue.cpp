/*
 * Checks what re-queuing does to a list and to the files on disk, called directly on a list
 * without engine or prompts. fill() adds rows with non-empty progress texts and writes a file for
 * each; after the call isRequeued() and the disk show which rows were picked. Paths are noted
 * before the call, because a re-queued page changes its type and with it its full path.
 */
#include "core/download/downloadlist.h"
#include "core/download/downloadrequeue.h"
#include "support/testenvironment.h"

#include <QFile>
#include <QTemporaryDir>

// Rows: addresses, type, state, size text. Each gets a file on disk at its full path.
struct RowFixture
{
    // Candidate addresses joined by '|', the first one being next in turn.
    QString addresses;
    QString type;
    DownloadState state;
};

// The folder is shared by all tests of the class, and file names start at f1 in each; fill()
// writes the files it needs again.
class TestDownloadRequeue : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // Expects an empty list, since the row count is used both as position and as the number given
    // to the setters.
    void fill(DownloadList& list, const QList<RowFixture>& rows)
    {
        int n = 0;
        for (const RowFixture& row : rows) {
            const QString name = QStringLiteral("f") + QString::number(++n);
            QVERIFY(list.add(row.addresses, name, row.type, m_dir.path() + QLatin1Char('/'), {}));
            const int position = list.count();
            list.setState(position, row.state);
            // Size, received and percent are filled for waiting rows too, so that finding them
            // empty later proves a re-queue.
            list.setSizeText(position, QStringLiteral("10"));
            list.setReceivedText(position, QStringLiteral("10"));
            list.setPercentText(position, QStringLiteral("100%"));
            QFile file(list.fullPath(position));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("0123456789");
        }
    }

    // The state alone would not do: a row that was Waiting from the start must not pass as
    // re-queued, so the three texts have to be empty as well.
    static bool isRequeued(const DownloadList& list, int position)
    {
        return list.state(position) == DownloadState::Waiting &&
               list.sizeText(position).isEmpty() && list.receivedText(position).isEmpty() &&
               list.percentText(position).isEmpty();
    }

private slots:
    void failedRows_waitAgainWithNextAddressAndNoFile()
    {
        DownloadList list;
        fill(list, {{"http://a/1|http://b/1", "doc", DownloadState::Failed},
                    {"http://a/2", "doc", DownloadState::Completed},
                    {"http://a/3|http://b/3|http://c/3", "htm", DownloadState::Failed}});
        const QString keptFile = list.fullPath(2);
        const QString failedFile = list.fullPath(1);
        // Ends in "htm". Asked after the call, the path would end in "xxx" and the check would
        // look at another file.
        const QString pageFile = list.fullPath(3);

        QCOMPARE(DownloadRequeue::requeueFailed(list), 2);

        QVERIFY(isRequeued(list, 1));
        QCOMPARE(list.addresses(1), QStringLiteral("http://b/1|http://a/1"));
        QVERIFY(!QFile::exists(failedFile));
        QCOMPARE(list.type(1), QStringLiteral("doc"));

        QCOMPARE(list.state(2), DownloadState::Completed); // untouched
        QVERIFY(QFile::exists(keptFile));

        QVERIFY(isRequeued(list, 3));
        QCOMPARE(list.type(3), QStringLiteral("xxx"));
        // The last address moves to the front and the rest keep their order: a, b, c becomes c, a,
        // b. With two addresses this is the same as a swap.
        QCOMPARE(list.addresses(3), QStringLiteral("http://c/3|http://a/3|http://b/3"));
        QVERIFY(!QFile::exists(pageFile));
    }

    // Completed and Failed both count as finished, so rows 1 and 2 are picked. Row 3 is a page
    // still waiting and row 4 is no page.
    void webPageRows_finishedOnesOnlyAndTypeDecidedAfresh()
    {
        DownloadList list;
        fill(list, {{"http://a/1", "HTML", DownloadState::Completed},
                    {"http://a/2", "xml", DownloadState::Failed},
                    {"http://a/3", "htm", DownloadState::Waiting},
                    {"http://a/4", "doc", DownloadState::Completed}});

        QCOMPARE(DownloadRequeue::requeueWebPages(list), 2);

        QVERIFY(isRequeued(list, 1));
        QCOMPARE(list.type(1), QStringLiteral("xxx"));
        QVERIFY(isRequeued(list, 2));
        QCOMPARE(list.type(2), QStringLiteral("xxx"));
        // Row 3 was Waiting already, so its state could not show a mistaken pick; the percent text
        // can.
        QCOMPARE(list.percentText(3), QStringLiteral("100%")); // not finished: left alone
        QCOMPARE(list.type(3), QStringLiteral("htm"));
        QCOMPARE(list.state(4), DownloadState::Completed);
    }

    // A long walk reads each folder once instead of asking for every file: the same files go.
    void manyRows_deleteExactlyTheRequeuedRowsFiles_data()
    {
        QTest::addColumn<int>("rows");
        QTest::newRow("a few rows, each file asked for") << 6;
        QTest::newRow("many rows, folders read once") << 600;
    }

    void manyRows_deleteExactlyTheRequeuedRowsFiles()
    {
        QFETCH(int, rows);
        QTemporaryDir other;
        DownloadList list;
        QList<RowFixture> fixture;
        // Odd positions are Failed and positions divisible by 3 are "htm". With 6 rows, 1, 3 and 5
        // fail and 3 and 6 are pages, so there is a page of either state.
        for (int i = 0; i < rows; ++i)
            fixture.append({QStringLiteral("http://m/%1").arg(i), i % 3 == 2 ? "htm" : "doc",
                            i % 2 == 0 ? DownloadState::Failed : DownloadState::Completed});
        fill(list, fixture);
        // Every third row lives in another folder, where a file of the type a re-queued page
        // gets ("xxx") is in the way as well.
        QStringList wrongTypeFiles;
        for (int position = 3; position <= rows; position += 3) {
            // The file is moved before setFolder(), because fullPath() must still give the old
            // place here.
            QVERIFY(QFile::rename(list.fullPath(position),
                                  other.path() + QStringLiteral("/f%1.htm").arg(position)));
            list.setFolder(position, other.path() + QLatin1Char('/'));
            QFile xxx(other.path() + QStringLiteral("/f%1.xxx").arg(position));
            QVERIFY(xxx.open(QIODevice::WriteOnly));
            wrongTypeFiles << xxx.fileName();
        }
        QStringList paths;
        for (int position = 1; position <= rows; ++position)
            paths << list.fullPath(position);

        // Rounds up for the odd positions: (6 + 1) / 2 = 3 and (600 + 1) / 2 = 300 in integer
        // division.
        QCOMPARE(DownloadRequeue::requeueFailed(list), (rows + 1) / 2);

        for (int position = 1; position <= rows; ++position) {
            const bool failed = (position - 1) % 2 == 0;
            QCOMPARE(QFile::exists(paths[position - 1]), !failed);
            QCOMPARE(isRequeued(list, position), failed);
            // Position 3 failed, so both f3.htm and f3.xxx must be gone; position 6 is Completed
            // and keeps both. Index position / 3 - 1 turns 3, 6, 9 into 0, 1, 2.
            if (position % 3 == 0)
                QCOMPARE(QFile::exists(wrongTypeFiles[position / 3 - 1]), !failed);
        }
    }

    // With no rows both walks return 0, which callers can take as nothing done.
    void emptyList_picksNothing()
    {
        DownloadList list;
        QCOMPARE(DownloadRequeue::requeueFailed(list), 0);
        QCOMPARE(DownloadRequeue::requeueWebPages(list), 0);
    }
};

ZIYUAN_CORE_TEST_MAIN(TestDownloadRequeue)
#include "test_downloadrequeue.moc"
