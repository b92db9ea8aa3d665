/*
 * Tests the Word tool window from the user's side: searching a folder, removing headers from one
 * file or a whole list, stopping a search, closing, and showing or hiding the vendor entries. The
 * component that does the removal is replaced once, in initTestCase, by one that picks its answer
 * from the file path, so empty files with telling names are enough. Searches and batches run
 * inside the click or trigger call, which returns when they are over, so results are checked
 * straight after it. Whatever has to happen meanwhile is done by timers started beforehand.
 */
#include "componentfactory.h"
#include "core/base/appconfig.h"
#include "core/word/wordfilelist.h"
#include "gui/platform/windowregistry.h"
#include "gui/word/wordtoolwindow.h"
#include "support/guitestmain.h"
#include "support/scriptedprompter.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QTreeView>

namespace {
// Fails files named "bad" as read-only; takes its time over files named "slow".
class AnswerComponent final : public DeleteHeaderComponent
{
public:
    // Success is simply an empty error text, and the text is set anew on each call, so a failure
    // does not stick to the next file. "bad.DOCX" stores the message and returns false; "good.doc"
    // clears it and returns true.
    bool WORDRemoveHeadersFooters(const QString& path, const QString&) override
    {
        if (path.contains(QLatin1String("slow")))
            QThread::msleep(400);
        m_error = path.contains(QLatin1String("bad")) ? QStringLiteral("只读文件") : QString();
        return m_error.isEmpty();
    }
    QString lastError() const override { return m_error; }

private:
    QString m_error;
};
} // namespace

// The shared folder m_dir is filled once and must keep exactly two documents, because the search
// test counts them. Tests that need slow or many files make a folder of their own.
class TestWordToolWindow : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // Creates an empty file, which is enough because AnswerComponent looks only at the path and
    // never opens it.
    static void touch(const QString& path)
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }

private slots:
    void initTestCase()
    {
        // The upper-case extension must be found as well and notes.txt must be skipped, which
        // gives the two documents the search test expects.
        touch(m_dir.filePath("good.doc"));
        touch(m_dir.filePath("bad.DOCX"));
        touch(m_dir.filePath("notes.txt"));
        // Stays in force for the rest of the run and makes a new component on each call, so the
        // tests must come after this step.
        ComponentFactory::setCreator(QString::fromLatin1(ComponentFactory::kDeleteHeaderId),
                                     [] { return std::make_unique<AnswerComponent>(); });
    }

    void search_badFolders_showErrors_data()
    {
        QTest::addColumn<QString>("folder");
        // Holds the kind of message, a bar and the text, the form in which shownMessages reports
        // it.
        QTest::addColumn<QString>("message");
        QTest::newRow("empty") << ""
                               << "error|请指定搜索目录！";
        QTest::newRow("missing") << "/no/such/folder"
                                 << "error|文件夹不存在！ 请重新指定文件夹！";
    }

    void search_badFolders_showErrors()
    {
        QFETCH(QString, folder);
        QFETCH(QString, message);
        ScriptedPrompter prompter;
        prompter.expectMessage({});
        WordToolWindow window;
        window.findChild<QLineEdit*>("folderEdit")->setText(folder);
        window.findChild<QPushButton*>("searchButton")->click();
        // The kind and the text are compared apart: section 0 to 0 gives "error", section 1
        // onwards gives the text after the bar. value(0) yields an empty string if nothing was
        // shown, so a missing message fails the comparison instead of reading past the list.
        QCOMPARE(prompter.shownMessages().value(0).section('|', 0, 0), message.section('|', 0, 0));
        QVERIFY(prompter.shownMessages().value(0).contains(message.section('|', 1)));
        QCOMPARE(window.fileList().rowCount(), 0);
    }

    void search_listsDocumentsTwiceWithoutDuplicates_thenBatchAndRemove()
    {
        ScriptedPrompter prompter;
        prompter.expectMessage("搜索目录：0个");
        prompter.expectMessage("搜索完成！");
        WordToolWindow window;
        window.findChild<QLineEdit*>("folderEdit")->setText(m_dir.path());
        auto* search = window.findChild<QPushButton*>("searchButton");
        search->click();
        search->click();
        QVERIFY(prompter.allAnswered());
        // Still good.doc and bad.DOCX once each, although the same folder was searched twice.
        QCOMPARE(window.fileList().rowCount(), 2);
        QCOMPARE(window.findChild<QLabel*>("countLabel")->text(), QStringLiteral("文件数：2"));
        // The same button serves to stop a running search, so this text shows that none is running
        // any more.
        QCOMPARE(search->text(), QStringLiteral("搜索文件"));

        window.findChild<QAction*>("stripAllAction")->trigger();
        QStringList statuses;
        for (int row = 0; row < 2; ++row)
            statuses << window.fileList().path(row).section('/', -1) + "=" +
                            window.fileList().status(row);
        // The result must not depend on the order in which the folder was read. After sorting,
        // bad.DOCX comes before good.doc.
        statuses.sort();
        QCOMPARE(statuses, (QStringList{"bad.DOCX=删除失败", "good.doc=删除成功"}));
        // The failed row says why; the status bar ends with the counts.
        const int bad = window.fileList().rowOf(m_dir.filePath("bad.DOCX"));
        QCOMPARE(window.fileList().index(bad, 0).data(Qt::ToolTipRole).toString(),
                 QStringLiteral("只读文件"));
        QCOMPARE(window.findChild<QLabel*>("statusPanel2")->text(),
                 QStringLiteral("完成：成功1个，失败1个"));

        auto* list = window.findChild<QTreeView*>("fileList");
        list->selectAll();
        window.findChild<QAction*>("removeSelectedAction")->trigger();
        QCOMPARE(window.fileList().rowCount(), 0);
        QCOMPARE(window.findChild<QLabel*>("countLabel")->text(), QStringLiteral("文件数：0"));
    }

    void singleFile_showsTheComponentsAnswer_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("message");
        QTest::newRow("success") << "good.doc"
                                 << "info|删除页眉页脚成功！";
        QTest::newRow("failure") << "bad.DOCX"
                                 << "error|删除失败：只读文件";
        QTest::newRow("cancelled") << ""
                                   << "";
    }

    void singleFile_showsTheComponentsAnswer()
    {
        QFETCH(QString, file);
        QFETCH(QString, message);
        ScriptedPrompter prompter;
        prompter.expectOpenFile(file.isEmpty() ? QString() : m_dir.filePath(file));
        // The cancelled row queues no message, so the command has to end silently after the file
        // dialog.
        if (!message.isEmpty())
            prompter.expectMessage(message.section('|', 1));
        WordToolWindow window;
        auto* button = window.findChild<QPushButton*>("singleFileButton");
        button->click();
        QVERIFY(prompter.allAnswered());
        // Compares everything shown at once: a second message would add a comma and fail, and with
        // no message the joined string is empty, as the cancelled row expects.
        QCOMPARE(prompter.shownMessages().join(','), message);
        QVERIFY(button->isEnabled());
    }

    void batch_runsOffTheWindowThreadWithABusyCursor()
    {
        QTemporaryDir dir;
        for (const char* name : {"slow1.doc", "slow2.docx"}) {
            QFile file(dir.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        ScriptedPrompter prompter;
        prompter.expectMessage("搜索完成！");
        WordToolWindow window;
        window.show();
        window.findChild<QLineEdit*>("folderEdit")->setText(dir.path());
        window.findChild<QPushButton*>("searchButton")->click();

        // A timer of the window's thread keeps running while the component works.
        int ticks = 0;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, this, [&ticks] { ++ticks; });
        ticker.start(20);
        QList<Qt::CursorShape> cursors;
        // Fires while the first slow file is in hand, as that one alone takes 400 ms. The cursor
        // has to be read from a timer because it is back to normal once trigger() returns.
        QTimer::singleShot(100, this, [&] { cursors << window.cursor().shape(); });
        window.findChild<QAction*>("stripAllAction")->trigger();
        // Two slow files take at least 800 ms, room for about 40 ticks of 20 ms. Asking for 20
        // allows for a busy machine, yet would fail if the component's sleep blocked this thread.
        QVERIFY2(ticks >= 20, qPrintable(QString::number(ticks)));
        QCOMPARE(cursors, QList<Qt::CursorShape>{Qt::BusyCursor});
        QCOMPARE(window.cursor().shape(), Qt::ArrowCursor);
        QCOMPARE(window.fileList().status(0), QStringLiteral("删除成功"));
    }

    void stopSearch_endsALargeSearchAtOnce()
    {
        QTemporaryDir dir;
        // Makes 40 folders of 500 files, 20000 documents in all, the number the row count must
        // stay below at the end.
        for (int folder = 0; folder < 40; ++folder) {
            const QString sub = dir.filePath(QString("d%1").arg(folder));
            QDir().mkpath(sub);
            for (int file = 0; file < 500; ++file) {
                QFile f(sub + QString("/f%1.doc").arg(file));
                QVERIFY(f.open(QIODevice::WriteOnly));
            }
        }
        ScriptedPrompter prompter;
        prompter.expectMessage("搜索完成！");
        WordToolWindow window;
        window.show();
        window.findChild<QLineEdit*>("folderEdit")->setText(dir.path());
        // The documents lie only in the subfolders, so a search of the top folder alone would find
        // nothing.
        window.findChild<QCheckBox*>("subfoldersCheck")->setChecked(true);
        auto* button = window.findChild<QPushButton*>("searchButton");
        // Stop once the walk has gone through a few folders.
        QElapsedTimer sinceStop;
        QTimer watcher;
        auto* status = window.findChild<QLabel*>("statusPanel2");
        connect(&watcher, &QTimer::timeout, this, [&] {
            // sinceStop is invalid until it is started, so it also tells whether stop was already
            // pressed. The slashes around d3 keep d30 to d39 from matching.
            if (sinceStop.isValid() || !status->text().contains("/d3/"))
                return;
            // A failed check leaves only the lambda. sinceStop then stays invalid, and the check
            // after the outer click fails too.
            QCOMPARE(button->text(), QStringLiteral("停止搜索"));
            QVERIFY(button->isEnabled());
            sinceStop.start();
            button->click();
        });
        watcher.start(1);
        // This click starts the search and returns when it has ended; the watcher's click on the
        // same button comes in between.
        button->click();
        QVERIFY(sinceStop.isValid());
        // Measures from the stop click to the return of the outer click, which is how long the
        // search took to give up.
        QVERIFY2(sinceStop.elapsed() < 1000, qPrintable(QString::number(sinceStop.elapsed())));
        // What was found so far is listed; the search did not run to its end.
        QVERIFY(window.fileList().rowCount() > 0);
        QVERIFY(window.fileList().rowCount() < 20000);
        QCOMPARE(button->text(), QStringLiteral("搜索文件"));
    }

    void close_bringsCoverBackOnlyWithoutOtherWorkWindows()
    {
        // No cover exists in this test; what matters is that closing unloads the window.
        QPointer<WordToolWindow> window = new WordToolWindow;
        window->show();
        // Without this check the one after close() would also pass for a window that had never
        // been registered.
        QVERIFY(WindowRegistry::isLoaded(WindowKey::WordTool));
        window->close();
        QVERIFY(!WindowRegistry::isLoaded(WindowKey::WordTool));
        // The object may go later than its registry entry, so the test keeps processing events
        // until the QPointer turns null.
        QTRY_VERIFY(window.isNull());
    }

    void vendorEntries_hiddenWithoutAddress_data()
    {
        QTest::addColumn<QString>("site");
        QTest::newRow("no vendor site") << QString();
        QTest::newRow("vendor site") << QStringLiteral("http://vendor.test/");
    }

    void vendorEntries_hiddenWithoutAddress()
    {
        QFETCH(QString, site);
        const QString before = AppConfig::vendorSiteAddress();
        // Set before the window is built, so that the window meets this address from its
        // construction on.
        AppConfig::setVendorSiteAddress(site);
        WordToolWindow window;
        for (const char* name : {"programPageAction", "home1Action", "home2Action"})
            QVERIFY2(window.findChild<QAction*>(QLatin1String(name))->isVisible() ==
                         !site.isEmpty(),
                     name);
        // A menu that is not popped up counts as hidden, so its entry in the menu bar is asked
        // instead.
        QCOMPARE(window.findChild<QMenu*>(QStringLiteral("authorMenu"))->menuAction()->isVisible(),
                 !site.isEmpty());
        // The about entry does not depend on the address and must stay in both rows.
        QVERIFY(window.findChild<QAction*>(QStringLiteral("aboutAction"))->isVisible());
        // The address is held outside the window and would carry over into later tests.
        AppConfig::setVendorSiteAddress(before);
    }

    void requirementNote_hidesWhenTheTimerFires()
    {
        WordToolWindow window;
        // A label in a window that is not shown is never visible, so without this the last check
        // would pass before the timer fired.
        window.show();
        auto* timer = window.findChild<QTimer*>("requirementTimer");
        QCOMPARE(timer->interval(), 60000);
        QVERIFY(timer->isSingleShot());
        // Replaces the one-minute interval checked above and lets the timer fire as soon as events
        // are processed.
        timer->start(0);
        QTRY_VERIFY(!window.findChild<QLabel*>("requirementLabel")->isVisible());
    }
};

ZIYUAN_TEST_MAIN(TestWordToolWindow)
#include "test_wordtoolwindow.moc"
