/*
 * Tests the download window as a view of a DownloadEngine: list, status panels, menus, sorting,
 * web login and closing. Most tests get the window from downloadWindow(), which creates it on
 * first use, change the engine's list or trigger an action by object name, and compare what the
 * window shows. The engine m_engine is shared by the tests, so cleanup() deletes the window and
 * brings scheduler, transfers, list and vendor address back to rest. The test that closes during a
 * transfer uses an engine of its own and waits for events, because stopping is not finished when
 * close() returns.
 */
#include "core/base/appconfig.h"
#include "core/download/downloadengine.h"
#include "core/download/paralleltransfer.h"
#include "gui/cover/coverwindow.h"
#include "gui/download/downloadwindow.h"
#include "gui/download/loginpanel.h"
#include "gui/platform/webbrowser.h"
#include "gui/platform/windowregistry.h"
#include "support/fakesiteprocess.h"
#include "support/guitestmain.h"
#include "support/recordinglauncher.h"
#include "support/scriptedprompter.h"

#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>

class TestDownloadWindow : public QObject
{
    Q_OBJECT

    FakeSiteProcess m_site;
    // Lives for the whole run. A test that changes something in it that cleanup() does not reset
    // must restore it itself.
    DownloadEngine m_engine;
    // Becomes null by itself when the window is deleted, and that is how downloadWindow() knows it
    // has to build a new one.
    QPointer<DownloadWindow> m_window;

    // Creates the window if there is none, so whatever must be set beforehand has to come before
    // the first call.
    QAction* action(const char* name) { return child<QAction>(downloadWindow(), name); }

    // Rows "n1", "n2", ... in one state; their ids.
    QList<int> addRows(int count, DownloadState state = DownloadState::Waiting)
    {
        QList<int> ids;
        for (int i = 0; i < count; ++i) {
            const int position = m_engine.list().count() + 1;
            ids << m_engine.list().add(QStringLiteral("http://h/%1").arg(position),
                                       QStringLiteral("n%1").arg(position), "doc", "/d/", "");
            m_engine.list().setState(ids.last(), state);
        }
        return ids;
    }

    // Positions count from 1 and shift when rows are sorted or removed, while an id stays with its
    // row. Model rows count from 0, so position 1 is index(0, 0).
    int idAt(int position) { return m_engine.list().idAt(position); }

    // Ends the program when the name or type does not match, so the result needs no null check.
    template <class T> static T* child(QWidget* window, const char* name)
    {
        T* found = window->findChild<T*>(QString::fromLatin1(name));
        if (!found)
            qFatal("no child %s", name);
        return found;
    }

    // The loaded download window, created hidden when none is.
    DownloadWindow* downloadWindow()
    {
        if (!m_window)
            m_window = new DownloadWindow(m_engine);
        return m_window;
    }

private slots:
    // Starts the fake site once for the run. If this fails, Qt Test skips the test functions.
    void initTestCase() { QVERIFY(m_site.start()); }

    void cleanup()
    {
        // Deleting sends no close event, so unfinished rows raise no question here. The window
        // goes first, then the transfers are stopped, and the rows they belong to are removed
        // after that.
        if (QWidget* window = WindowRegistry::find(WindowKey::Download))
            delete window;
        m_engine.scheduler().stopAllDownloads();
        m_engine.parallel()->unloadAll();
        m_engine.list().clear();
        // This address is application-wide and would otherwise change which menu entries the next
        // test sees.
        AppConfig::setVendorSiteAddress(QString());
    }

    void load_startsHiddenAndShowsTheEnginesList()
    {
        // Holds only if earlier tests left no window registered, so it checks cleanup() as well.
        QVERIFY(!WindowRegistry::isLoaded(WindowKey::Download));
        DownloadWindow* window = downloadWindow();
        QVERIFY(window->isHidden());
        auto* view = child<QTreeView>(window, "list");
        QCOMPARE(window->windowTitle(), QStringLiteral("文件下载-澄岚资源助手"));
        QCOMPARE(view->toolTip(), QStringLiteral("双击鼠标：下载当前项或者打开文件"));
        // QCOMPARE needs the same type on both sides, hence the cast to the model's base class.
        QCOMPARE(view->model(), static_cast<QAbstractItemModel*>(&m_engine.list()));
        QCOMPARE(view->header()->count(), 6);
        QVERIFY(view->alternatingRowColors());
        QCOMPARE(child<QLabel>(window, "rowCountLabel")->text(), QStringLiteral("0条"));
        QCOMPARE(window->panelText(1), QStringLiteral("澄岚软件与网络技术同步！"));
        QCOMPARE(window->panelText(4), QStringLiteral("总数:0 正在下载:0 等待:0 已完成:0 失败:0"));
        // One downloader counts as loaded although no transfer has been started.
        QCOMPARE(window->loadedDownloaderCount(), 1);
    }

    // Entries that lead to the maker's pages show only when its addresses are set.
    void vendorEntries_hiddenWithoutAddress_data()
    {
        QTest::addColumn<QString>("site");
        QTest::newRow("no vendor site") << QString();
        QTest::newRow("vendor site") << QStringLiteral("http://vendor.test/");
    }

    void vendorEntries_hiddenWithoutAddress()
    {
        QFETCH(QString, site);
        // Set before the window is created, because the entries are checked right after
        // construction.
        AppConfig::setVendorSiteAddress(site);
        DownloadWindow* window = downloadWindow();
        for (const char* name : {"newestVersionAction", "vendorHomeAction", "partnerHomeAction",
                                 "tutorialsAction", "customSoftwareAction"})
            QVERIFY2(child<QAction>(window, name)->isVisible() == !site.isEmpty(), name);
        // A menu's own isVisible() tells whether it is popped up at the moment. Whether its entry
        // is offered in the parent menu is a property of its menuAction().
        QCOMPARE(child<QMenu>(window, "authorSitesMenu")->menuAction()->isVisible(),
                 !site.isEmpty());
        // A counterpart that leads to no maker's page and must stay visible in both rows.
        QVERIFY(child<QAction>(window, "aboutAction")->isVisible());
    }

    // "自动调整列宽": every header and every text shows in full ("大小", "HTML", 3145728).
    void autoSizeColumns_showsEveryTextInFull()
    {
        DownloadWindow* window = downloadWindow();
        // Shown and exposed before measuring, so that the column widths come from a window that
        // has been laid out.
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        DownloadList& list = m_engine.list();
        list.add(QStringLiteral("http://h/1"), QStringLiteral("很长的一个文件名称用来测试列宽"),
                 QStringLiteral("HTML"), QStringLiteral("/d/"), QString());
        list.setSizeText(1, QStringLiteral("3145728"));
        list.setReceivedText(1, QStringLiteral("3145728"));
        list.setPercentText(1, QStringLiteral("100%"));
        // Triggered after the texts are set, as the widths are to fit what the rows hold at that
        // moment.
        child<QAction>(window, "autoSizeColumnsAction")->trigger();
        auto* view = child<QTreeView>(window, "list");
        const QFontMetrics metrics(view->font());
        // The header can have a font of its own, so its captions are measured separately from the
        // cells.
        const QFontMetrics headerMetrics(view->header()->font());
        // The loop leaves out the last column.
        for (int column = 0; column < DownloadList::ColumnCount - 1; ++column) {
            const QString header = list.headerData(column, Qt::Horizontal).toString();
            const QString text = list.text(1, DownloadList::Column(column));
            // Strictly greater, because a column exactly as wide as its text leaves no room for
            // the cell margins and the text would be cut short.
            QVERIFY2(view->columnWidth(column) > headerMetrics.horizontalAdvance(header),
                     qPrintable(header));
            QVERIFY2(view->columnWidth(column) > metrics.horizontalAdvance(text), qPrintable(text));
        }
    }

    // Panels that spoke of rows or of a transfer are cleared once those are gone.
    void stalePanels_clearedWhenRowsGoAndOnStop()
    {
        DownloadWindow* window = downloadWindow();
        DownloadList& list = m_engine.list();
        list.add(QStringLiteral("http://h/1"), QStringLiteral("a"), "doc", "/d/", "");
        list.add(QStringLiteral("http://h/2"), QStringLiteral("b"), "doc", "/d/", "");
        window->setPanelText(2, QStringLiteral("/d/a.doc"));
        // One row is still left here, yet the path panel must already be empty. The panel is then
        // filled again to test clear() on its own.
        list.remove(list.idAt(1));
        QCOMPARE(window->panelText(2), QString());
        window->setPanelText(2, QStringLiteral("/d/b.doc"));
        list.clear();
        QCOMPARE(window->panelText(2), QString());

        window->setPanelText(3, QStringLiteral("7 正在接收主机的响应..."));
        // Nothing is running at this point; the stop must clear the progress panel all the same.
        m_engine.scheduler().stopAllDownloads();
        QCOMPARE(window->panelText(3), QString());
    }

    // The row label follows additions and removals by itself, while the summary is requested
    // explicitly after the state changes. With a downloading, b still waiting and c failed, it
    // reads 3 in total, 1 downloading, 1 waiting, 0 completed and 1 failed.
    void rowsAndStates_refreshLabelAndSummary()
    {
        DownloadWindow* window = downloadWindow();
        DownloadList* list = &m_engine.list();
        const int a =
            list->add(QStringLiteral("http://h/1"), QStringLiteral("a"), "doc", "/d/", "");
        const int b =
            list->add(QStringLiteral("http://h/2"), QStringLiteral("b"), "doc", "/d/", "");
        const int c =
            list->add(QStringLiteral("http://h/3"), QStringLiteral("c"), "doc", "/d/", "");
        QCOMPARE(child<QLabel>(window, "rowCountLabel")->text(), QStringLiteral("3条"));
        list->setState(a, DownloadState::Downloading);
        list->setState(c, DownloadState::Failed);
        window->refreshStatusSummary();
        QCOMPARE(window->panelText(4), QStringLiteral("总数:3 正在下载:1 等待:1 已完成:0 失败:1"));
        list->remove(b);
        QCOMPARE(child<QLabel>(window, "rowCountLabel")->text(), QStringLiteral("2条"));
    }

    void downloaderElements_countWithElementZero()
    {
        DownloadWindow* window = downloadWindow();
        QTcpServer silent; // accepts and never answers, so the elements stay loaded
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        // listen() was given no port, so the system picked a free one and the address has to ask
        // for it.
        const QString address = QStringLiteral("http://127.0.0.1:%1/").arg(silent.serverPort());
        QTemporaryDir dir;
        QCOMPARE(window->loadedDownloaderCount(), 1);
        TransferJob job;
        job.addresses = address;
        job.targetPath = dir.filePath(QStringLiteral("a"));
        m_engine.parallel()->start(1, job);
        job.targetPath = dir.filePath(QStringLiteral("b"));
        m_engine.parallel()->start(4, job);
        // Element zero plus the elements 1 and 4 make 3. The unused numbers 2 and 3 do not count,
        // so the result is not simply the highest number.
        QCOMPARE(window->loadedDownloaderCount(), 3);
        m_engine.parallel()->unload(4); // an unloaded element stops counting
        QCOMPARE(window->loadedDownloaderCount(), 2);
        // Unloaded while the server and the temporary folder still exist; both are destroyed when
        // the test returns.
        m_engine.parallel()->unload(1);
    }

    // Panel 1 leads to the vendor site if one is set, and panel 2 opens the path it shows. Panel 3
    // opens nothing, even with text in it.
    void panelClicks_data()
    {
        QTest::addColumn<int>("panel");
        QTest::addColumn<QString>("vendor");
        QTest::addColumn<QString>("panelText");
        QTest::addColumn<QStringList>("opened");
        QTest::newRow("vendor site") << 1 << "http://vendor.test/"
                                     << "" << QStringList{"http://vendor.test/"};
        QTest::newRow("no vendor site") << 1 << ""
                                        << "" << QStringList{};
        QTest::newRow("shown path") << 2 << ""
                                    << "/d/a.doc" << QStringList{"/d/a.doc"};
        QTest::newRow("empty panel") << 2 << ""
                                     << "" << QStringList{};
        QTest::newRow("progress panel") << 3 << ""
                                        << "x" << QStringList{};
    }

    void panelClicks()
    {
        QFETCH(int, panel);
        QFETCH(QString, vendor);
        QFETCH(QString, panelText);
        QFETCH(QStringList, opened);
        // Has to exist before the click, as it collects what would otherwise be opened on the
        // desktop.
        RecordingLauncher desktop;
        AppConfig::setVendorSiteAddress(vendor);
        DownloadWindow* window = downloadWindow();
        // Panel 1 keeps the text the window gave it, so the empty panelText of its rows is not
        // applied.
        if (panel != 1)
            window->setPanelText(panel, panelText);
        window->clickPanel(panel);
        QCOMPARE(desktop.opened, opened);
    }

    void rowClick_showsPathOnlyForExistingFile()
    {
        QTemporaryDir dir;
        // The path is built from the row's folder, name and type: dir + "/" + "here" + ".doc". The
        // folder handed to add() therefore ends in a slash.
        QFile file(dir.path() + QStringLiteral("/here.doc"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        DownloadWindow* window = downloadWindow();
        DownloadList* list = &m_engine.list();
        list->add(QStringLiteral("http://h/1"), QStringLiteral("here"), "doc", dir.path() + "/",
                  "");
        list->add(QStringLiteral("http://h/2"), QStringLiteral("gone"), "doc", dir.path() + "/",
                  "");
        auto* view = child<QTreeView>(window, "list");
        // The signal is emitted directly, so the window need not be shown and no mouse position is
        // involved.
        emit view->clicked(list->index(0, 0));
        QCOMPARE(window->panelText(2), file.fileName());
        // No file exists for this row, so the path left by the previous click must disappear
        // rather than stay beside the wrong row.
        emit view->clicked(list->index(1, 0));
        QCOMPARE(window->panelText(2), QString());
    }

    // The rows arrive before there is a window to hear of them, so label and summary must be
    // computed at construction and not just on later changes.
    void rowsHandedOverBeforeTheWindowOpened_areCountedAtOnce()
    {
        m_engine.list().add(QStringLiteral("http://h/1"), QStringLiteral("a"), "doc", "/d/", "");
        m_engine.list().add(QStringLiteral("http://h/2"), QStringLiteral("b"), "doc", "/d/", "");
        DownloadWindow* window = downloadWindow();
        QCOMPARE(child<QLabel>(window, "rowCountLabel")->text(), QStringLiteral("2条"));
        QCOMPARE(window->panelText(4), QStringLiteral("总数:2 正在下载:0 等待:2 已完成:0 失败:0"));
    }

    // With false a minimized window stays minimized; with true it is restored. The first call
    // shows that false still makes a hidden window visible.
    void handOff_showsTheWindowAndRestoresItWhenAsked()
    {
        DownloadWindow* window = downloadWindow();
        window->showFromHandOff(false);
        QVERIFY(window->isVisible());
        window->showMinimized();
        window->showFromHandOff(false);
        QVERIFY(window->isMinimized());
        window->showFromHandOff(true);
        QVERIFY(!window->isMinimized());
    }

    void menus_captionsAndPlacement_data()
    {
        QTest::addColumn<QString>("menu");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("text");
        // The table gives parent menu, object name and caption. A submenu appears twice over: as
        // an entry of its parent, such as "requeueMenuAction" in "listMenu", and as the parent of
        // its own entries, here "requeueMenu". Captions repeat, for example "选中项" under both
        // requeueMenu and removeMenu, so entries are told apart by object name.
        const struct
        {
            const char* menu;
            const char* action;
            const char* text;
        } entries[] = {
            {"listMenu", "selectAllAction", "全选"},
            {"listMenu", "selectNoneAction", "全不选"},
            {"listMenu", "shuffleAction", "随机排序列表(打乱)"},
            {"listMenu", "autoSizeColumnsAction", "自动调整列宽"},
            {"listMenu", "requeueMenuAction", "重新下载"},
            {"requeueMenu", "requeueSelectedAction", "选中项"},
            {"requeueMenu", "requeueFailedAction", "出错项"},
            {"requeueMenu", "requeueWebPagesAction", "网页类型文件(HTM/HTML/xml)项"},
            {"requeueMenu", "requeueFailedAndWebPagesAction", "重新下载出错项和网页类型文件项"},
            {"requeueMenu", "requeueSmallerThanAction", "文件大小小于指定数字的项"},
            {"listMenu", "removeMenuAction", "清除"},
            {"removeMenu", "removeSelectedAction", "选中项"},
            {"removeMenu", "removeFailedAction", "全部出错项"},
            {"removeMenu", "removeCompletedAction", "完成项"},
            {"listMenu", "clearAllAction", "清空"},
            {"listMenu", "deleteFilesMenuAction", "删除文件"},
            {"deleteFilesMenu", "deleteWebPageFilesAction", "网页类型文件(HTM/HTML/xml)项"},
            {"deleteFilesMenu", "deleteFailedFilesAction", "出错项"},
            {"listMenu", "downloadAllAction", "开始下载"},
            {"listMenu", "stopAction", "停止下载"},
            {"listMenu", "cancelSelectedAction", "取消下载选中项"},
            {"listMenu", "openFileAction", "打开下载文件"},
            {"listMenu", "openFolderAction", "打开所在文件夹"},
            {"listMenu", "openInTextEditorAction", "用记事本打开文件"},
            {"listMenu", "copyNameAction", "复制名称"},
            {"listMenu", "urlReplaceAction", "批量替换网址"},
            {"listMenu", "openAddressAction", "打开网址"},
            {"listMenu", "exportNamesMenuAction", "导出名称"},
            {"exportNamesMenu", "exportAllNamesAction", "全部"},
            {"exportNamesMenu", "exportUnfinishedNamesAction", "未完成项"},
            {"listMenu", "closeWindowAction", "关闭本下载窗口"},
            {"windowsMenu", "openSearchAction", "资料检索分析窗口"},
            {"windowsMenu", "openWordToolAction", "删除word文档页眉页脚"},
            {"toolsMenu", "optionsAction", "设置"},
            {"toolsMenu", "autoLocateAction", "自动定位到下载项"},
            {"toolsMenu", "checkFilesAction", "检查文件是否存在"},
            {"toolsMenu", "correctTypesAction", "检查并纠正磁盘文件类型"},
            {"toolsMenu", "clearCacheAction", "清空IE浏览器缓存"},
            {"toolsMenu", "showFileTypeAction", "打开文件判断类型"},
            {"helpMenu", "aboutAction", "关于"},
            {"helpMenu", "permissionHintAction", "软件权限设置方法"},
            {"helpMenu", "componentHintAction", "微软组件下载安装"},
            {"helpMenu", "newestVersionAction", "最新版本"},
            {"helpMenu", "authorSitesMenuAction", "作者网站"},
            {"authorSitesMenu", "vendorHomeAction", "澄岚软件"},
            {"authorSitesMenu", "partnerHomeAction", "朔禾软件"},
            {"helpMenu", "tutorialsAction", "软件教程和问答"},
            {"helpMenu", "customSoftwareAction", "软件定制"},
            {"helpMenu", "feedbackAction", "给软件作者建议"},
        };
        // The action name doubles as the row name, so a failure names the entry concerned.
        for (const auto& entry : entries)
            QTest::newRow(entry.action) << entry.menu << entry.action << entry.text;
    }

    void menus_captionsAndPlacement()
    {
        QFETCH(QString, menu);
        QFETCH(QString, action);
        QFETCH(QString, text);
        DownloadWindow* window = downloadWindow();
        // Searched directly instead of through child(), which would end the program; this way a
        // missing entry fails its own row and the others still run. The local string hides the
        // member function action().
        auto* found = window->findChild<QAction*>(action);
        QVERIFY(found);
        QCOMPARE(found->text(), text);
        // actions() holds a menu's direct entries, so an entry placed in the wrong submenu fails
        // here.
        QVERIFY(child<QMenu>(window, menu.toUtf8().constData())->actions().contains(found));
    }

    void menuBar_order()
    {
        QStringList titles;
        for (QAction* menu : downloadWindow()->menuBar()->actions())
            titles << menu->text();
        // The extra parentheses keep the commas inside the braces from being read as further macro
        // arguments.
        QCOMPARE(titles, (QStringList{"列表操作(&D)", "窗口(&W)", "工具(&T)", "帮助(&H)"}));
        QVERIFY(action("autoLocateAction")->isCheckable());
        QVERIFY(!action("autoLocateAction")->isChecked());
    }

    // The row entries are open while nothing runs and locked while something does; the stop entry
    // is the reverse. The four flags stand for remove, clear, select all and stop.
    void popup_entriesFollowTheScheduler()
    {
        DownloadWindow* window = downloadWindow();
        auto* view = child<QTreeView>(window, "list");
        auto* menu = child<QMenu>(window, "listMenu");
        // Asks for the popup as a right click would and reads the entries while it is open. If it
        // does not open in time the result is an empty list, which matches none of the expected
        // ones. The menu is hidden again so that the next call opens it anew.
        const auto popupState = [&] {
            emit view->customContextMenuRequested(QPoint(4, 4));
            if (!QTest::qWaitFor([menu] { return menu->isVisible(); }))
                return QList<bool>{};
            const QList<bool> state{
                action("removeMenuAction")->isEnabled(), action("clearAllAction")->isEnabled(),
                action("selectAllAction")->isEnabled(), action("stopAction")->isEnabled()};
            menu->hide();
            return state;
        };
        QCOMPARE(popupState(), (QList<bool>{true, true, true, false}));
        m_engine.scheduler().startDownloads();
        QCOMPARE(popupState(), (QList<bool>{false, false, false, true}));
        m_engine.scheduler().stopAllDownloads();
        // The scheduler is stopped at this point, so the lock expected next can come only from the
        // session's busy mark.
        m_engine.session().transferBusy = -1;
        QCOMPARE(popupState(), (QList<bool>{false, false, false, true}));
        // cleanup() does not reset this field, and the engine is shared with the tests that
        // follow.
        m_engine.session().transferBusy = 0;
    }

    void selection_drivesTheRowCommands()
    {
        DownloadWindow* window = downloadWindow();
        addRows(4, DownloadState::Failed);
        auto* view = child<QTreeView>(window, "list");
        // Position 0 means that no row is selected, as real positions start at 1.
        QCOMPARE(window->selectedPosition(), 0);
        action("selectAllAction")->trigger();
        QCOMPARE(window->selectedPositions(), (QList<int>{1, 2, 3, 4}));
        action("selectNoneAction")->trigger();
        QCOMPARE(window->selectedPositions(), QList<int>{});
        // The rows are picked in reverse, position 3 before position 1, and the window must still
        // report them in list order as 1, 3.
        view->selectionModel()->select(m_engine.list().index(2, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
        view->selectionModel()->select(m_engine.list().index(0, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
        QCOMPARE(window->selectedPositions(), (QList<int>{1, 3}));
        QCOMPARE(window->selectedPosition(), 1);

        // Rows 1 and 3 of four go, so h/2 moves up to position 1. Removing by fixed positions from
        // the top would miss: once row 1 is gone, the old row 3 stands at 2.
        action("removeSelectedAction")->trigger();
        QCOMPARE(m_engine.list().count(), 2);
        QCOMPARE(m_engine.list().addresses(idAt(1)), QStringLiteral("http://h/2"));
        QCOMPARE(child<QLabel>(window, "rowCountLabel")->text(), QStringLiteral("2条"));
        QVERIFY(view->isVisibleTo(window));

        ScriptedPrompter prompter;
        m_engine.list().setName(idAt(1), QStringLiteral("copied"));
        // The selected rows were just removed, so a row has to be picked again before the copy.
        view->setCurrentIndex(m_engine.list().index(0, 0));
        action("copyNameAction")->trigger();
        QCOMPARE(prompter.clipboard, QStringLiteral("copied"));
    }

    // The failed row goes back to Waiting and counts as untried again, so earlier attempts are not
    // held against it.
    void doubleClick_putsAFailedRowBackInTheQueue()
    {
        DownloadWindow* window = downloadWindow();
        const int id = addRows(1, DownloadState::Failed).first();
        m_engine.list().setSizeText(id, QStringLiteral("下载失败"));
        emit child<QTreeView>(window, "list")->doubleClicked(m_engine.list().index(0, 0));
        QCOMPARE(m_engine.list().state(id), DownloadState::Waiting);
        QVERIFY(m_engine.list().item(id).untried());
    }

    void headerClick_sortsOnceOrRefuses()
    {
        ScriptedPrompter prompter;
        DownloadWindow* window = downloadWindow();
        const QList<int> ids = addRows(3);
        // Compared as text, "10" would come before "9". The expected ascending order 9, 10, 未知
        // shows that sizes are compared as numbers and that a size which is no number comes last.
        const QStringList sizes{"10", "未知", "9"};
        for (int i = 0; i < 3; ++i)
            m_engine.list().setSizeText(ids[i], sizes[i]);
        QHeaderView* header = child<QTreeView>(window, "list")->header();
        QVERIFY(header->sectionsClickable());
        emit header->sectionClicked(2); // "文件大小": descending first
        emit header->sectionClicked(2); // then ascending
        QStringList shown;
        for (int position = 1; position <= 3; ++position)
            shown << m_engine.list().sizeText(idAt(position));
        QCOMPARE(shown, (QStringList{"9", "10", "未知"}));

        m_engine.scheduler().startDownloads();
        prompter.expectMessage(QStringLiteral("停止下载后方可排序！"));
        // While the scheduler runs the click is answered with a message, and the check below finds
        // "9" still first, so the order was not touched.
        emit header->sectionClicked(0);
        QVERIFY(prompter.allAnswered());
        QCOMPARE(m_engine.list().sizeText(idAt(1)), QStringLiteral("9"));
    }

    void otherWindows_openByKey_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("key");
        QTest::newRow("options") << "optionsAction" << int(WindowKey::Options);
        QTest::newRow("about") << "aboutAction" << int(WindowKey::About);
        QTest::newRow("permission hint")
            << "permissionHintAction" << int(WindowKey::PermissionHint);
        QTest::newRow("component hint") << "componentHintAction" << int(WindowKey::ComponentHint);
        QTest::newRow("url replace") << "urlReplaceAction" << int(WindowKey::UrlReplace);
    }

    void otherWindows_openByKey()
    {
        QFETCH(QString, action);
        QFETCH(int, key);
        const auto window = WindowKey(key);
        // The fetched string is also called action, so the member function needs this-> to be
        // reached.
        QAction* entry = this->action(action.toUtf8().constData());
        entry->trigger(); // no factory yet: nothing happens
        QVERIFY(!WindowRegistry::isLoaded(window));

        bool shown = false;
        // The factory keeps a reference to the local variable shown. That holds because the
        // trigger below returns only after the dialog has closed, and the factory is removed
        // before the test ends.
        WindowRegistry::setFactory(window, [&shown] {
            auto* dialog = new QDialog;
            dialog->setAttribute(Qt::WA_DeleteOnClose);
            // Runs inside the dialog's modal loop, the one moment when it is both visible and
            // modal. reject() then ends the loop, and the dialog deletes itself on closing.
            QTimer::singleShot(0, dialog, [dialog, &shown] {
                shown = dialog->isVisible() && dialog->isModal();
                dialog->reject();
            });
            return dialog;
        });
        entry->trigger(); // modal: returns once the dialog closed
        QVERIFY(shown);
        WindowRegistry::setFactory(window, nullptr);
    }

    void vendorPages_openInTheBrowser()
    {
        RecordingLauncher desktop;
        // Must precede the first action() call, because that call creates the window.
        AppConfig::setVendorSiteAddress(QStringLiteral("http://vendor.test/"));
        action("newestVersionAction")->trigger();
        action("vendorHomeAction")->trigger();
        QCOMPARE(desktop.opened,
                 (QStringList{AppConfig::vendorPage(AppConfig::VendorPage::Program),
                              AppConfig::vendorPage(AppConfig::VendorPage::Home1)}));
        // The expected list above comes from AppConfig itself, so this check ties the result to
        // the address that was set.
        QVERIFY(desktop.opened.first().startsWith(QStringLiteral("http://vendor.test/")));
    }

    void webLogin_panelTakesTheListsPlace()
    {
        DownloadWindow* window = downloadWindow();
        const QString address = m_site.url(QStringLiteral("/dl/file?kind=html"));
        // The row holds two addresses separated by "|", and the browser is expected to load the
        // first one.
        m_engine.list().add(address + QStringLiteral("|http://other/"), QStringLiteral("a"), "doc",
                            "/d/", "");
        auto* view = child<QTreeView>(window, "list");
        // The login button works from the current row, so one is chosen before the click.
        view->setCurrentIndex(m_engine.list().index(0, 0));
        auto* stack = child<QStackedWidget>(window, "listAndLoginStack");
        child<QPushButton>(window, "webLoginButton")->click();
        QCOMPARE(stack->currentWidget(), static_cast<QWidget*>(window->loginPanel()));
        QCOMPARE(child<QPushButton>(window, "webLoginButton")->text(), QStringLiteral("网页登录"));
        // The selected row's first address, so the user sees what the site answers.
        QTRY_COMPARE_WITH_TIMEOUT(window->loginPanel()->browser()->LocationURL(), address, 15000);
        child<QPushButton>(window, "closeLoginButton")->click();
        // Page 0 of the stack is the list, page that closing the login panel must bring back.
        QCOMPARE(stack->currentIndex(), 0);
        QVERIFY(view->isVisibleTo(window));
    }

    void closeDuringTransfer_stopsCleanly_data()
    {
        QTest::addColumn<int>("method");
        QTest::newRow("single transfer") << 1;
        QTest::newRow("parallel transfers") << 2;
    }

    void closeDuringTransfer_stopsCleanly()
    {
        QFETCH(int, method);
        ScriptedPrompter prompter;
        QTemporaryDir dir;
        // A separate engine leaves the shared one untouched by the interrupted transfer. It is
        // declared before the window that refers to it.
        DownloadEngine engine;
        QPointer<DownloadWindow> window = new DownloadWindow(engine);
        window->show();
        DownloadOptions options = engine.options();
        options.method = method;
        engine.setOptions(options);
        // At that pace 200000 bytes take about 200 seconds, far longer than the 15-second waits
        // below, so the transfer cannot end by itself first.
        DownloadList& list = engine.list();
        // About a byte a millisecond: far from done when the window closes.
        const int slow = list.add(m_site.url(QStringLiteral("/dl/drip?count=200000&ms=1")),
                                  QStringLiteral("slow"), QStringLiteral("bin"),
                                  dir.path() + QLatin1Char('/'), {});
        bool stoppedAsFailed = false;
        // The failed state must be caught as it happens, because the list is emptied with the
        // window and the row cannot be asked afterwards.
        connect(&list, &DownloadList::rowChanged, window, [&](int id) {
            stoppedAsFailed =
                stoppedAsFailed || (id == slow && list.state(id) == DownloadState::Failed);
        });
        bool closing = false;
        connect(&list, &QAbstractItemModel::dataChanged, window, [&] {
            // Data changes keep arriving, so the flag lets the close be arranged once, with one
            // queued answer. Ten received characters prove that the transfer is really under way.
            if (closing || list.receivedText(slow).toLongLong() < 10)
                return;
            closing = true;
            prompter.expectMessage(DownloadScheduler::unloadQuestion(), PromptAnswer::Yes);
            // Closing is put off to the next turn of the event loop, so the window is not torn
            // down from within a signal of the list it displays.
            QTimer::singleShot(0, window, [window] { window->close(); });
        });
        engine.scheduler().startDownloads();
        // The waits follow the order of events: the close is arranged, the window is deleted, then
        // the engine comes to rest. The window's end alone does not prove that the transfer has
        // let go.
        QTRY_VERIFY_WITH_TIMEOUT(closing, 15000);
        QTRY_VERIFY_WITH_TIMEOUT(window.isNull(), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(!engine.transferring() && engine.session().transferBusy == 0,
                                 15000);
        QVERIFY(prompter.allAnswered());
        // The row was stopped, then the list went with the window.
        QVERIFY(stoppedAsFailed);
        QVERIFY(list.isEmpty());
        QVERIFY(!engine.scheduler().isRunning());
        // Leaves time for a late write, so that a file created after the stop would still be
        // noticed. Hidden files are listed too, and neither kind may remain.
        QTest::qWait(200);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    void close_unloadsAndBringsCoverBack()
    {
        CoverWindow cover;
        // Hidden first, so that its visibility later can be credited to the closing window.
        cover.hide();
        QPointer<DownloadWindow> window = downloadWindow();
        window->show();
        // Completed rows raise no unload question, and so no prompter is needed here.
        addRows(2, DownloadState::Completed);
        window->close();
        // The window leaves the registry as soon as close() returns, while the object itself is
        // deleted a little later, hence the wait below.
        QVERIFY(!WindowRegistry::isLoaded(WindowKey::Download));
        QVERIFY(!cover.isHidden());
        QTRY_VERIFY(window.isNull()); // deleted on close
        // The list lives with the window: it is gone, and the next window starts empty.
        QVERIFY(m_engine.list().isEmpty());
        // The QPointer is null by now, so this builds a second window on the same engine.
        DownloadWindow* again = downloadWindow();
        QCOMPARE(child<QLabel>(again, "rowCountLabel")->text(), QStringLiteral("0条"));
        // The list must still accept rows after its first window has gone; a positive id means the
        // row was added.
        QVERIFY(m_engine.list().add(QStringLiteral("http://h/1"), QStringLiteral("n1"), "doc",
                                    "/d/", "") > 0);
    }
};

ZIYUAN_TEST_MAIN(TestDownloadWindow)
#include "test_downloadwindow.moc"
