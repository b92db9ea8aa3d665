#include "core/word/headerremoval.h"
#include "core/word/wordfilelist.h"
#include "core/word/wordfilesearch.h"
#include "officesession.h"
#include "safereplace.h"
#include "support/testenvironment.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {
const QString kStandIn =
    QStringLiteral(ZIYUAN_TEST_DATA_DIR "/core/word/fixtures/standinhelper.py");

// A process that is gone or only waits to be reaped.
bool ended(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    return line.mid(line.lastIndexOf(')') + 2, 1) == "Z";
}

QStringList privateFolders()
{
    return QDir(SafeReplace::privateBase())
        .entryList({QStringLiteral("deleteheader-*")}, QDir::Dirs | QDir::Hidden);
}
} // namespace

// The office as a supervised helper, played by a stand-in that crashes or hangs on marked
// files: each such file fails alone, the next gets a fresh helper, and nothing is left.
class TestOfficeSupervision : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        qputenv("ZIYUAN_UNO_PYTHON", QFile::encodeName(kStandIn));
        qputenv("ZIYUAN_SOFFICE", "/bin/true");
        qputenv("STANDIN_LOG", QFile::encodeName(m_dir.filePath("helpers.log")));
        OfficeSession::setDocumentTimeout(1500);
    }

    void batch_crashAndHangFailAloneAndLeaveNothing()
    {
        const QString docs = m_dir.filePath("docs");
        QVERIFY(QDir().mkpath(docs));
        const QByteArray ole = QByteArray::fromHex("d0cf11e0a1b11ae1") + QByteArray(600, '\0');
        const QStringList markers{"one", "crash", "two", "hang", "three", "layout", "plain"};
        WordFileList list;
        QList<FoundFile> files;
        for (const QString& marker : markers) {
            const QString path = docs + "/" + marker + ".doc";
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(ole + marker.toLatin1());
            files << WordFileSearch::describe(path);
        }
        list.addFiles(files);
        const QStringList foldersBefore = privateFolders();

        HeaderRemoval removal(list);
        QSignalSpy finished(&removal, &HeaderRemoval::finished);
        removal.run(HeaderRemoval::Pick::All);

        const QStringList expected{
            "删除成功|", "删除失败|Office进程崩溃",           "删除成功|", "删除失败|处理超时",
            "删除成功|", "删除失败|排版有变化，已保留原文件", "删除成功|"};
        QStringList statuses;
        for (int row = 0; row < list.rowCount(); ++row)
            statuses << list.status(row) + "|" + list.failureReason(row);
        QCOMPARE(statuses, expected);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.first(), (QVariantList{4, 3}));

        // Successes were replaced, failures and "nothing to remove" left as they were.
        for (const QString& marker : markers) {
            QFile file(docs + "/" + marker + ".doc");
            QVERIFY(file.open(QIODevice::ReadOnly));
            const bool stripped = file.readAll().endsWith(" stripped");
            QCOMPARE(stripped, QStringList({"one", "two", "three"}).contains(marker));
        }

        // A fresh helper after the crash and after the hang; every helper and every
        // office it started has ended.
        QFile log(m_dir.filePath("helpers.log"));
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(log.readAll());
        QRegularExpression started("helper (\\d+) office (\\d+)");
        int helpers = 0;
        for (auto match = started.globalMatch(text); match.hasNext();) {
            const auto m = match.next();
            ++helpers;
            QTRY_VERIFY(ended(m.captured(1).toLongLong()));
            QTRY_VERIFY(ended(m.captured(2).toLongLong()));
        }
        QCOMPARE(helpers, 3);
        QCOMPARE(OfficeSession::helperProcessId(), 0);

        // The user's folder holds only the documents; the private folders are gone.
        QStringList names = QDir(docs).entryList(QDir::Files | QDir::Hidden | QDir::System);
        QCOMPARE(names.size(), markers.size());
        QCOMPARE(privateFolders(), foldersBefore);
    }
};

ZIYUAN_CORE_TEST_MAIN(TestOfficeSupervision)
#include "test_officesupervision.moc"
