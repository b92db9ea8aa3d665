/*
 * Checks how the end of a download is written into the harvest row of the same address. Each test
 * builds a Fixture with one harvest row and a matching download row, emits the engine's
 * transferEnded by hand and reads the harvest row back, so no real transfer runs. A TransferResult
 * names its download by rowId; the way to the harvest row leads over the addresses of that
 * download, not over the title or the row position.
 */
#include "core/download/downloadengine.h"
#include "core/harvest/harvestdownloadnotes.h"
#include "core/harvest/harvestlist.h"
#include "support/testenvironment.h"

#include <QFile>
#include <QTemporaryDir>

namespace {
const QString kAddress = QStringLiteral("https://d.test/Download.aspx?SoftID=7");
} // namespace

// The end of a download reaches the harvest row of the same address.
class TestHarvestDownloadNotes : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    struct Fixture
    {
        HarvestList harvest;
        DownloadEngine engine;
        // Built from the two members above, so they must stay declared before it; they are then
        // also destroyed after it.
        HarvestDownloadNotes notes{harvest, engine};
        int rowId = 0;

        explicit Fixture(const QString& folder, const QString& addresses = kAddress)
        {
            harvest.addEntry(QStringLiteral("期中卷"), kAddress,
                             QStringLiteral("https://site.test/soft7.html"), QString(), QString());
            // A state that is not empty lets a test tell an untouched row from one that was
            // cleared.
            harvest.setState(0, QStringLiteral("分析完成"));
            rowId = engine.list().add(addresses, QStringLiteral("期中卷"), QStringLiteral("doc"),
                                      folder, QString());
        }
    };

private slots:
    void completedFile_givesNameSizeAndSuccessState()
    {
        const QString folder = m_dir.path() + QLatin1Char('/');
        // The name is title plus type as given to the download row, and the file is on disk before
        // the transfer is reported as complete.
        QFile file(folder + QStringLiteral("期中卷.doc"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(3072, 'x'));
        file.close();
        Fixture f(folder);
        TransferResult result;
        result.rowId = f.rowId;
        result.status = TransferStatus::Completed;
        result.bytesReceived = 3072;
        emit f.engine.transferEnded(result);

        const ResourceEntry& row = f.harvest.entry(0);
        QCOMPARE(row.savedFileName, QStringLiteral("期中卷.doc"));
        // 3072 / 1024 = 3.0, kept as text with one decimal.
        QCOMPARE(row.sizeKB, QStringLiteral("3.0"));
        QCOMPARE(row.folder, folder);
        // Only the beginning is compared; removeSucceeded of the list commands goes by the same
        // prefix.
        QVERIFY(row.state.startsWith(QStringLiteral("成功")));
    }

    void otherEnds_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("webPage");
        QTest::addColumn<QString>("state");
        const QString failed = HarvestDownloadNotes::FailedText;
        const QString unchanged = unchangedText();
        QTest::newRow("http error") << int(TransferStatus::HttpError) << false << failed;
        QTest::newRow("broken off") << int(TransferStatus::Broken) << false << failed;
        // Completed alone is not success: with webPage set the row counts as failed.
        QTest::newRow("web page instead") << int(TransferStatus::Completed) << true << failed;
        // A stop, a requeue or a skip leaves the state the row had before the download.
        QTest::newRow("stopped") << int(TransferStatus::Cancelled) << false << unchanged;
        QTest::newRow("road busy") << int(TransferStatus::Requeued) << false << unchanged;
        QTest::newRow("name exists, skipped")
            << int(TransferStatus::SkippedExisting) << false << unchanged;
    }

    void otherEnds()
    {
        QFETCH(int, status);
        QFETCH(bool, webPage);
        QFETCH(QString, state);
        Fixture f(m_dir.path() + QStringLiteral("/other/"));
        TransferResult result;
        result.rowId = f.rowId;
        result.status = TransferStatus(status);
        result.webPage = webPage;
        emit f.engine.transferEnded(result);
        QCOMPARE(f.harvest.entry(0).state, state);
        // Even the Completed result gives no file name here, because webPage is set.
        QCOMPARE(f.harvest.entry(0).savedFileName, QString());
        // "分析失败项" picks the failed rows again.
        QCOMPARE(f.harvest.entry(0).state.contains(QStringLiteral("失败")),
                 state != unchangedText());
    }

    void candidatesAndStrangers()
    {
        // A row fetched from candidate addresses is found by any of them; a download the
        // harvest list never had changes nothing.
        Fixture f(m_dir.path() + QLatin1Char('/'),
                  QStringLiteral("https://mirror.test/a.doc|") + kAddress);
        const int stranger = f.engine.list().add(QStringLiteral("https://x.test/b.doc"),
                                                 QStringLiteral("b"), QString(), QString(), {});
        TransferResult result;
        result.status = TransferStatus::HttpError;
        result.rowId = stranger;
        emit f.engine.transferEnded(result);
        QCOMPARE(f.harvest.entry(0).state, QStringLiteral("分析完成"));
        // The same result with another row id, so the change can only come from the address match.
        // The harvest key is the second of the two addresses parted by '|'.
        result.rowId = f.rowId;
        emit f.engine.transferEnded(result);
        QCOMPARE(f.harvest.entry(0).state, HarvestDownloadNotes::FailedText);
    }

private:
    // Kept out of the private slots, since Qt Test would run a slot without parameters as a test.
    static QString unchangedText() { return QStringLiteral("分析完成"); }
};

ZIYUAN_CORE_TEST_MAIN(TestHarvestDownloadNotes)
#include "test_harvestdownloadnotes.moc"
