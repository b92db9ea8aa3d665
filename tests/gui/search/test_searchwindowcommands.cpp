/*
 * Drives a SearchWindow through its named actions and buttons and checks what reaches the harvest
 * list and the download engine. QtTest runs init and cleanup around each test, so each one starts
 * with a new engine, a new window and four rows, t1 to t4. The helpers child and trigger find
 * widgets and actions by object name, so renaming one in the window breaks the tests here. Where a
 * command asks something, a ScriptedPrompter with the answers has to exist before the command
 * runs.
 */
#include "core/download/downloadengine.h"
#include "core/download/downloadoptions.h"
#include "core/harvest/harvestanalysis.h"
#include "core/harvest/harvestlist.h"
#include "gui/search/searchwindow.h"
#include "support/guitestmain.h"
#include "support/scriptedprompter.h"

#include <QAction>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTreeView>

// The search window's menus and buttons reach the analysis and list commands.
class TestSearchWindowCommands : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_engine = new DownloadEngine;
        DownloadOptions options = m_engine->options();
        options.saveFolder = QStringLiteral("/shared/");
        m_engine->setOptions(options);
        m_window = new SearchWindow(*m_engine, m_facts);
        // As after the window's load: no analysis runs, the prompt option is on.
        m_window->analysis().stop();
        m_window->analysis().setPromptSaveFolderOnHarvest(true);
        for (int i = 1; i <= 4; ++i)
            m_window->harvestList().addEntry(
                QStringLiteral("t%1").arg(i),
                QStringLiteral("https://d.test/Download.aspx?SoftID=%1").arg(i), QString(),
                QString(), QString());
    }

    void cleanup()
    {
        // The window goes first because it was built on a reference to the engine.
        delete m_window;
        delete m_engine;
    }

    void clearSelected_removesTheSelectedRows()
    {
        select({1, 2});
        QCOMPARE(m_window->selectedRows(), (QList<int>{1, 2}));
        trigger("removeSelectedAction");
        QCOMPARE(m_window->harvestList().count(), 2);
        // Rows 1 and 2 held t2 and t3, so t4 moves up from row 3 to row 1.
        QCOMPARE(m_window->harvestList().entry(1).title, QStringLiteral("t4"));
        QCOMPARE(child<QLabel>("countLabel")->text(), QStringLiteral("2"));
        QVERIFY(!child<QTreeView>("resultList")->isHidden());
    }

    void analyseSelected_handsOverAndAsksToShowTheDownloads()
    {
        QSignalSpy shown(m_engine, &DownloadEngine::showRequested);
        select({0, 3});
        trigger("analyseSelectedAction");
        QCOMPARE(m_engine->list().count(), 2);
        // The engine's list counts from 1, unlike the harvest list: with two entries, name(2) is
        // the last one, t4 from row 3.
        QCOMPARE(m_engine->list().name(2), QStringLiteral("t4"));
        QCOMPARE(shown.count(), 1); // at the end of the command
        QCOMPARE(m_window->harvestList().entry(0).state, QStringLiteral("分析完成"));
        // Row 1 was not selected. A null QString equals an empty one, so this holds whether its
        // state was left unset or set to nothing.
        QCOMPARE(m_window->harvestList().entry(1).state, QString());
        QCOMPARE(m_engine->list().folder(1), QStringLiteral("/shared/"));
        QVERIFY(!m_window->isAnalysing());
        QVERIFY(child<QWidget>("progressPanel")->isHidden());
    }

    void stopButton_endsTheAnalysisAfterTheRowsInHand()
    {
        // More rows than one turn of the analysis hands over.
        const int turn = HarvestAnalysis::kRowsPerTurn;
        // With the four rows from init this makes turn + 4 rows, four more than one turn takes.
        for (int i = 5; i <= turn + 4; ++i)
            m_window->harvestList().addEntry(
                QStringLiteral("t%1").arg(i),
                QStringLiteral("https://d.test/Download.aspx?SoftID=%1").arg(i), QString(),
                QString(), QString());
        bool panelShown = false;
        bool analysingMeanwhile = false;
        // The panel and isAnalysing can only be seen in their running state from inside the
        // command, so they are read, and the stop button is clicked, while rows arrive in the
        // engine's list.
        QObject::connect(&m_engine->list(), &QAbstractItemModel::rowsInserted, m_window, [&] {
            panelShown = !child<QWidget>("progressPanel")->isHidden();
            analysingMeanwhile = m_window->isAnalysing();
            child<QPushButton>("stopButton")->click();
        });
        trigger("analyseAllAction");
        QVERIFY(panelShown);
        QVERIFY(analysingMeanwhile);
        QVERIFY(!m_window->isAnalysing());
        QCOMPARE(m_engine->list().count(), turn);
        // Harvest rows count from 0, so turn - 1 is the last row handed over and turn the first
        // one left alone. Stopping does not cut the running turn short.
        QCOMPARE(m_window->harvestList().entry(turn - 1).state, QStringLiteral("分析完成"));
        QCOMPARE(m_window->harvestList().entry(turn).state, QString());
    }

    void exportButton_writesTheList()
    {
        QTemporaryDir dir;
        ScriptedPrompter prompter;
        // Both answers are queued before the click, because the file name is asked for and the
        // message is shown while click() runs.
        prompter.expectSaveFile(dir.path() + QStringLiteral("/out.txt"));
        prompter.expectMessage(QStringLiteral("保存文件完毕："));
        child<QPushButton>("exportButton")->click();
        QVERIFY(prompter.allAnswered());
        QVERIFY(QFileInfo(dir.path() + QStringLiteral("/out.txt")).size() > 0);
    }

    void openDownloadedFile_withoutSelectionDoesNothing()
    {
        ScriptedPrompter prompter; // any message would fail the test
        trigger("openDownloadedFileAction");
        // With a row selected the command gets as far as looking for the file, and t1 was never
        // downloaded.
        select({0});
        prompter.expectMessage(QStringLiteral("该文件还没有下载！"));
        trigger("openDownloadedFileAction");
        QVERIFY(prompter.allAnswered());
    }

private:
    void select(const QList<int>& rows)
    {
        QItemSelectionModel* selection = child<QTreeView>("resultList")->selectionModel();
        selection->clearSelection();
        for (const int row : rows) {
            const QModelIndex index = m_window->harvestList().index(row, 0);
            // Select adds to the selection, so rows chosen earlier in the loop stay selected when
            // the current index moves on. The last row given ends up as the current one.
            selection->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
            selection->setCurrentIndex(index,
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }

    template <typename Widget> Widget* child(const char* name) const
    {
        auto* widget = m_window->findChild<Widget*>(QString::fromLatin1(name));
        // qFatal ends the program, so callers can use the result without a null check. QVERIFY
        // would not compile here, as it returns without a value.
        if (!widget)
            qFatal("no child %s", name);
        return widget;
    }

    void trigger(const char* name)
    {
        auto* action = m_window->findChild<QAction*>(QString::fromUtf8(name));
        // A failed check marks the test as failed and leaves only this helper; the calling test
        // goes on.
        QVERIFY2(action, name);
        action->trigger();
    }

    SystemFacts m_facts;
    DownloadEngine* m_engine = nullptr;
    SearchWindow* m_window = nullptr;
};

ZIYUAN_TEST_MAIN(TestSearchWindowCommands)
#include "test_searchwindowcommands.moc"
