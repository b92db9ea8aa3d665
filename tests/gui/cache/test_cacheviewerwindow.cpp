/*
 * Drives the cache viewer window, the copy dialog and the browser-cache clearing against a small
 * cache folder built on disk. The init step wipes and refills that folder before every test, so
 * counts such as 4 rows depend on its entries alone. The tests press buttons found by object name
 * or call the window directly, then compare list rows, labels, settings and files on disk. Modal
 * steps need their expected messages or queued timer callbacks set up before the blocking call
 * starts.
 */
#include "support/cachefixture.h"
#include "core/net/cachehelpers.h"
#include "core/net/urlcache.h"
#include "core/files/folderhistory.h"
#include "gui/cache/browsercache.h"
#include "gui/cache/cacheviewerwindow.h"
#include "gui/dialogs/copyfilesdialog.h"
#include "gui/platform/windowregistry.h"
#include "core/files/fileutils.h"
#include "core/base/exitsequence.h"
#include "gui/cover/coverwindow.h"
#include "core/base/settingscatalogue.h"
#include "support/scriptedprompter.h"
#include "support/guitestmain.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QTreeWidget>

namespace {
QString cacheFolder()
{
    return Shell::internetCacheFolder();
}

// Reads one column from the top-level rows in the order shown, so the result checks sorting as
// well as content.
QStringList column(QTreeWidget* list, int column)
{
    QStringList texts;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        texts << list->topLevelItem(i)->text(column);
    return texts;
}

// Compares column 0 exactly and gives the first match, or nullptr when no row has the text. Rows
// are replaced when the window lists again, so look a row up afresh after a deletion instead of
// keeping the pointer.
QTreeWidgetItem* rowWithText(QTreeWidget* list, const QString& text)
{
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->text(0) == text)
            return list->topLevelItem(i);
    return nullptr;
}

// Creates missing parent folders first, because QFile::open does not make them. The file is closed
// when the local QFile goes out of scope, so the bytes are on disk by the time the caller goes on.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}
} // namespace

class TestCacheViewerWindow : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this before every test function and every data row. It removes the parent of
    // the cache folder, not just the folder itself, because the all-users test also puts files
    // beside it.
    void init()
    {
        QDir(QFileInfo(cacheFolder()).path()).removeRecursively();
        CacheFixture::writeEntry(cacheFolder(), "http://h/doc/a.doc", "DOCUMENT");
        // The bodies of 8, 10 and 9 bytes are chosen for the size column: compared as text, "10"
        // would sort below "8" and "9".
        CacheFixture::writeEntry(cacheFolder(), "http://h/pic.png", QByteArray(10, 'p'));
        CacheFixture::writeEntry(cacheFolder(), "http://h/small.gif", QByteArray(9, 'g'));
        // The word cookie appears in two spellings of upper and lower case, and the deletion test
        // expects this row to survive.
        CacheFixture::writeEntry(cacheFolder(), "http://h/Cookie/setCOOKIE.asp", "c");
        CacheFixture::writeEntry(cacheFolder(), "http://h/moved", {}, "HTTP/1.1 302 Found",
                                 {"Location: /x"});
    }

    // Five entries exist but four rows are expected, and the count label must agree with the list.
    // The path column has to name a file holding the plain body, without the stored headers.
    void ownCache_listsNormalEntriesWithTheirLocalFiles()
    {
        CacheViewerWindow window;
        QCOMPARE(window.viewTag(), QString());
        click(window, "ownCacheButton");
        auto* list = window.findChild<QTreeWidget*>("cacheList");
        QCOMPARE(list->topLevelItemCount(), 4); // the redirect is no file
        QCOMPARE(label(window), QStringLiteral("共有4 个文件"));
        QCOMPARE(window.viewTag(), QStringLiteral("我的缓存"));
        const QTreeWidgetItem* doc = rowWithText(list, "http://h/doc/a.doc");
        QVERIFY(doc);
        QCOMPARE(doc->text(CacheViewerWindow::TypeColumn), QStringLiteral("doc"));
        QCOMPARE(doc->text(CacheViewerWindow::SizeColumn), QStringLiteral("8"));
        QFile local(doc->text(CacheViewerWindow::PathColumn));
        QVERIFY(local.open(QIODevice::ReadOnly));
        QCOMPARE(local.readAll(), QByteArray("DOCUMENT"));
    }

    // Puts a file with an entry-like name but no valid content beside the good entries. The label
    // gains the error prefix while the count stays at 4, so a bad file neither hides the others
    // nor counts as one.
    void ownCache_unreadableEntry_showsTheErrorCount()
    {
        writeFile(cacheFolder() + "/00000000000000aa_0", "partly written");
        CacheViewerWindow window;
        window.listOwnCache();
        QCOMPARE(label(window), QStringLiteral("出错!!!共有4 个文件"));
    }

    // Goes from 4 rows to 3 to 1: the selected picture goes, the selected cookie row stays, and
    // then delete-all removes the document and the gif but again leaves the cookie row.
    void deleteSelected_keepsCookiesAndUnselectedRows()
    {
        CacheViewerWindow window;
        window.listOwnCache();
        auto* list = window.findChild<QTreeWidget*>("cacheList");
        // Nothing selected: nothing deleted, the view is listed again.
        click(window, "deleteButton");
        QCOMPARE(list->topLevelItemCount(), 4);
        rowWithText(list, "http://h/pic.png")->setSelected(true);
        rowWithText(list, "http://h/Cookie/setCOOKIE.asp")->setSelected(true);
        // The path is read before the click, since the row no longer exists afterwards.
        const QString picFile = rowWithText(list, "http://h/pic.png")->text(3);
        click(window, "deleteButton");
        QCOMPARE(list->topLevelItemCount(), 3);
        QVERIFY(!rowWithText(list, "http://h/pic.png"));
        QVERIFY(rowWithText(list, "http://h/Cookie/setCOOKIE.asp"));
        // A deletion has to reach the local copy and the cache entry behind it, not only the row
        // in the list.
        QVERIFY(!QFile::exists(picFile));
        QVERIFY(!UrlCache::forCurrentUser().find("http://h/pic.png"));

        click(window, "deleteAllButton");
        QCOMPARE(column(list, 0), QStringList{"http://h/Cookie/setCOOKIE.asp"});
    }

    // This view works on plain files below the program's cache folder instead of on cache entries.
    // Here delete-all spares text files, and the cookie entry gets no special treatment.
    void allUsers_listsFilesAndKeepsTextFilesOnDelete()
    {
        const QString programCache = QFileInfo(cacheFolder()).path();
        // The upper-case extension checks that the text-file rule ignores letter case.
        writeFile(programCache + "/notes/readme.TXT", "keep");
        writeFile(programCache + "/empty/deeper/x.bin", "x");
        // Without write permission on the file, deleting it must still succeed for the folder
        // check below to pass.
        QFile::setPermissions(programCache + "/empty/deeper/x.bin", QFileDevice::ReadOwner);
        CacheViewerWindow window;
        click(window, "allCachesButton");
        QCOMPARE(window.viewTag(), QStringLiteral("所有缓存"));
        auto* list = window.findChild<QTreeWidget*>("cacheList");
        auto* users = window.findChild<QTreeWidget*>("usersList");
        QCOMPARE(users->topLevelItemCount(), 1);
        QCOMPARE(users->topLevelItem(0)->text(1), programCache);
        const QString user = "用户:" + users->topLevelItem(0)->text(0);
        // The five entries from init and the two files written above make 7; the comparison leaves
        // room for further files in the folder.
        QVERIFY(list->topLevelItemCount() >= 7);
        QCOMPARE(column(list, 0).count(user), list->topLevelItemCount());
        QVERIFY(column(window.findChild<QTreeWidget*>("foldersList"), 0)
                    .contains(programCache + "/empty/deeper"));

        window.deleteAll();
        QCOMPARE(column(list, 3), QStringList{programCache + "/notes/readme.TXT"});
        // The folder held only a subfolder, so removal has to work upwards from the deepest level.
        // The notes folder stays because its text file does.
        QVERIFY(!QFileInfo::exists(programCache + "/empty")); // emptied folders removed
        QVERIFY(QFileInfo::exists(programCache + "/notes"));
    }

    // The first click sorts downwards and the second upwards. The empty size ranks below every
    // number, so it is last in one order and first in the other.
    void sizeColumn_sortsAsNumbersAndFlips()
    {
        CacheViewerWindow window;
        window.listOwnCache();
        auto* list = window.findChild<QTreeWidget*>("cacheList");
        // A row without a local file has an empty size.
        rowWithText(list, "http://h/Cookie/setCOOKIE.asp")->setText(2, QString());
        // Emitting the header's signal stands in for a mouse click, so the window need not be
        // shown.
        emit list->header()->sectionClicked(CacheViewerWindow::SizeColumn);
        QCOMPARE(column(list, 2), (QStringList{"10", "9", "8", ""}));
        emit list->header()->sectionClicked(CacheViewerWindow::SizeColumn);
        QCOMPARE(column(list, 2), (QStringList{"", "8", "9", "10"}));
    }

    // The copy call blocks while its dialog is open, so the dialog is operated from a callback
    // that runs in the event loop of that call.
    void copySelected_runsTheCopyDialogOnTheLocalFiles()
    {
        QTemporaryDir target;
        WindowRegistry::setFactory(WindowKey::CopyFiles, [] {
            auto* dialog = new CopyFilesDialog;
            dialog->setAttribute(Qt::WA_DeleteOnClose);
            return dialog;
        });
        CacheViewerWindow window;
        window.listOwnCache();
        auto* list = window.findChild<QTreeWidget*>("cacheList");
        rowWithText(list, "http://h/doc/a.doc")->setSelected(true);
        rowWithText(list, "http://h/pic.png")->setSelected(true);
        ScriptedPrompter prompter;
        prompter.expectMessage("复制文件完成！");
        QString caption;
        // Must be queued before the copy call below. With a delay of 0 it fires once events are
        // processed, when the dialog is already registered and can be found.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<CopyFilesDialog*>(WindowRegistry::find(WindowKey::CopyFiles));
            QVERIFY(dialog);
            caption = dialog->windowTitle();
            dialog->findChild<QComboBox*>("destinationCombo")->setEditText(target.path());
            // A click runs its connected slots before returning, so the close button is pressed
            // after the start handler has finished.
            click(*dialog, "startButton");
            click(*dialog, "closeButton");
        });
        window.copySelected();
        QCOMPARE(caption, QStringLiteral("复制文件：2 个文件..."));
        QVERIFY(prompter.allAnswered());
        QCOMPARE(QDir(target.path()).entryList(QDir::Files), (QStringList{"a.doc", "pic.png"}));
        QFile copy(target.path() + "/a.doc");
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), QByteArray("DOCUMENT"));
    }

    void clearBrowserCache_emptiesTheCacheAndReports_data()
    {
        QTest::addColumn<bool>("report");
        QTest::newRow("with report") << true;
        QTest::newRow("silent") << false;
    }

    // In the silent row no message is scripted, so one that appeared would fail the test. The
    // folder is also searched for leftover files, because an empty entry list alone would not
    // reveal them.
    void clearBrowserCache_emptiesTheCacheAndReports()
    {
        QFETCH(bool, report);
        ScriptedPrompter prompter;
        if (report)
            prompter.expectMessage("IE缓存清空完毕！");
        BrowserCache::clearBrowserCache(report);
        QVERIFY(prompter.allAnswered());
        QVERIFY(UrlCache::forCurrentUser().entries().isEmpty());
        QStringList left;
        FileUtils::listFiles(QFileInfo(cacheFolder()).path(), left, true);
        QCOMPARE(left, QStringList());
    }

    void exit_clearsTheBrowserCacheBeforeTheEnd()
    {
        QStringList steps;
        // Replaces the real end of the program with a recorder, so the test process lives on. It
        // looks at the cache at the moment it is called, which shows whether clearing came first.
        ExitSequence::setTerminator([&] {
            steps << QStringLiteral("end");
            const bool empty = UrlCache::forCurrentUser().entries().isEmpty();
            steps << (empty ? QStringLiteral("cache empty") : QStringLiteral("cache left"));
        });
        // Without entries at the start, the final check would pass even if nothing had been
        // cleared.
        QVERIFY(!UrlCache::forCurrentUser().entries().isEmpty());
        CoverWindow cover;
        cover.load();
        cover.close();
        QCOMPARE(steps, (QStringList{"end", "cache empty"}));
    }

    // The destination lies below a regular file, so no folder can be created there.
    void copyDialog_destinationThatCannotBeCreated_saysSo()
    {
        QTemporaryDir dir;
        writeFile(dir.path() + "/a-file", "x");
        writeFile(dir.path() + "/src.doc", "x");
        CopyFilesDialog dialog;
        dialog.setSourceFiles({dir.path() + "/src.doc"});
        dialog.findChild<QComboBox*>("destinationCombo")->setEditText(dir.path() + "/a-file/sub");
        ScriptedPrompter prompter;
        prompter.expectMessage("创建文件夹出错！");
        dialog.run(true);
        QVERIFY(prompter.allAnswered());
        QVERIFY(!QFileInfo::exists(dir.path() + "/a-file/sub"));
    }

    void copyDialog_noSourcesLeft_storesSettingsAndHistoryWithoutMessage()
    {
        QTemporaryDir dir;
        // Removed before the dialog is built, so that the list holds just the item added below and
        // the count of 1 means something.
        QFile::remove(FolderHistory::filePath());
        CopyFilesDialog dialog;
        auto* combo = dialog.findChild<QComboBox*>("destinationCombo");
        combo->addItem(dir.path().toUpper() + "/NEW/");
        dialog.setSourceFiles({dir.path() + "/vanished.doc"});
        // The option number is what ends up in the settings, as the text "2".
        dialog.findChild<QRadioButton*>("ruleOption2")->setChecked(true);
        combo->setEditText(dir.path() + "/new");
        ScriptedPrompter prompter; // any message fails the test
        dialog.run(true);
        QCOMPARE(dialog.findChild<QPushButton*>("startButton")->text(), QStringLiteral("开始"));
        // The folder was typed without a closing slash but is stored with one.
        QCOMPARE(SettingsCatalogue::readText(SettingsCatalogue::CopyDestinationFolder),
                 dir.path() + "/new/");
        QCOMPARE(SettingsCatalogue::readText(SettingsCatalogue::CopyOpIndex), QStringLiteral("2"));
        QVERIFY(QFileInfo(dir.path() + "/new").isDir());
        QCOMPARE(combo->count(), 1); // already in the history in another letter case
        QVERIFY(QFileInfo::exists(FolderHistory::filePath()));

        // A second dialog shows that the values are read back from the store and not merely kept
        // in the first one.
        CopyFilesDialog reopened;
        QCOMPARE(reopened.findChild<QComboBox*>("destinationCombo")->currentText(),
                 dir.path() + "/new/");
        QVERIFY(reopened.findChild<QRadioButton*>("ruleOption2")->isChecked());
    }

    // The start button doubles as the stop button, and its text tells which role it has. Stopping
    // still ends with the usual completion message, but fewer than the five files arrive.
    void copyDialog_stopDuringARun_passesOverTheRest()
    {
        QTemporaryDir dir;
        QStringList sources;
        for (int i = 0; i < 5; ++i) {
            writeFile(dir.path() + QStringLiteral("/src/f%1.txt").arg(i), "x");
            sources << dir.path() + QStringLiteral("/src/f%1.txt").arg(i);
        }
        CopyFilesDialog dialog;
        dialog.setSourceFiles(sources);
        dialog.findChild<QComboBox*>("destinationCombo")->setEditText(dir.path() + "/to");
        ScriptedPrompter prompter;
        prompter.expectMessage("复制文件完成！");
        auto* start = dialog.findChild<QPushButton*>("startButton");
        // The stop click arrives while the first file is being shown.
        QTimer::singleShot(0, start, [start] {
            QCOMPARE(start->text(), QStringLiteral("停止"));
            start->click();
        });
        dialog.run(true);
        QVERIFY(prompter.allAnswered());
        QCOMPARE(start->text(), QStringLiteral("开始"));
        QVERIFY(QDir(dir.path() + "/to").entryList(QDir::Files).size() < 5);
    }

private:
    // Looks the button up by object name. If it is missing, the failure carries that name and the
    // function returns before using the null pointer.
    static void click(QWidget& window, const char* name)
    {
        auto* button = window.findChild<QPushButton*>(name);
        QVERIFY2(button, name);
        button->click();
    }
    static QString label(QWidget& window)
    {
        return window.findChild<QLabel*>("countLabel")->text();
    }
};

ZIYUAN_TEST_MAIN(TestCacheViewerWindow)
#include "test_cacheviewerwindow.moc"
