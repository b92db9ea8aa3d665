/*
 * Checks the way from a folder to a finished batch: the search finds Word files by extension, the
 * list keeps one row per path, and the removal hands the rows to a component and writes back a
 * status. The search tests walk a small tree of empty files made once in initTestCase(). The batch
 * tests use paths under /d that are never created, because a scripted component registered with
 * the factory answers from the path alone. That registration is shared by the whole run, so a test
 * that replaces it must put it back.
 */
#include "componentfactory.h"
#include "core/word/headerremoval.h"
#include "core/word/wordfilelist.h"
#include "core/word/wordfilesearch.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <unistd.h>

namespace {
// Creates missing parent folders and an empty file. A failed QVERIFY here returns only from this
// helper: the test is marked as failed, but its caller runs on.
void touch(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
}

// Sorting makes the comparison independent of the order of the walk. It is case-sensitive, so
// "B.DOC" comes before "a.doc" in the expected lists.
QStringList names(const QList<FoundFile>& files)
{
    QStringList list;
    for (const FoundFile& file : files)
        list << QFileInfo(file.path).fileName();
    list.sort();
    return list;
}

// Answers from a script instead of touching documents; records the paths it was given.
class FakeComponent final : public DeleteHeaderComponent
{
public:
    // Keeps a reference, so the list must outlive the component. Components made one after another
    // add to the same list.
    explicit FakeComponent(QStringList& calls) : m_calls(calls) {}
    // The path picks the outcome: "throws" raises an exception, "bad" answers false, and other
    // paths answer true. A wrong access string is refused before the path is looked at.
    bool WORDRemoveHeadersFooters(const QString& path, const QString& access) override
    {
        m_calls << path;
        if (access != HeaderRemoval::accessString())
            return false;
        if (path.contains(QLatin1String("throws")))
            throw std::runtime_error("component failure");
        return !path.contains(QLatin1String("bad"));
    }

private:
    QStringList& m_calls;
};
} // namespace

class TestWordSearch : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QStringList m_calls;

private slots:
    void initTestCase()
    {
        touch(m_dir.filePath("a.doc"));
        touch(m_dir.filePath("B.DOC"));
        touch(m_dir.filePath("c.docx"));
        touch(m_dir.filePath("d.docm"));
        touch(m_dir.filePath("e.doc.bak"));
        touch(m_dir.filePath("noext"));
        touch(m_dir.filePath("x.doc;y"));
        touch(m_dir.filePath("sub/f.doc"));
        touch(m_dir.filePath("sub/deeper/g.docx"));
        touch(m_dir.filePath("other/h.txt"));
        // The link leads back to the start folder, so a walk that followed it would meet the same
        // files again.
        QVERIFY(QFile::link(m_dir.path(), m_dir.filePath("sub/loop")));
        ComponentFactory::setCreator(QString::fromLatin1(ComponentFactory::kDeleteHeaderId),
                                     [this] { return std::make_unique<FakeComponent>(m_calls); });
    }

    // "y.oc" guards against a plain substring test, since "oc" is contained in "doc"; "e.doc.bak"
    // shows that only the last extension counts.
    void filter_matchesWholeExtensionsIgnoringCase_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("matches");
        QTest::newRow("doc") << "a.doc" << true;
        QTest::newRow("upper DOC") << "B.DOC" << true;
        QTest::newRow("docx") << "c.Docx" << true;
        QTest::newRow("docm") << "d.docm" << false;
        QTest::newRow("doc.bak") << "e.doc.bak" << false;
        QTest::newRow("no extension") << "noext" << false;
        QTest::newRow("trailing dot") << "name." << false;
        QTest::newRow("semicolon in extension") << "x.doc;y" << false;
        QTest::newRow("partial extension") << "y.oc" << false;
    }

    void filter_matchesWholeExtensionsIgnoringCase()
    {
        QFETCH(QString, name);
        QFETCH(bool, matches);
        QCOMPARE(WordFileSearch::matchesFilter(name, QString::fromLatin1(WordFileSearch::kFilter)),
                 matches);
    }

    // Only the last dot splits the name, so "v2" stays in the base name. The file is not created,
    // so the description has to work from the path.
    void describe_splitsNameAndLowerCasesExtension()
    {
        const FoundFile found = WordFileSearch::describe("/x/Report.v2.DOC");
        QCOMPARE(found.baseName, QStringLiteral("Report.v2"));
        QCOMPARE(found.extension, QStringLiteral("doc"));
        QVERIFY(!found.typeName.isEmpty());
    }

    // The start folder is read but not counted when subfolders are off, hence 0 rather than 1.
    void search_withoutSubfolders_countsNoFolders()
    {
        WordFileSearch search;
        const auto result = search.run(m_dir.path(), false);
        QCOMPARE(names(result.files), (QStringList{"B.DOC", "a.doc", "c.docx"}));
        QCOMPARE(result.folderCount, 0);
    }

    // The start path ends in a slash here, which must not change the result. Entering sub/loop
    // would raise the count above 4 and repeat names.
    void search_withSubfolders_countsEveryFolderEnteredAndSkipsLinks()
    {
        WordFileSearch search;
        const auto result = search.run(m_dir.path() + "/", true);
        QCOMPARE(names(result.files), (QStringList{"B.DOC", "a.doc", "c.docx", "f.doc", "g.docx"}));
        QCOMPARE(result.folderCount, 4); // start, sub, sub/deeper, other
        QVERIFY(!result.stopped);
    }

    // The files of the start folder are collected before the stop arrives, so exactly these three
    // remain, and f.doc and g.docx are missing.
    void search_stop_keepsWhatWasFound()
    {
        WordFileSearch search;
        // The stop comes through the events the walk lets through before a subfolder.
        QTimer::singleShot(0, &search, &WordFileSearch::stop);
        const auto result = search.run(m_dir.path(), true);
        QVERIFY(result.stopped);
        QCOMPARE(names(result.files), (QStringList{"B.DOC", "a.doc", "c.docx"}));
    }

    void search_unreadableFolder_reportsAndGoesOn()
    {
        if (::geteuid() == 0)
            QSKIP("permissions do not bind the superuser");
        QTemporaryDir dir;
        touch(dir.filePath("open/a.doc"));
        touch(dir.filePath("closed/b.doc"));
        QFile::setPermissions(dir.filePath("closed"), QFileDevice::Permissions{});
        WordFileSearch search;
        QStringList failures;
        connect(&search, &WordFileSearch::scanFailed, this,
                [&failures](const QString& text) { failures << text; });
        const auto result = search.run(dir.path(), true);
        // Restored before the checks, because a failed check returns at once and the temporary
        // folder could then not be cleaned up.
        QFile::setPermissions(dir.filePath("closed"), QFileDevice::ReadOwner |
                                                          QFileDevice::WriteOwner |
                                                          QFileDevice::ExeOwner);
        QCOMPARE(names(result.files), QStringList{"a.doc"});
        QCOMPARE(failures.size(), 1);
    }

    void list_repeatedSearchAddsOnlyNewFiles()
    {
        WordFileList list;
        WordFileSearch search;
        QCOMPARE(list.addFiles(search.run(m_dir.path(), false).files), 3);
        touch(m_dir.filePath("new.doc"));
        QCOMPARE(list.addFiles(search.run(m_dir.path(), false).files), 1);
        QCOMPARE(list.rowCount(), 4);
        // The file goes but its row stays, so the list still has 4 rows. Removing two leaves
        // new.doc and one of the three first files; the next search finds those three, adds the 2
        // unlisted ones and brings the count back to 4.
        QFile::remove(m_dir.filePath("new.doc"));
        list.removeRowsAt({0, 1});
        QCOMPARE(list.rowCount(), 2);
        // A removed row can come back; the remaining ones are still known by their path.
        QCOMPARE(list.addFiles(search.run(m_dir.path(), false).files), 2);
        QCOMPARE(list.rowCount(), 4);
    }

    void batch_marksRowsAndCarriesOnAfterFailures_data()
    {
        QTest::addColumn<bool>("selectedOnly");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("all") << false
                             << QStringList{"删除成功", "删除失败", "删除失败", "删除成功"};
        // Rows count from zero, so the selection is bad.doc and fine.docx; the rows left out keep
        // an empty status.
        QTest::newRow("selected 1 and 3") << true << QStringList{"", "删除失败", "", "删除成功"};
    }

    void batch_marksRowsAndCarriesOnAfterFailures()
    {
        QFETCH(bool, selectedOnly);
        QFETCH(QStringList, expected);
        WordFileList list;
        list.addFiles(
            {WordFileSearch::describe("/d/good.doc"), WordFileSearch::describe("/d/bad.doc"),
             WordFileSearch::describe("/d/throws.doc"), WordFileSearch::describe("/d/fine.docx")});
        HeaderRemoval removal(list);
        QList<int> values;
        connect(&removal, &HeaderRemoval::progressValue, this, [&values](int v) { values << v; });
        // The predicate is passed in both cases, so the "all" row also proves that Pick::All
        // ignores it. The exception for throws.doc must become a failed status and not end the
        // batch.
        removal.run(selectedOnly ? HeaderRemoval::Pick::Selected : HeaderRemoval::Pick::All,
                    [](int row) { return row == 1 || row == 3; });
        QStringList statuses;
        for (int row = 0; row < list.rowCount(); ++row)
            statuses << list.status(row);
        QCOMPARE(statuses, expected);
        // One value per file, 1 to 4, and then a return to 1 when the batch is over.
        if (!selectedOnly)
            QCOMPARE(values, (QList<int>{1, 2, 3, 4, 1}));
    }

    void batch_stop_letsCurrentFileFinish()
    {
        WordFileList list;
        list.addFiles({WordFileSearch::describe("/d/one.doc"),
                       WordFileSearch::describe("/d/two.doc"),
                       WordFileSearch::describe("/d/three.doc")});
        // This status from before stands on a row the stopped batch does not reach; it must
        // survive, so a run may not clear the statuses up front.
        list.setStatus(2, "删除失败");
        HeaderRemoval removal(list);
        connect(&removal, &HeaderRemoval::firstRowDone, &removal, &HeaderRemoval::stop);
        removal.run(HeaderRemoval::Pick::All);
        QCOMPARE(list.status(0), QStringLiteral("删除成功"));
        QCOMPARE(list.status(1), QString());
        QCOMPARE(list.status(2), QStringLiteral("删除失败"));
    }

    // With no rows, the closing return to 1 is the only progress value sent.
    void batch_emptyList_leavesProgressAtOne()
    {
        WordFileList list;
        HeaderRemoval removal(list);
        QList<int> values;
        connect(&removal, &HeaderRemoval::progressValue, this, [&values](int v) { values << v; });
        removal.run(HeaderRemoval::Pick::All);
        QCOMPARE(values, QList<int>{1});
    }

    // Tells "no answer" from "answered false": a creator that yields a null pointer and a
    // component that throws both give nullopt, while a normal reply arrives as a bool.
    void singleFile_missingComponent_givesNoAnswer()
    {
        ComponentFactory::setCreator(QString::fromLatin1(ComponentFactory::kDeleteHeaderId),
                                     [] { return std::unique_ptr<DeleteHeaderComponent>(); });
        QCOMPARE(HeaderRemoval::removeFromFile("/d/good.doc").answer, std::nullopt);
        ComponentFactory::setCreator(QString::fromLatin1(ComponentFactory::kDeleteHeaderId),
                                     [this] { return std::make_unique<FakeComponent>(m_calls); });
        QCOMPARE(HeaderRemoval::removeFromFile("/d/throws.doc").answer, std::nullopt);
        QCOMPARE(HeaderRemoval::removeFromFile("/d/good.doc").answer, std::optional<bool>(true));
    }
};

// Runs on a QCoreApplication, so no display is needed, yet the timer that stops the search still
// gets its events.
QTEST_GUILESS_MAIN(TestWordSearch)
#include "test_wordsearch.moc"
