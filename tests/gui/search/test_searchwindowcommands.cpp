#include "core/base/appstate.h"
#include "core/download/downloadengine.h"
#include "core/harvest/harvestanalysis.h"
#include "core/harvest/harvestlist.h"
#include "gui/search/searchwindow.h"
#include "support/scriptedprompter.h"
#include "support/guitestmain.h"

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
        resetAppState();
        appState().promptSaveFolderOnHarvest = 1;
        appState().saveFolder = QStringLiteral("/shared/");
        m_engine = new DownloadEngine;
        m_window = new fWebSearch(*m_engine);
        m_window->analysisStop = -1;
        for (int i = 1; i <= 4; ++i)
            m_window->harvestList().加入LV1(
                QStringLiteral("t%1").arg(i),
                QStringLiteral("https://d.test/Download.aspx?SoftID=%1").arg(i), QString(),
                QString(), QString());
    }

    void cleanup()
    {
        delete m_window;
        delete m_engine;
    }

    void clearSelected_removesTheSelectedRows()
    {
        select({1, 2});
        QCOMPARE(m_window->selectedRows(), (QList<int>{1, 2}));
        trigger("menu清除选中项");
        QCOMPARE(m_window->harvestList().count(), 2);
        QCOMPARE(m_window->harvestList().entry(1).title, QStringLiteral("t4"));
        QCOMPARE(m_window->Label1->text(), QStringLiteral("2"));
        QVERIFY(!m_window->ListView1->isHidden());
    }

    void analyseSelected_handsOverAndAsksToShowTheDownloads()
    {
        QSignalSpy shown(m_engine, &DownloadEngine::showRequested);
        select({0, 3});
        trigger("menu分析选中项");
        QCOMPARE(m_engine->list().count(), 2);
        QCOMPARE(m_engine->list().name(2), QStringLiteral("t4"));
        QCOMPARE(shown.count(), 1); // at the end of the command
        QCOMPARE(m_window->harvestList().entry(0).state, QStringLiteral("分析完成"));
        QCOMPARE(m_window->harvestList().entry(1).state, QString());
        QCOMPARE(m_window->analysisStop, qint16(-1));
        QVERIFY(m_window->PicPanPrograss->isHidden());
    }

    void stopButton_setsTheStopFlag()
    {
        m_window->analysisStop = 0;
        m_window->Command5->click();
        QCOMPARE(m_window->analysisStop, qint16(-1));
    }

    void exportButton_writesTheList()
    {
        QTemporaryDir dir;
        ScriptedPrompter prompter;
        prompter.expectSaveFile(dir.path() + QStringLiteral("/out.txt"));
        prompter.expectMessage(QStringLiteral("保存文件完毕："));
        m_window->Command7->click();
        QVERIFY(prompter.allAnswered());
        QVERIFY(QFileInfo(dir.path() + QStringLiteral("/out.txt")).size() > 0);
    }

    void openDownloadedFile_withoutSelectionDoesNothing()
    {
        ScriptedPrompter prompter; // any message would fail the test
        trigger("menu打开下载的文件");
        select({0});
        prompter.expectMessage(QStringLiteral("该文件还没有下载！"));
        trigger("menu打开下载的文件");
        QVERIFY(prompter.allAnswered());
    }

private:
    void select(const QList<int>& rows)
    {
        QItemSelectionModel* selection = m_window->ListView1->selectionModel();
        selection->clearSelection();
        for (const int row : rows) {
            const QModelIndex index = m_window->harvestList().index(row, 0);
            selection->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
            selection->setCurrentIndex(index,
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }

    void trigger(const char* name)
    {
        auto* action = m_window->findChild<QAction*>(QString::fromUtf8(name));
        QVERIFY2(action, name);
        action->trigger();
    }

    DownloadEngine* m_engine = nullptr;
    fWebSearch* m_window = nullptr;
};

ZIYUAN_TEST_MAIN(TestSearchWindowCommands)
#include "test_searchwindowcommands.moc"
