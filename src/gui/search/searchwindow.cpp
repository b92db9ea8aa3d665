/*
 * Runs the search window: a browser pane above the list of harvested entries, with a command
 * strip, menus and a status bar. The constructor builds the list and session, then the controls,
 * list commands, menus and browser signals; load() afterwards applies the stored settings and
 * opens the site. Harvesting hands the check boxes and user id to the session, which works on the
 * browser through SearchPageSource. Two stop marks, one for adding all pages and one for the
 * analysis, decide whether the window may close. Browser signals keep the completion counts,
 * status texts and user id current.
 */
#include "gui/search/searchwindow.h"

#include "core/base/appconfig.h"
#include "core/base/desktop.h"
#include "core/base/messageloop.h"
#include "core/base/prompter.h"
#include "core/base/settingscatalogue.h"
#include "core/download/downloadengine.h"
#include "core/download/downloadoptions.h"
#include "core/harvest/harvestanalysis.h"
#include "core/harvest/harvestdownloadnotes.h"
#include "core/harvest/harvestlist.h"
#include "core/harvest/harvestlistcommands.h"
#include "core/harvest/harvestsession.h"
#include "core/harvest/pagesource.h"
#include "core/harvest/siteuserid.h"
#include "gui/cache/browsercache.h"
#include "gui/dialogs/savefolderdialog.h"
#include "gui/platform/listviewhelpers.h"
#include "gui/platform/webbrowser.h"
#include "gui/platform/windowregistry.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>

namespace {
// Equal to WindowRegistry::nameOf(WindowKey::Search), so the registry also finds a window built
// without its factory. The two texts must change together.
const QString kWindowName = QStringLiteral("fWebSearch");
const QString kDesignCaption = QStringLiteral("学科网页面数据检索分析");
// Also serves as state: toggleAddAll() takes a click as a start only while the button shows
// exactly this text.
const QString kAddAllCaption = QStringLiteral("加入全部到列表");
const QString kStopAddAllCaption = QStringLiteral("停止加入全部");
const QString kIdentityPrefix = QStringLiteral("你的网站ID：");
const QString kNotLoggedIn = QStringLiteral("请先登录网站");
constexpr int kStatusPanels = 6;

// Layout distances, in pixels (one pixel is 15 twips).
constexpr int kMinWidth = 600;    // 9000 twips
constexpr int kMinHeight = 333;   // 5000 twips
constexpr int kBarLowestGap = 80; // 1200 twips: the divider stays this far above the bottom
constexpr int kBarHeight = 5;
constexpr int kListMinHeight = 60; // the list's header and two rows stay in sight
constexpr int kBrowserInset = 1;   // 20 twips
constexpr int kListInset = 3;      // 50 twips

// Hands back the pointer in its own type, so a new widget can be named and stored in one
// expression.
template <typename Widget> Widget* named(Widget* widget, const char* name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// A stretching panel takes the spare width of the bar; the others keep the width of their text.
QLabel* newPanel(QStatusBar* bar, const char* name, const QString& text, bool stretch)
{
    auto* panel = named(new QLabel(text, bar), name);
    panel->setFrameShape(QFrame::StyledPanel);
    bar->addWidget(panel, stretch ? 1 : 0);
    return panel;
}

// The domain may stand anywhere in the address, in upper or lower case. With no domains configured
// no address matches.
bool isVendorAddress(const QString& address)
{
    // An empty domain would be found in every address.
    const QStringList domains = AppConfig::vendorDomains();
    for (const QString& domain : domains) {
        if (!domain.isEmpty() && address.contains(domain, Qt::CaseInsensitive))
            return true;
    }
    return false;
}
} // namespace

// The browser pane as harvesting sees it.
class SearchPageSource final : public PageSource
{
public:
    // The window owns this object through m_source, so the reference stays valid for as long as
    // the source is used.
    explicit SearchPageSource(SearchWindow& window) : m_window(window) {}

    HtmlDocument document() override { return m_window.m_browser->Document(); }
    void click(const HtmlElement& link) override { m_window.m_browser->click(link); }
    bool isBusy() override { return m_window.m_browser->Busy(); }
    int doneCount() override { return m_window.m_browserDoneCount; }
    // Changes only the number; the panel follows at the next tick of the counter timer.
    void resetDoneCount() override { m_window.m_browserDoneCount = 0; }
    void showStatus(const QString& text) override { m_window.setStatusPanelText(2, text); }
    void showDoneCount(int count) override
    {
        // The counter timer writes the same panel from m_browserDoneCount, so a different count
        // given here lasts until its next tick.
        m_window.setStatusPanelText(3, QString::number(count));
    }
    void pageHarvested(const ParseResult&) override
    {
        // Taken from the list itself rather than added up from the results, so the label is right
        // even when a page yields nothing new.
        m_window.m_countLabel->setText(QString::number(m_window.harvestList().count()));
    }

private:
    SearchWindow& m_window;
};

// The order of the build steps matters: the view needs m_list as its model, buildMenus() binds a
// reference to *m_commands, and connectBrowsers() needs both browsers. Nothing is navigated before
// load().
SearchWindow::SearchWindow(DownloadEngine& engine, const SystemFacts& facts, QWidget* parent)
    : QMainWindow(parent), m_engine(engine), m_facts(facts)
{
    setObjectName(kWindowName);
    // The deletion after an accepted close is deferred, which is why closeEvent() takes the window
    // out of the registry itself.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(kDesignCaption);
    setMinimumSize(kMinWidth, kMinHeight);
    resize(960, 680);
    m_list = new HarvestList(this);
    // Finished downloads give their harvest rows the saved file; the columns then fit the
    // new texts (once for a burst of endings).
    auto* notes = new HarvestDownloadNotes(*m_list, m_engine, this);
    auto* fitLater = new QTimer(this);
    fitLater->setSingleShot(true);
    fitLater->setInterval(300);
    connect(fitLater, &QTimer::timeout, this, &SearchWindow::fitListColumns);
    // Each start() begins the 300 ms anew: endings at 0, 200 and 400 ms lead to a single fit at
    // 700 ms.
    connect(notes, &HarvestDownloadNotes::rowNoted, fitLater, qOverload<>(&QTimer::start));
    m_session = std::make_unique<HarvestSession>(*m_list);
    m_source = std::make_unique<SearchPageSource>(*this);
    buildControls();
    buildListCommands();
    buildMenus();
    connectBrowsers();
    connect(&m_engine, &DownloadEngine::optionsChanged, this, [this] {
        m_analysis->setPromptSaveFolderOnHarvest(m_engine.options().promptSaveFolderOnHarvest);
    });
}

// Defaulted here, after the included headers and SearchPageSource, because a unique_ptr needs the
// complete type of what it deletes.
SearchWindow::~SearchWindow() = default;

// Besides creating the widgets, this installs the window as event filter on the list pane, the
// splitter, its handle and the progress panel; eventFilter() tells them apart by pointer. The
// lambdas connected at the end use m_analysis, m_commands and m_clearMenu, which are created
// later, so they must look them up through this when they run.
void SearchWindow::buildControls()
{
    auto* client = new QWidget(this);
    setCentralWidget(client);

    // The browser pane above the divider, the list pane below it; the browser pane keeps
    // its height when the window is resized.
    m_splitter = named(new QSplitter(Qt::Vertical, client), "paneSplitter");
    m_splitter->setHandleWidth(kBarHeight);
    // Without this, dragging the divider past a pane's minimum height would make the pane vanish.
    m_splitter->setChildrenCollapsible(false);

    m_browserPane = named(new QWidget(m_splitter), "browserPane");
    // An explicit minimum takes the place of the one the pane's layout would ask for, so the
    // divider can go almost to the top.
    m_browserPane->setMinimumHeight(1);
    m_browser = named(new WebBrowser(m_browserPane), "browser");
    auto* browserLayout = new QVBoxLayout(m_browserPane);
    browserLayout->setContentsMargins(kBrowserInset, 0, kBrowserInset, kBrowserInset);
    browserLayout->addWidget(m_browser);

    m_listPane = named(new QWidget(m_splitter), "listPane");
    m_listPane->setMinimumHeight(kListMinHeight);
    m_listPane->installEventFilter(this);
    m_resultList = named(new QTreeView(m_listPane), "resultList");
    m_resultList->setModel(m_list);
    m_resultList->setRootIsDecorated(false);
    // One line per row: the view then places and updates 100,000 rows without measuring each.
    m_resultList->setUniformRowHeights(true);
    UiHelpers::setListViewStripes(m_resultList);
    m_resultList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_resultList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_resultList->setContextMenuPolicy(Qt::CustomContextMenu);
    m_resultList->setToolTip(QStringLiteral("双击打开选择的网页"));
    auto* listLayout = new QVBoxLayout(m_listPane);
    listLayout->setContentsMargins(0, 0, kListInset, kListInset);
    listLayout->addWidget(m_resultList);

    // Both panes already are children of the splitter. Adding them in this order fixes the indexes
    // used by the stretch factors, sizes() and setSizes(): 0 for the browser, 1 for the list.
    m_splitter->addWidget(m_browserPane);
    m_splitter->addWidget(m_listPane);
    m_splitter->setStretchFactor(0, 0);
    m_splitter->setStretchFactor(1, 1);
    // Releasing the divider re-applies the placement rule, and so does a new height of the
    // panes (known only once the window's layout has placed them).
    m_splitter->handle(1)->installEventFilter(this);
    m_splitter->installEventFilter(this);

    // The progress panel lies over the list, centred until the user drags it elsewhere.
    m_progressPanel = named(new QWidget(m_listPane), "progressPanel");
    // A child widget paints no background by default, and the rows of the list would show through
    // the panel.
    m_progressPanel->setAutoFillBackground(true);
    m_progressPanel->setVisible(false);
    m_progressPanel->installEventFilter(this);
    m_progressLabel = named(new QLabel(QStringLiteral("正在分析下载，请稍候..."), m_progressPanel),
                            "progressLabel");
    m_stopButton = named(new QPushButton(QStringLiteral("停止"), m_progressPanel), "stopButton");
    auto* progressLayout = new QHBoxLayout(m_progressPanel);
    progressLayout->addWidget(m_progressLabel);
    progressLayout->addWidget(m_stopButton);
    // The panel belongs to no layout of the list pane, so it must get its size here;
    // centreProgressPanel() calculates with that size.
    m_progressPanel->adjustSize();

    // The second browser only counts its completions; its box is never shown.
    m_counterBox = named(new QWidget(client), "counterBox");
    m_counterBox->setVisible(false);
    m_counterBrowser = named(new WebBrowser(m_counterBox), "counterBrowser");

    m_countCaption = named(new QLabel(QStringLiteral("待下载列表："), client), "countCaption");
    m_countLabel = named(new QLabel(QStringLiteral("0"), client), "countLabel");
    m_addPageButton =
        named(new QPushButton(QStringLiteral("加入本页到列表"), client), "addPageButton");
    m_addAllButton = named(new QPushButton(kAddAllCaption, client), "addAllButton");
    m_analyseButton = named(new QPushButton(QStringLiteral("分析下载"), client), "analyseButton");
    m_exportButton = named(new QPushButton(QStringLiteral("导出数据..."), client), "exportButton");
    m_removeSpacesCheck =
        named(new QCheckBox(QStringLiteral("删除标题中的空格"), client), "removeSpacesCheck");
    m_onlyFreeCheck =
        named(new QCheckBox(QStringLiteral("仅分析下载免费文件"), client), "onlyFreeCheck");
    m_silentCheck =
        named(new QCheckBox(QStringLiteral("禁止网页脚本对话框"), client), "silentCheck");
    // Agrees with the setSilent(true) that load() gives the browser. The choice is not among the
    // settings closeEvent() writes, so each new window starts with it on.
    m_silentCheck->setChecked(true);
    // "限速延时：        秒": the drop-down takes the place of the blanks.
    m_delayLabel = named(new QLabel(QStringLiteral("限速延时："), client), "delayLabel");
    m_delayCombo = named(new QComboBox(client), "delayCombo");
    m_delayCombo->setMinimumWidth(48);
    m_delayUnitLabel = named(new QLabel(QStringLiteral("秒"), client), "delayUnitLabel");
    m_freeHintLabel =
        named(new QLabel(QStringLiteral("【如果仅下载免费文件，在网站注册一下就可以】"), client),
              "freeHintLabel");

    // The command strip below the list pane: two rows.
    auto* first = new QHBoxLayout;
    first->addWidget(m_countCaption);
    first->addWidget(m_countLabel);
    first->addSpacing(12);
    for (QPushButton* button : {m_addPageButton, m_addAllButton, m_analyseButton, m_exportButton})
        first->addWidget(button);
    first->addStretch(1);
    auto* second = new QHBoxLayout;
    for (QCheckBox* box : {m_removeSpacesCheck, m_onlyFreeCheck, m_silentCheck})
        second->addWidget(box);
    auto* delay = new QHBoxLayout;
    delay->setSpacing(2);
    delay->addWidget(m_delayLabel);
    delay->addWidget(m_delayCombo);
    delay->addWidget(m_delayUnitLabel);
    second->addLayout(delay);
    second->addWidget(m_freeHintLabel);
    second->addStretch(1);
    auto* strip = new QVBoxLayout;
    strip->setContentsMargins(4, 0, 4, 0);
    strip->setSpacing(2);
    strip->addLayout(first);
    strip->addLayout(second);

    auto* rows = new QVBoxLayout(client);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    // The splitter takes all extra height; the strip keeps the height its two rows need.
    rows->addWidget(m_splitter, 1);
    rows->addLayout(strip);

    m_statusBar = named(new QStatusBar(this), "statusBar");
    setStatusBar(m_statusBar);
    // setStatusPanelText() numbers the panels from 1 in this order: 2 shows browser status and
    // harvest answers, 3 and 4 the completion counts of the two browsers, 5 the emulation name and
    // 6 the user id. Inserting a panel shifts the numbers used throughout.
    m_panels << newPanel(m_statusBar, "sloganPanel", QStringLiteral("澄岚软件"), false)
             << newPanel(m_statusBar, "browserStatusPanel", QString(), true)
             << newPanel(m_statusBar, "browserDonePanel", QString(), false)
             << newPanel(m_statusBar, "counterDonePanel", QString(), false)
             << newPanel(m_statusBar, "emulationPanel", QString(), false)
             << newPanel(m_statusBar, "identityPanel", QString(), false);

    m_counterTimer = named(new QTimer(this), "counterTimer");
    m_counterTimer->setInterval(1000);
    // countCompletion() already shows each increase; the tick is needed for changes that write no
    // text, such as a reset by harvesting.
    connect(m_counterTimer, &QTimer::timeout, this, [this] {
        setStatusPanelText(3, QString::number(m_browserDoneCount));
        setStatusPanelText(4, QString::number(m_counterBrowserDoneCount));
    });
    m_counterTimer->start();

    connect(m_addPageButton, &QPushButton::clicked, this, &SearchWindow::addShownPage);
    connect(m_addAllButton, &QPushButton::clicked, this, &SearchWindow::toggleAddAll);
    connect(m_analyseButton, &QPushButton::clicked, this, &SearchWindow::showAnalysisMenu);
    connect(m_stopButton, &QPushButton::clicked, this, [this] { m_analysis->stop(); });
    connect(m_exportButton, &QPushButton::clicked, this, [this] { m_commands->exportNames(); });
    // The view shows m_list with no proxy between them, so a view row can be used directly as a
    // list row, here and in the selection functions.
    connect(m_resultList, &QTreeView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.isValid())
            m_browser->Navigate(m_list->entry(index.row()).pageAddress);
    });
    // clicked comes only from the user, so a setChecked() in code would not reach the browser.
    connect(m_silentCheck, &QCheckBox::clicked, this, &SearchWindow::applyScriptDialogSilence);
    // The right click on the list opens the same menu as the menu bar entry, at the mouse pointer.
    connect(m_resultList, &QTreeView::customContextMenuRequested, this,
            [this] { m_clearMenu->popup(QCursor::pos()); });
}

// The window is the context object of the connection, so the handler cannot run once the window is
// gone. The action is returned for callers that go on to change it, as the vendor entries do with
// their visibility.
QAction* SearchWindow::addMenuItem(QMenu* menu, const char* name, const QString& text,
                                   const std::function<void()>& handler)
{
    QAction* action = menu->addAction(text);
    action->setObjectName(QString::fromLatin1(name));
    connect(action, &QAction::triggered, this, handler);
    return action;
}

// Must run before buildMenus(), which dereferences m_commands. Both objects are given
// m_analysisStop, the mark isRunning() looks at, and reach the window's widgets through the
// callbacks set here.
void SearchWindow::buildListCommands()
{
    m_analysis = std::make_unique<HarvestAnalysis>(*m_list, m_engine, m_analysisStop);
    m_analysis->chooseSaveFolder = [this] { return chooseSaveFolder(); };
    m_analysis->downloadWindowLoaded = [] { return WindowRegistry::isLoaded(WindowKey::Download); };
    // The text is set anew on each call, so a progress text left from an earlier run does not
    // reappear. Raising puts the panel above the list view, its sibling in the same pane.
    m_analysis->showProgress = [this](bool shown) {
        m_progressLabel->setText(HarvestAnalysis::ProgressText);
        m_progressPanel->setVisible(shown);
        if (shown)
            m_progressPanel->raise();
    };
    m_commands = std::make_unique<HarvestListCommands>(*m_list, m_analysisStop);
    m_commands->setListVisible = [this](bool shown) { m_resultList->setVisible(shown); };
    m_commands->showRowCount = [this](int rows) { m_countLabel->setText(QString::number(rows)); };
}

// The selection model promises no order, so the rows are sorted: selecting row 7 and then row 2
// gives 2, 7. Without a selection the list is empty.
QList<int> SearchWindow::selectedRows() const
{
    QList<int> rows;
    for (const QModelIndex& index : m_resultList->selectionModel()->selectedRows())
        rows << index.row();
    std::sort(rows.begin(), rows.end());
    return rows;
}

// A Ctrl+click can deselect a row and still leave it current, so the current row counts only while
// it is selected. -1 stands for no row, and the menu entries pass it on to the commands unchanged.
int SearchWindow::selectedRow() const
{
    const QModelIndex current = m_resultList->currentIndex();
    if (!current.isValid() || !m_resultList->selectionModel()->isRowSelected(current.row()))
        return -1;
    return current.row();
}

// Each entry gets an object name besides its text. Rows and windows are looked up when an entry is
// triggered, not while the menu is built.
void SearchWindow::buildMenus()
{
    // Makes a handler that holds key and modal by value, because it is called long after this
    // function has returned.
    const auto window = [](WindowKey key, bool modal) {
        return [key, modal] { WindowRegistry::open(key, modal); };
    };
    // The vendor site is not set by default: its entries show only once it is.
    const auto vendor = [this](QMenu* menu, const char* name, const QString& text,
                               AppConfig::VendorPage page, bool useWindowList) {
        // Read once while the menu is built, so the target and the visibility of the entry stay
        // the same for the life of the window.
        const QString address = AppConfig::vendorPage(page);
        addMenuItem(menu, name, text, [address, useWindowList] {
            Shell::openUrl(address, useWindowList);
        })->setVisible(!address.isEmpty());
    };
    using Page = AppConfig::VendorPage;

    QMenuBar* bar = menuBar();
    m_analysisMenu = named(bar->addMenu(QStringLiteral("加入")), "analysisMenu");
    const struct
    {
        const char* name;
        const char* text;
        AnalysisPick pick;
    } picks[] = {
        {"analyseUnanalysedAction", "分析未分析项", AnalysisPick::Unanalysed},
        {"analyseFailedAction", "分析失败项", AnalysisPick::Failed},
        {"analyseSelectedAction", "分析选中项", AnalysisPick::Selected},
        {"analyseAllAction", "分析全部", AnalysisPick::All},
    };
    // The pick is copied into the handler, as the array no longer exists when the menu is used.
    // The columns are fitted after run() returns.
    for (const auto& item : picks) {
        addMenuItem(m_analysisMenu, item.name, QString::fromUtf8(item.text),
                    [this, pick = item.pick] {
                        m_analysis->run(pick, selectedRows());
                        fitListColumns();
                    });
    }

    m_browseMenu = named(bar->addMenu(QStringLiteral("浏览(&B)")), "browseMenu");
    addMenuItem(m_browseMenu, "openSiteHomeAction", QStringLiteral("打开学科网首页"),
                [this] { openSiteHome(); });
    addMenuItem(m_browseMenu, "openAddressAction", QStringLiteral("打开指定网址"),
                [this] { openAddress(); });
    addMenuItem(m_browseMenu, "openPageFileAction", QStringLiteral("打开网页文件"),
                [this] { openPageFile(); });
    m_browseMenu->addSeparator();
    addMenuItem(m_browseMenu, "backAction", QStringLiteral("后退"),
                [this] { m_browser->GoBack(); });
    addMenuItem(m_browseMenu, "forwardAction", QStringLiteral("前进"),
                [this] { m_browser->GoForward(); });
    m_browseMenu->addSeparator();
    addMenuItem(m_browseMenu, "closeWindowAction", QStringLiteral("关闭本窗口"),
                [this] { close(); });

    m_clearMenu = named(bar->addMenu(QStringLiteral("清除(&C)")), "clearMenu");
    // The handlers capture the object behind this reference, so m_commands must not be replaced
    // while the menu can still be used.
    HarvestListCommands& commands = *m_commands;
    addMenuItem(m_clearMenu, "removeSelectedAction", QStringLiteral("清除选中项"),
                [this, &commands] { commands.removeSelected(selectedRows()); });
    addMenuItem(m_clearMenu, "removeSucceededAction", QStringLiteral("清除分析成功项"),
                [&commands] { commands.removeSucceeded(); });
    addMenuItem(m_clearMenu, "removeTitlesContainingAction", QStringLiteral("清除标题含指定字符项"),
                [&commands] { commands.removeTitlesContaining(); });
    addMenuItem(m_clearMenu, "removeTitlesNotContainingAction",
                QStringLiteral("清除标题不含指定字符项"),
                [&commands] { commands.removeTitlesNotContaining(); });
    addMenuItem(m_clearMenu, "clearAllAction", QStringLiteral("清空全部"),
                [&commands] { commands.clearAll(); });
    m_clearMenu->addSeparator();
    addMenuItem(m_clearMenu, "openDownloadedFileAction", QStringLiteral("打开下载的文件"),
                [this, &commands] { commands.openDownloadedFile(selectedRow()); });
    addMenuItem(m_clearMenu, "openFileLocationAction", QStringLiteral("打开文件所在位置"),
                [this, &commands] { commands.openFileLocation(selectedRow()); });

    m_toolsMenu = named(bar->addMenu(QStringLiteral("工具(&T)")), "toolsMenu");
    addMenuItem(m_toolsMenu, "optionsAction", QStringLiteral("设置"),
                window(WindowKey::Options, true));
    addMenuItem(m_toolsMenu, "openDownloadWindowAction", QStringLiteral("打开下载窗口"),
                window(WindowKey::Download, false));
    addMenuItem(m_toolsMenu, "openWordToolAction", QStringLiteral("删除word文档页眉页脚"),
                window(WindowKey::WordTool, false));
    m_toolsMenu->addSeparator();
    addMenuItem(m_toolsMenu, "savePageSourceAction", QStringLiteral("网页源码保存到..."),
                [this, &commands] {
                    const std::optional<PageSnapshot> page = m_browser->snapshot();
                    // Without a snapshot there is nothing to save, and the entry ends without a
                    // message.
                    if (page)
                        commands.savePageSource(page->html);
                });
    m_toolsMenu->addSeparator();
    addMenuItem(m_toolsMenu, "viewCacheAction", QStringLiteral("查看IE浏览器缓存"),
                window(WindowKey::CacheViewer, true));
    addMenuItem(m_toolsMenu, "clearCacheAction", QStringLiteral("清空IE浏览器缓存"),
                [] { BrowserCache::clearBrowserCache(true); });

    m_helpMenu = named(bar->addMenu(QStringLiteral("帮助(&H)")), "helpMenu");
    addMenuItem(m_helpMenu, "aboutAction", QStringLiteral("关于(&A)"),
                window(WindowKey::About, true));
    addMenuItem(m_helpMenu, "usageAction", QStringLiteral("使用说明"),
                window(WindowKey::Usage, true));
    m_helpMenu->addSeparator();
    addMenuItem(m_helpMenu, "permissionHintAction", QStringLiteral("软件权限设置方法"),
                window(WindowKey::PermissionHint, true));
    addMenuItem(m_helpMenu, "componentHintAction", QStringLiteral("微软组件下载安装"),
                window(WindowKey::ComponentHint, true));
    m_helpMenu->addSeparator();
    vendor(m_helpMenu, "newestVersionAction", QStringLiteral("最新版本"), Page::Program, false);
    vendor(m_helpMenu, "afterSalesAction", QStringLiteral("售后服务"), Page::AfterSales, false);
    QMenu* author = named(m_helpMenu->addMenu(QStringLiteral("作者网站")), "authorSitesMenu");
    author->menuAction()->setObjectName(QStringLiteral("authorSitesAction"));
    vendor(author, "vendorHomeAction", QStringLiteral("澄岚软件"), Page::Home1, true);
    vendor(author, "partnerHomeAction", QStringLiteral("朔禾软件"), Page::Home2, true);
    // One address is enough to show the submenu, which then holds that entry alone; with neither
    // it would open empty.
    author->menuAction()->setVisible(!AppConfig::vendorPage(Page::Home1).isEmpty() ||
                                     !AppConfig::vendorPage(Page::Home2).isEmpty());
    vendor(m_helpMenu, "customSoftwareAction", QStringLiteral("软件定制"), Page::CustomSoftware,
           true);
}

void SearchWindow::connectBrowsers()
{
    // Decided again for each navigation: the bar disappears for a vendor address and comes back
    // with the next other one. setSplitterTop() counts its height only while it is visible.
    connect(m_browser, &WebBrowser::BeforeNavigate2, this,
            [this](const QString& address) { m_statusBar->setVisible(!isVendorAddress(address)); });
    connect(m_browser, &WebBrowser::DocumentComplete, this, [this](bool topLevelFrame) {
        countCompletion(m_browserDoneCount, 3, topLevelFrame);
        readCookieAndTakeUserId();
    });
    connect(m_browser, &WebBrowser::StatusTextChange, this, [this](const QString& text) {
        // Harvesting writes to this panel too, so whichever text comes last is the one seen.
        setStatusPanelText(2, text);
        if (text == QLatin1String("完成"))
            readCookieAndTakeUserId();
    });
    connect(m_browser, &WebBrowser::TitleChange, this, [this](const QString& title) {
        // load() opens the blank page first, and that page has no login to read.
        if (title.toLower() != QLatin1String("about:blank"))
            readCookieAndTakeUserId();
    });
    connect(m_counterBrowser, &WebBrowser::DocumentComplete, this, [this](bool topLevelFrame) {
        countCompletion(m_counterBrowserDoneCount, 4, topLevelFrame);
    });
    // New windows stay inside and window closing is refused by the browsers themselves.
}

// After a reset, a page with two inner frames ends at 4: one for each frame and two for the page
// itself. The first inner frame alone gives 1, which is not yet above 1.
void SearchWindow::countCompletion(int& counter, int panel, bool topLevelFrame)
{
    // A top-level completion counts twice (its frame is the browser's own object, and a
    // frame's name equals the browser's name); the paging wait relies on the count above 1.
    if (topLevelFrame) {
        ++counter;
        setStatusPanelText(panel, QString::number(counter));
    }
    ++counter;
    setStatusPanelText(panel, QString::number(counter));
}

// The cookie arrives through a callback, so a caller must not count on the id being set on return.
// takeUserIdNow() covers that need with a snapshot.
void SearchWindow::readCookieAndTakeUserId()
{
    m_browser->readCookie([this](const QString& cookie) {
        m_cookieText = cookie.trimmed();
        readSiteUserId(m_cookieText);
    });
}

// A cookie without an id leaves the known one in place, so a page that lacks it does not undo an
// earlier reading. A different id replaces the old one.
void SearchWindow::readSiteUserId(const QString& cookie)
{
    const QString id = SiteUserId::fromCookieText(cookie);
    if (id.isEmpty())
        return;
    m_siteUserId = id;
    setStatusPanelText(6, kIdentityPrefix + id);
}

// Panels count from 1. A number out of range gives an empty text here and is ignored by
// setStatusPanelText().
QString SearchWindow::statusPanelText(int panel) const
{
    if (panel < 1 || panel > m_panels.size())
        return {};
    return m_panels[panel - 1]->text();
}

void SearchWindow::setStatusPanelText(int panel, const QString& text)
{
    if (panel >= 1 && panel <= m_panels.size())
        m_panels[panel - 1]->setText(text);
}

// Called at the end of load() and whenever the window becomes active, so both panels are rewritten
// even if no cookie has been read since.
void SearchWindow::showIdentityPanels()
{
    setStatusPanelText(5, m_facts.ieEmulationName);
    setStatusPanelText(6, m_siteUserId.isEmpty() ? kNotLoggedIn : kIdentityPrefix + m_siteUserId);
}

// Called once the window is built: the settings go into the engine and the controls first, then
// the window is shown and the site opened, and both stop marks are left in the idle state.
void SearchWindow::load()
{
    using namespace SettingsCatalogue;
    setWindowTitle(kDesignCaption + QStringLiteral("-") + AppConfig::programTitle());
    // Hides only the entry in the menu bar; showAnalysisMenu() still opens the menu itself at the
    // mouse pointer.
    m_analysisMenu->menuAction()->setVisible(false);
    // The engine's options carry the prompt option from here on, so the options dialog
    // reaches this window while it is open.
    DownloadOptions options = m_engine.options();
    // Changed in a copy of the engine's present options, so that setOptions() leaves the other
    // ones as they are.
    options.promptSaveFolderOnHarvest = readWholeNumber(PromptSaveFolderOnHarvest) == 1;
    m_engine.setOptions(options);
    m_analysis->setPromptSaveFolderOnHarvest(options.promptSaveFolderOnHarvest);

    // Emptied first, so that a repeated load() does not append the numbers a second time.
    m_delayCombo->clear();
    // The index of an item must equal its seconds: closeEvent() stores the index, and the stored
    // number is used as an index below.
    for (int seconds = 0; seconds <= 120; ++seconds)
        m_delayCombo->addItem(QString::number(seconds));
    m_delayCombo->setCurrentIndex(20);
    // A stored "5.5" selects 5 seconds, like every whole-number setting.
    const int stored = readWholeNumber(SearchRateLimit);
    // A stored 45 selects 45 seconds; -1 or 121 lies outside the 121 items and leaves the 20
    // chosen above.
    if (stored >= 0 && stored < m_delayCombo->count())
        m_delayCombo->setCurrentIndex(stored);

    // Any number but 0 ticks these boxes, whereas the prompt option above is on only for exactly
    // 1.
    m_removeSpacesCheck->setChecked(readWholeNumber(SearchRemoveTitleSpaces) != 0);
    m_onlyFreeCheck->setChecked(readWholeNumber(SearchOnlyFreeFiles) != 0);

    for (WebBrowser* browser : {m_browser, m_counterBrowser}) {
        browser->setSilent(true);
        browser->Navigate(QStringLiteral("about:blank"));
    }
    MessageLoop::turn(0);
    show();
    openSiteHome();
    // Idle: isRunning() takes only 0 as an analysis at work.
    m_analysisStop = -1;
    m_session->addAllStop = true;
    showIdentityPanels();
}

void SearchWindow::closeEvent(QCloseEvent* event)
{
    using namespace SettingsCatalogue;
    // Adding all pages runs inside toggleAddAll() while events are still handled. Closing now
    // would delete the window under that loop, so the close is refused until the work has been
    // stopped.
    if (isRunning()) {
        event->ignore();
        Prompt::error(QStringLiteral("请先停止工作才能关闭窗口！"));
        return;
    }
    writeNumber(SearchRateLimit, m_delayCombo->currentIndex());
    writeNumber(SearchRemoveTitleSpaces, m_removeSpacesCheck->isChecked() ? 1 : 0);
    writeNumber(SearchOnlyFreeFiles, m_onlyFreeCheck->isChecked() ? 1 : 0);
    event->accept();
    // Unmarked before the report, so a listener or the return rule that looks for the search
    // window does not get this one, which is only waiting for its deletion.
    WindowRegistry::markUnloaded(this);
    WindowRegistry::workWindowClosed(WindowKey::Search);
}

void SearchWindow::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    // The event comes when the window gains and when it loses activation; only the gain refreshes
    // the panels.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        showIdentityPanels();
}

// Passes on the place that was asked for, not the present one, so a divider pushed up by a low
// window is not mistaken for the user's choice.
void SearchWindow::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    // The first placement puts the divider at 4/5 of the height.
    setSplitterTop(m_splitterPlaced ? m_requestedTop : -1);
}

// The height of the browser pane is also the distance of the divider from the top of the splitter.
int SearchWindow::splitterTop() const
{
    return m_splitter->sizes().value(0);
}

// Applies the divider rule in two stages: first the place asked for is checked and remembered,
// then it is limited to what the splitter can give at present. Only the first result goes into
// m_requestedTop.
void SearchWindow::setSplitterTop(int top)
{
    // The height the rule measures: the client area down to the bottom of the status bar.
    const int height =
        centralWidget()->height() + (m_statusBar->isVisible() ? m_statusBar->height() : 0);
    // A place out of range goes to the default, not to the nearest limit. With a client height of
    // 580 and a visible status bar of 20 the height is 600: 520 is kept, while 550 and -1 both
    // become 480.
    if (top > height - kBarLowestGap || top < 0)
        top = height * 4 / 5;
    // In a low window the rule's place would leave the list no room: the list keeps its
    // room for now, and the place asked for comes back when the window grows again.
    m_requestedTop = top;
    // With a splitter 520 high and 500 asked for, the browser gets 520 - 5 - 60 = 455 and the list
    // 60, while m_requestedTop stays 500. The lower limit of 1 covers a splitter that is still too
    // small for this sum.
    top = qMax(1, qMin(top, m_splitter->height() - m_splitter->handleWidth() - kListMinHeight));
    m_splitterPlaced = true;
    const int below = qMax(1, m_splitter->height() - top - m_splitter->handleWidth());
    m_splitter->setSizes({top, below});
}

// A left press on the panel sets m_progressMoved; from then on the panel keeps its place when the
// list pane is resized. The null check is needed because the pane's filter is installed before the
// panel exists.
void SearchWindow::centreProgressPanel()
{
    if (!m_progressPanel || m_progressMoved)
        return;
    m_progressPanel->move((m_listPane->width() - m_progressPanel->width()) / 2,
                          (m_listPane->height() - m_progressPanel->height()) / 2);
}

// Returns true only for the press and moves that drag the progress panel; everything else goes on
// to its widget, so the splitter and its handle work as usual.
bool SearchWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_listPane && event->type() == QEvent::Resize) {
        centreProgressPanel();
        return QMainWindow::eventFilter(watched, event);
    }
    // Before the first placement there is no place to restore, and resizeEvent() takes care of it.
    if (watched == m_splitter && event->type() == QEvent::Resize && m_splitterPlaced) {
        // After the splitter has shared out its new height by itself.
        QMetaObject::invokeMethod(
            this, [this] { setSplitterTop(m_requestedTop); }, Qt::QueuedConnection);
        return QMainWindow::eventFilter(watched, event);
    }
    if (m_splitter && watched == m_splitter->handle(1)) {
        // The panes have followed the mouse during the drag, so splitterTop() is where the divider
        // was dropped. A drop too near the bottom therefore jumps back to 4/5 of the height.
        if (event->type() == QEvent::MouseButtonRelease)
            setSplitterTop(splitterTop());
        return QMainWindow::eventFilter(watched, event);
    }
    if (watched != m_progressPanel)
        return QMainWindow::eventFilter(watched, event);
    // The progress panel can be dragged to another place with the left button.
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton)
            break;
        // The point of the panel that was grabbed; the moves below keep it under the pointer.
        m_dragOffset = mouse->position().toPoint();
        m_draggingProgress = true;
        m_progressMoved = true;
        return true;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // The button state is checked too, so that a release that went elsewhere does not leave
        // the panel following the pointer.
        if (!m_draggingProgress || !(mouse->buttons() & Qt::LeftButton))
            break;
        // The position is relative to the panel, which moves itself, so it is first mapped to the
        // pane. Grabbed at (10, 5) with the panel at (100, 50), a pointer now at (30, 5) maps to
        // (130, 55) and moves the panel to (120, 50).
        m_progressPanel->move(m_progressPanel->mapToParent(mouse->position().toPoint()) -
                              m_dragOffset);
        return true;
    }
    case QEvent::MouseButtonRelease:
        m_draggingProgress = false;
        break;
    default:
        break;
    }
    return QMainWindow::eventFilter(watched, event);
}

// The two marks read differently: addAllStop is false during a run, and m_analysisStop is 0 during
// an analysis.
bool SearchWindow::isRunning() const
{
    return !m_session->addAllStop || m_analysisStop == 0;
}

// Used before harvesting, which needs the id at once. A known id is kept without looking at the
// page; without a snapshot it stays empty and the harvest goes on.
void SearchWindow::takeUserIdNow()
{
    if (!m_siteUserId.isEmpty())
        return;
    const std::optional<PageSnapshot> page = m_browser->snapshot();
    if (!page)
        return;
    m_cookieText = page->cookie.trimmed();
    readSiteUserId(m_cookieText);
}

// Cancelling returns false and changes nothing. A choice goes into the engine's options, so it
// holds for later downloads as well as for the caller.
bool SearchWindow::chooseSaveFolder()
{
    DownloadOptions options = m_engine.options();
    const std::optional<SaveFolderChoice> choice =
        SaveFolderDialog::choose(this, {options.saveFolder, options.useAddressFileName});
    if (!choice)
        return false;
    options.saveFolder = choice->folder;
    options.useAddressFileName = choice->useAddressFileName;
    m_engine.setOptions(options);
    return true;
}

// Empty when the prompt option is off. Otherwise it is the folder in the engine's options, which
// after a cancelled chooser is the former one.
QString SearchWindow::harvestFolder()
{
    if (!m_engine.options().promptSaveFolderOnHarvest)
        return {};
    // Cancelling the chooser does not stop the harvest.
    chooseSaveFolder();
    return m_engine.options().saveFolder;
}

void SearchWindow::fitListColumns()
{
    UiHelpers::autoSizeListViewColumns(m_resultList, UiHelpers::kColumnFitContentAndHeader);
}

// The session keeps its own copies of these settings, so they are renewed before each page;
// toggleAddAll() does the same for its run.
ParseResult SearchWindow::addPageEntries(const QString& folder)
{
    m_session->removeSpaces = m_removeSpacesCheck->isChecked();
    m_session->onlyFree = m_onlyFreeCheck->isChecked();
    m_session->siteUserId = m_siteUserId;
    return m_session->harvestShownPage(*m_source, folder);
}

void SearchWindow::addShownPage()
{
    // Comes first, because addPageEntries() passes the id on to the session and the answer text
    // depends on it.
    takeUserIdNow();
    // The answer reports only the new rows: 12 before and 20 after give 8.
    const int before = m_list->count();
    const ParseResult result = addPageEntries(harvestFolder());
    setStatusPanelText(
        2, HarvestSession::pageAnswer(result, m_list->count() - before, !m_siteUserId.isEmpty()));
    fitListColumns();
}

// Serves as start and stop. The starting call stays inside addAllPages() until the run ends; a
// second click arrives during that time as a nested call, finds the other caption and only asks
// for the stop.
void SearchWindow::toggleAddAll()
{
    takeUserIdNow();
    HarvestSession& run = *m_session;
    if (m_addAllButton->text() != kAddAllCaption) {
        // The running loop notices the flag, ends and enables the button again.
        run.addAllStop = true;
        // Stays disabled until the starting call has cleaned up, so no further click falls between
        // the stop and the restored caption.
        m_addAllButton->setEnabled(false);
        fitListColumns();
        return;
    }
    m_addAllButton->setText(kStopAddAllCaption);
    m_addAllButton->setStyleSheet(QStringLiteral("background-color: rgb(255, 0, 0);"));
    // Cleared before the folder chooser opens, so isRunning() already refuses to close the window
    // while the chooser is up.
    run.addAllStop = false;
    const QString folder = harvestFolder();
    run.pageBlocked = false;
    // Keeps the user's clicks and keys from leading the browser away from the pages being
    // harvested.
    m_browserPane->setEnabled(false);
    run.removeSpaces = m_removeSpacesCheck->isChecked();
    run.onlyFree = m_onlyFreeCheck->isChecked();
    run.siteUserId = m_siteUserId;
    // Handed over as a function, not as a text, so the session gets the delay that is selected at
    // the moment it asks.
    run.delayText = [this] { return m_delayCombo->currentText(); };
    const int before = m_list->count();
    const AddAllEnd end = run.addAllPages(*m_source, folder);
    setStatusPanelText(
        2, HarvestSession::addAllAnswer(end, m_list->count() - before, !m_siteUserId.isEmpty()));

    m_addAllButton->setStyleSheet(QString());
    // The caption has to come back on every end of the run, or the next click would be taken for a
    // stop.
    m_addAllButton->setText(kAddAllCaption);
    m_addAllButton->setEnabled(true);
    // Needed when the run ended by itself: the mark would otherwise stay false and the window
    // could not be closed.
    run.addAllStop = true;
    m_browserPane->setEnabled(true);
    fitListColumns();
}

void SearchWindow::showAnalysisMenu()
{
    // exec() returns only after the menu has closed, so the button cannot be pressed again while
    // the menu or the message is open.
    m_analyseButton->setEnabled(false);
    if (m_list->isEmpty())
        Prompt::info(QStringLiteral("列表没有数据哦！"));
    else
        m_analysisMenu->exec(QCursor::pos());
    m_analyseButton->setEnabled(true);
}

void SearchWindow::applyScriptDialogSilence()
{
    // Applies to the visible browser only; the counter browser stays silent as load() set it.
    m_browser->setSilent(m_silentCheck->isChecked());
}

void SearchWindow::openSiteHome()
{
    m_browser->Navigate(AppConfig::siteHomeAddress());
}

void SearchWindow::openAddress()
{
    const std::optional<QString> answer = Prompter::instance().inputBox(
        QStringLiteral("请输入需要打开的网址："), QStringLiteral("请输入..."), QString());
    // A cancelled box and a blank answer are treated alike: the present page stays.
    if (answer && !answer->trimmed().isEmpty())
        m_browser->Navigate(answer->trimmed());
}

void SearchWindow::openPageFile()
{
    const QString path =
        Prompter::instance().openFileName(QString(), QString(), QStringLiteral("*.htm (*.htm)"));
    // An empty path means that no file was chosen. Otherwise the path goes to Navigate() as it is,
    // without being turned into a file URL here.
    if (!path.isEmpty())
        m_browser->Navigate(path);
}
