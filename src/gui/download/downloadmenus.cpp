/*
 * Fills the window's menu bar with four menus and turns their entries into calls. List entries run
 * the list commands, start and stop go to the scheduler, and other windows are opened by key;
 * selecting all, fitting columns and closing leave as signals for the window. Rows are not
 * remembered here: the two selection callbacks are asked when an entry is triggered. The list menu
 * must be built before the constructor connects its actions, and from then on preparePopup() sets
 * its entries each time it is about to show.
 */
#include "gui/download/downloadmenus.h"

#include "core/base/appconfig.h"
#include "core/base/desktop.h"
#include "core/download/downloadengine.h"
#include "core/download/downloadlistcommands.h"
#include "gui/cache/browsercache.h"
#include "gui/platform/windowregistry.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace {

// Hands the object back with its type, so it can wrap the very call that creates a menu or an
// action.
template <class W> W* named(W* widget, const char* name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// A submenu consists of two objects, the QMenu and the action that shows it in its parent. Both
// get a name: "removeMenu" comes with "removeMenuAction". The action is the one to enable or hide
// when the whole submenu is meant.
QMenu* submenu(QMenu* parent, const char* name, const QString& text)
{
    QMenu* menu = named(parent->addMenu(text), name);
    menu->menuAction()->setObjectName(QString::fromLatin1(name) + QStringLiteral("Action"));
    return menu;
}

} // namespace

DownloadMenus::DownloadMenus(DownloadEngine& engine, DownloadListCommands& commands,
                             Selection selection, QMenuBar* menuBar, QObject* parent)
    : QObject(parent), m_engine(engine), m_commands(commands), m_selection(std::move(selection))
{
    buildListMenu(menuBar);
    buildWindowMenu(menuBar);
    buildToolsMenu(menuBar);
    buildHelpMenu(menuBar);

    DownloadScheduler* scheduler = &m_engine.scheduler();
    // This entry follows the scheduler's signal directly; the other entries that depend on the
    // state wait for preparePopup().
    connect(scheduler, &DownloadScheduler::downloadAllEnabledChanged, m_downloadAllAction,
            &QAction::setEnabled);
    // The menu bar shows the same menu: its entries follow the scheduler whenever it opens,
    // so a pop-up opened while idle never leaves "停止下载" disabled during a download.
    connect(m_listMenu, &QMenu::aboutToShow, this, &DownloadMenus::preparePopup);
}

// An empty run leaves the action unconnected, for a caller that connects it in its own way, as the
// auto-locate entry does. The menu owns the action, so the returned pointer is valid as long as
// the menu is.
QAction* DownloadMenus::addEntry(QMenu* menu, const char* name, const QString& text,
                                 const std::function<void()>& run)
{
    QAction* action = named(menu->addAction(text), name);
    if (run)
        connect(action, &QAction::triggered, this, run);
    return action;
}

void DownloadMenus::buildListMenu(QMenuBar* menuBar)
{
    // The lambdas below refer through c to the commands object itself, not to anything local to
    // this method, so that object has to outlive the menus.
    DownloadListCommands& c = m_commands;
    // Both helpers are copied into the entries and call the window only on a trigger, so a command
    // works on the selection of that moment. With nothing selected it gets an empty list, or
    // position 0.
    const auto positions = [this] { return m_selection.positions(); };
    const auto current = [this] { return m_selection.current(); };

    m_listMenu = named(menuBar->addMenu(QStringLiteral("列表操作(&D)")), "listMenu");
    QMenu* list = m_listMenu;
    // Selecting all and selecting none share one signal and differ only in its flag.
    m_selectAllAction = addEntry(list, "selectAllAction", QStringLiteral("全选"),
                                 [this] { emit selectAllRequested(true); });
    addEntry(list, "selectNoneAction", QStringLiteral("全不选"),
             [this] { emit selectAllRequested(false); });
    addEntry(list, "shuffleAction", QStringLiteral("随机排序列表(打乱)"), [&c] { c.shuffle(); });
    addEntry(list, "autoSizeColumnsAction", QStringLiteral("自动调整列宽"),
             [this] { emit autoSizeColumnsRequested(); });
    list->addSeparator();

    // Only the first entry passes the selected rows; the others call commands that take no
    // positions.
    QMenu* requeue = submenu(list, "requeueMenu", QStringLiteral("重新下载"));
    addEntry(requeue, "requeueSelectedAction", QStringLiteral("选中项"),
             [&c, positions] { c.requeueSelected(positions()); });
    addEntry(requeue, "requeueFailedAction", QStringLiteral("出错项"), [&c] { c.requeueFailed(); });
    addEntry(requeue, "requeueWebPagesAction", QStringLiteral("网页类型文件(HTM/HTML/xml)项"),
             [&c] { c.requeueWebPages(); });
    addEntry(requeue, "requeueFailedAndWebPagesAction",
             QStringLiteral("重新下载出错项和网页类型文件项"),
             [&c] { c.requeueFailedAndWebPages(); });
    addEntry(requeue, "requeueSmallerThanAction", QStringLiteral("文件大小小于指定数字的项"),
             [&c] { c.requeueSmallerThan(); });

    // Kept as a member because preparePopup() locks the whole submenu through its action, which
    // covers its three entries at once.
    m_removeMenu = submenu(list, "removeMenu", QStringLiteral("清除"));
    addEntry(m_removeMenu, "removeSelectedAction", QStringLiteral("选中项"),
             [&c, positions] { c.removeSelected(positions()); });
    addEntry(m_removeMenu, "removeFailedAction", QStringLiteral("全部出错项"),
             [&c] { c.removeFailed(); });
    addEntry(m_removeMenu, "removeCompletedAction", QStringLiteral("完成项"),
             [&c] { c.removeCompleted(); });
    m_clearAllAction =
        addEntry(list, "clearAllAction", QStringLiteral("清空"), [&c] { c.clearAll(); });

    QMenu* deleteFiles = submenu(list, "deleteFilesMenu", QStringLiteral("删除文件"));
    addEntry(deleteFiles, "deleteWebPageFilesAction",
             QStringLiteral("网页类型文件(HTM/HTML/xml)项"), [&c] { c.deleteWebPageFiles(); });
    addEntry(deleteFiles, "deleteFailedFilesAction", QStringLiteral("出错项"),
             [&c] { c.deleteFailedFiles(); });
    list->addSeparator();

    // The pointer is copied into the lambdas, so the engine must keep the same scheduler object
    // while the menus exist.
    DownloadScheduler* scheduler = &m_engine.scheduler();
    m_downloadAllAction = addEntry(list, "downloadAllAction", QStringLiteral("开始下载"),
                                   [scheduler] { scheduler->startDownloads(); });
    m_stopAction = addEntry(list, "stopAction", QStringLiteral("停止下载"),
                            [scheduler] { scheduler->stopAllDownloads(); });
    // Passes just the selected rows, where the stop entry above acts on all downloads.
    addEntry(list, "cancelSelectedAction", QStringLiteral("取消下载选中项"),
             [&c, positions] { c.cancelSelected(positions()); });
    list->addSeparator();

    // The entries for a single row ask for one position instead of the list of selected ones.
    addEntry(list, "openFileAction", QStringLiteral("打开下载文件"),
             [&c, current] { c.openFile(current()); });
    addEntry(list, "openFolderAction", QStringLiteral("打开所在文件夹"),
             [&c, current] { c.openFolder(current()); });
    addEntry(list, "openInTextEditorAction", QStringLiteral("用记事本打开文件"),
             [&c, current] { c.openInTextEditor(current()); });
    addEntry(list, "copyNameAction", QStringLiteral("复制名称"),
             [&c, current] { c.copyName(current()); });
    addEntry(list, "urlReplaceAction", QStringLiteral("批量替换网址"),
             [] { WindowRegistry::open(WindowKey::UrlReplace, true); });
    addEntry(list, "openAddressAction", QStringLiteral("打开网址"),
             [&c, current] { c.openAddress(current()); });
    // The flag narrows the export to unfinished rows: false for the first entry, true for the
    // second.
    QMenu* exportNames = submenu(list, "exportNamesMenu", QStringLiteral("导出名称"));
    addEntry(exportNames, "exportAllNamesAction", QStringLiteral("全部"),
             [&c] { c.exportNames(false); });
    addEntry(exportNames, "exportUnfinishedNamesAction", QStringLiteral("未完成项"),
             [&c] { c.exportNames(true); });
    list->addSeparator();
    // The window answers with close(), so this way out passes the same closing steps as the title
    // bar's button.
    addEntry(list, "closeWindowAction", QStringLiteral("关闭本下载窗口"),
             [this] { emit closeRequested(); });
}

// Windows are opened by key, so this class needs neither their types nor pointers to them.
void DownloadMenus::buildWindowMenu(QMenuBar* menuBar)
{
    QMenu* windows = named(menuBar->addMenu(QStringLiteral("窗口(&W)")), "windowsMenu");
    addEntry(windows, "openSearchAction", QStringLiteral("资料检索分析窗口"),
             [] { WindowRegistry::open(WindowKey::Search); });
    addEntry(windows, "openWordToolAction", QStringLiteral("删除word文档页眉页脚"),
             [] { WindowRegistry::open(WindowKey::WordTool); });
}

void DownloadMenus::buildToolsMenu(QMenuBar* menuBar)
{
    DownloadListCommands& c = m_commands;
    QMenu* tools = named(menuBar->addMenu(QStringLiteral("工具(&T)")), "toolsMenu");
    addEntry(tools, "optionsAction", QStringLiteral("设置"),
             [] { WindowRegistry::open(WindowKey::Options, true); });
    // Gets no run function, because a checkable entry has to report its state and not just a
    // click.
    m_autoLocateAction =
        addEntry(tools, "autoLocateAction", QStringLiteral("自动定位到下载项"), {});
    m_autoLocateAction->setCheckable(true);
    // toggled also fires when code changes the check mark, which triggered would not do. The
    // options are copied, changed in one field and set as a whole, so the other fields keep their
    // values.
    connect(m_autoLocateAction, &QAction::toggled, this, [this](bool on) {
        DownloadOptions options = m_engine.options();
        options.autoLocate = on;
        m_engine.setOptions(options);
    });
    tools->addSeparator();
    addEntry(tools, "checkFilesAction", QStringLiteral("检查文件是否存在"),
             [&c] { c.checkFilesExist(); });
    addEntry(tools, "correctTypesAction", QStringLiteral("检查并纠正磁盘文件类型"),
             [&c] { c.correctFileTypes(); });
    addEntry(tools, "clearCacheAction", QStringLiteral("清空IE浏览器缓存"),
             [] { BrowserCache::clearBrowserCache(true); });
    addEntry(tools, "showFileTypeAction", QStringLiteral("打开文件判断类型"),
             [&c] { c.showFileType(); });
}

void DownloadMenus::buildHelpMenu(QMenuBar* menuBar)
{
    using Page = AppConfig::VendorPage;
    // The vendor's pages are configuration values: their entries show only when set.
    const auto vendor = [this](QMenu* menu, const char* name, const QString& text, Page page) {
        // Read once while the menu is built and copied into the lambda, so the visibility and the
        // click go by the same address. A later change of the configuration does not reach a menu
        // that already exists.
        const QString address = AppConfig::vendorPage(page);
        addEntry(menu, name, text, [address] {
            Shell::openUrl(address);
        })->setVisible(!address.isEmpty());
    };
    QMenu* help = named(menuBar->addMenu(QStringLiteral("帮助(&H)")), "helpMenu");
    addEntry(help, "aboutAction", QStringLiteral("关于"),
             [] { WindowRegistry::open(WindowKey::About, true); });
    help->addSeparator();
    addEntry(help, "permissionHintAction", QStringLiteral("软件权限设置方法"),
             [] { WindowRegistry::open(WindowKey::PermissionHint, true); });
    addEntry(help, "componentHintAction", QStringLiteral("微软组件下载安装"),
             [] { WindowRegistry::open(WindowKey::ComponentHint, true); });
    help->addSeparator();
    vendor(help, "newestVersionAction", QStringLiteral("最新版本"), Page::Program);
    QMenu* author = submenu(help, "authorSitesMenu", QStringLiteral("作者网站"));
    vendor(author, "vendorHomeAction", QStringLiteral("澄岚软件"), Page::Home1);
    vendor(author, "partnerHomeAction", QStringLiteral("朔禾软件"), Page::Home2);
    // An empty submenu would remain visible by itself, so it is hidden when both addresses are
    // empty. With only Home2 set it stays and shows one entry.
    author->menuAction()->setVisible(!AppConfig::vendorPage(Page::Home1).isEmpty() ||
                                     !AppConfig::vendorPage(Page::Home2).isEmpty());
    vendor(help, "tutorialsAction", QStringLiteral("软件教程和问答"), Page::Tutorials);
    vendor(help, "customSoftwareAction", QStringLiteral("软件定制"), Page::CustomSoftware);
    // Shown only when a feedback address is configured, like the page entries.
    addEntry(help, "feedbackAction", QStringLiteral("给软件作者建议"), [] {
        Shell::sendFeedbackMail();
    })->setVisible(!AppConfig::vendorFeedbackMail().isEmpty());
}

// Either condition alone counts as busy: a transfer under way while the scheduler does not run
// still locks the removing entries and leaves the stop entry usable.
void DownloadMenus::preparePopup()
{
    const bool busy = m_engine.session().transferBusy || m_engine.scheduler().isRunning();
    m_removeMenu->menuAction()->setEnabled(!busy);
    m_clearAllAction->setEnabled(!busy);
    // Locked together with the removing entries although it removes nothing itself; selecting none
    // stays available.
    m_selectAllAction->setEnabled(!busy);
    m_stopAction->setEnabled(busy);
}

// QMenu::popup() returns at once, and the chosen entry runs later through its action. Code after
// this call must not expect a choice to have been made.
void DownloadMenus::popup(const QPoint& globalPosition)
{
    m_listMenu->popup(globalPosition); // prepared as it is about to show
}
