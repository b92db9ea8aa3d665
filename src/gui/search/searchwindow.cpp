#include "gui/search/searchwindow.h"

#include "gui/dialogs/savefolderdialog.h"
#include "core/harvest/harvestanalysis.h"
#include "core/harvest/harvestlist.h"
#include "core/harvest/harvestlistcommands.h"
#include "core/harvest/harvestsession.h"
#include "core/harvest/pagesource.h"
#include "core/harvest/siteuserid.h"
#include "core/base/appconfig.h"
#include "gui/cache/browsercache.h"
#include "gui/platform/windowregistry.h"
#include "core/base/messageloop.h"
#include "core/base/prompter.h"
#include "gui/platform/webbrowser.h"
#include "gui/platform/listviewhelpers.h"
#include "core/base/desktop.h"
#include "core/base/appstate.h"
#include "core/base/settingscatalogue.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

namespace {
const QString kWindowName = QStringLiteral("fWebSearch");
const QString kDesignCaption = QStringLiteral("学科网页面数据检索分析");
const QString kAddAllCaption = QStringLiteral("加入全部到列表");
const QString kStopAddAllCaption = QStringLiteral("停止加入全部");
const QString kIdentityPrefix = QStringLiteral("你的网站ID：");
const QString kNotLoggedIn = QStringLiteral("请先登录网站");
constexpr int kStatusPanels = 6;

// Layout distances, in pixels (one pixel is 15 twips).
constexpr int kMinWidth = 600;    // 9000 twips
constexpr int kMinHeight = 333;   // 5000 twips
constexpr int kBarLeft = 1;       // 20 twips
constexpr int kBarWidthLess = 20; // 300 twips
constexpr int kBarHeight = 5;
constexpr int kBarLowestGap = 80; // 1200 twips
constexpr int kCommandStrip = 58; // 870 twips between the list pane and the status bar
constexpr int kBrowserInset = 1;  // 20 twips
constexpr int kListInset = 3;     // 50 twips

QLabel* newPanel(QStatusBar* bar, const QString& text, bool stretch)
{
    auto* panel = new QLabel(text, bar);
    panel->setFrameShape(QFrame::StyledPanel);
    bar->addWidget(panel, stretch ? 1 : 0);
    return panel;
}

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

// WebBrowser1 as harvesting sees it.
class SearchPageSource final : public PageSource
{
public:
    explicit SearchPageSource(fWebSearch& window) : m_window(window) {}

    HtmlDocument document() override { return m_window.WebBrowser1->Document(); }
    void click(const HtmlElement& link) override { m_window.WebBrowser1->click(link); }
    bool isBusy() override { return m_window.WebBrowser1->Busy(); }
    int doneCount() override { return m_window.browserDoneCount; }
    void resetDoneCount() override { m_window.browserDoneCount = 0; }
    void showStatus(const QString& text) override { m_window.setStatusPanelText(2, text); }
    void showDoneCount(int count) override
    {
        m_window.setStatusPanelText(3, QString::number(count));
    }
    void pageHarvested(const ParseResult&) override
    {
        m_window.Label1->setText(QString::number(m_window.harvestList().count()));
    }

private:
    fWebSearch& m_window;
};

fWebSearch::fWebSearch(DownloadEngine& engine, QWidget* parent)
    : QMainWindow(parent), m_engine(engine)
{
    setObjectName(kWindowName);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(kDesignCaption);
    setMinimumSize(kMinWidth, kMinHeight);
    resize(960, 680);
    m_list = new HarvestList(this);
    m_session = std::make_unique<HarvestSession>(*m_list);
    m_source = std::make_unique<SearchPageSource>(*this);
    buildListCommands();
    buildControls();
    buildMenus();
    connectBrowsers();
}

fWebSearch::~fWebSearch() = default;

void fWebSearch::buildControls()
{
    auto* client = new QWidget(this);
    setCentralWidget(client);

    PicPanWeb = new QWidget(client);
    WebBrowser1 = new WebBrowser(PicPanWeb);
    WebBrowser1->setObjectName(QStringLiteral("WebBrowser1"));

    // The second browser only counts its completions; its box is never shown.
    PicHidden = new QWidget(client);
    PicHidden->setVisible(false);
    WebBrowser2 = new WebBrowser(PicHidden);
    WebBrowser2->setObjectName(QStringLiteral("WebBrowser2"));

    PicBar = new QWidget(client);
    PicBar->setCursor(Qt::SplitVCursor);
    PicBar->setAutoFillBackground(true);
    PicBar->installEventFilter(this);

    PicPanList = new QWidget(client);
    ListView1 = new QTreeView(PicPanList);
    ListView1->setModel(m_list);
    ListView1->setRootIsDecorated(false);
    UiHelpers::SetListViewStripes(ListView1);
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListView1->setContextMenuPolicy(Qt::CustomContextMenu);
    ListView1->setToolTip(QStringLiteral("双击打开选择的网页"));

    PicPanPrograss = new QWidget(PicPanList);
    PicPanPrograss->setAutoFillBackground(true);
    PicPanPrograss->setVisible(false);
    PicPanPrograss->installEventFilter(this);
    Label11 = new QLabel(QStringLiteral("正在分析下载，请稍候..."), PicPanPrograss);
    Command5 = new QPushButton(QStringLiteral("停止"), PicPanPrograss);
    auto* progressLayout = new QHBoxLayout(PicPanPrograss);
    progressLayout->addWidget(Label11);
    progressLayout->addWidget(Command5);
    PicPanPrograss->adjustSize();

    Label2 = new QLabel(QStringLiteral("待下载列表："), client);
    Label1 = new QLabel(QStringLiteral("0"), client);
    Command9 = new QPushButton(QStringLiteral("加入本页到列表"), client);
    Command4 = new QPushButton(QStringLiteral("加入全部到列表"), client);
    Command2 = new QPushButton(QStringLiteral("分析下载"), client);
    Command7 = new QPushButton(QStringLiteral("导出数据..."), client);
    Check1 = new QCheckBox(QStringLiteral("删除标题中的空格"), client);
    Check2 = new QCheckBox(QStringLiteral("仅分析下载免费文件"), client);
    Check5 = new QCheckBox(QStringLiteral("禁止网页脚本对话框"), client);
    Check5->setChecked(true);
    Label7 = new QLabel(QStringLiteral("限速延时：        秒"), client);
    Combo1 = new QComboBox(Label7);
    Label4 = new QLabel(QStringLiteral("【如果仅下载免费文件，在网站注册一下就可以】"), client);

    // The command strip below the list pane: two rows.
    auto* strip = new QWidget(client);
    strip->setObjectName(QStringLiteral("commandStrip"));
    auto* rows = new QVBoxLayout(strip);
    rows->setContentsMargins(4, 0, 4, 0);
    rows->setSpacing(2);
    auto* first = new QHBoxLayout;
    for (QWidget* w : {static_cast<QWidget*>(Label2), static_cast<QWidget*>(Label1)})
        first->addWidget(w);
    first->addSpacing(12);
    for (QPushButton* button : {Command9, Command4, Command2, Command7})
        first->addWidget(button);
    first->addStretch(1);
    auto* second = new QHBoxLayout;
    for (QCheckBox* box : {Check1, Check2, Check5})
        second->addWidget(box);
    second->addWidget(Label7);
    second->addWidget(Label4);
    second->addStretch(1);
    rows->addLayout(first);
    rows->addLayout(second);
    // The drop-down sits in the gap of the label's caption.
    Label7->setMinimumWidth(Label7->sizeHint().width());
    Combo1->setGeometry(Label7->fontMetrics().horizontalAdvance(QStringLiteral("限速延时：")), 0,
                        Label7->fontMetrics().horizontalAdvance(QStringLiteral("        ")),
                        Label7->sizeHint().height());
    Combo1->setMinimumWidth(48);

    StatusBar1 = new QStatusBar(this);
    setStatusBar(StatusBar1);
    m_panels << newPanel(StatusBar1, QStringLiteral("澄岚软件"), false)
             << newPanel(StatusBar1, QString(), true);
    for (int i = 3; i <= kStatusPanels; ++i)
        m_panels << newPanel(StatusBar1, QString(), false);

    Timer2 = new QTimer(this);
    Timer2->setInterval(1000);
    connect(Timer2, &QTimer::timeout, this, [this] {
        setStatusPanelText(3, QString::number(browserDoneCount));
        setStatusPanelText(4, QString::number(browser2DoneCount));
    });
    Timer2->start();

    connect(Command9, &QPushButton::clicked, this, &fWebSearch::Command9Click);
    connect(Command4, &QPushButton::clicked, this, &fWebSearch::Command4Click);
    connect(Command2, &QPushButton::clicked, this, &fWebSearch::command2Click);
    connect(Command5, &QPushButton::clicked, this, [this] { m_analysis->stop(); });
    connect(Command7, &QPushButton::clicked, this, [this] { m_commands->导出数据(); });
    connect(ListView1, &QTreeView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.isValid())
            WebBrowser1->Navigate(m_list->entry(index.row()).pageAddress);
    });
    connect(Check5, &QCheckBox::clicked, this, &fWebSearch::check5Click);
    connect(ListView1, &QTreeView::customContextMenuRequested, this,
            [this] { menu清除->popup(QCursor::pos()); });
}

QAction* fWebSearch::addMenuItem(QMenu* menu, const QString& text,
                                 const std::function<void()>& handler)
{
    QAction* action = menu->addAction(text);
    QString name = text;
    name.remove(QStringLiteral("(&A)"));
    action->setObjectName(QStringLiteral("menu") + name);
    connect(action, &QAction::triggered, this, handler);
    return action;
}

void fWebSearch::buildListCommands()
{
    m_analysis = std::make_unique<HarvestAnalysis>(*m_list, m_engine, analysisStop);
    m_analysis->chooseSaveFolder = [this] { fSeleFileSavePath::showModal(this); };
    m_analysis->showProgress = [this](bool shown) {
        Label11->setText(HarvestAnalysis::ProgressText);
        PicPanPrograss->setVisible(shown);
        if (shown)
            PicPanPrograss->raise();
    };
    m_commands = std::make_unique<HarvestListCommands>(*m_list, analysisStop);
    m_commands->setListVisible = [this](bool shown) { ListView1->setVisible(shown); };
    m_commands->showRowCount = [this](int rows) { Label1->setText(QString::number(rows)); };
}

QList<int> fWebSearch::selectedRows() const
{
    QList<int> rows;
    for (const QModelIndex& index : ListView1->selectionModel()->selectedRows())
        rows << index.row();
    std::sort(rows.begin(), rows.end());
    return rows;
}

int fWebSearch::selectedRow() const
{
    const QModelIndex current = ListView1->currentIndex();
    if (!current.isValid() || !ListView1->selectionModel()->isRowSelected(current.row()))
        return -1;
    return current.row();
}

void fWebSearch::buildMenus()
{
    const auto window = [](WindowKey key, bool modal) {
        return [key, modal] { WindowRegistry::open(key, modal); };
    };
    const auto vendor = [](AppConfig::VendorPage page, bool useWindowList) {
        // The vendor site is not set by default: an empty address opens nothing.
        return
            [page, useWindowList] { Shell::OpenUrl(AppConfig::vendorPage(page), useWindowList); };
    };
    using Page = AppConfig::VendorPage;

    QMenuBar* bar = menuBar();
    menu加入 = bar->addMenu(QStringLiteral("加入"));
    const std::pair<const char*, AnalysisPick> picks[] = {
        {"分析未分析项", AnalysisPick::Unanalysed},
        {"分析失败项", AnalysisPick::Failed},
        {"分析选中项", AnalysisPick::Selected},
        {"分析全部", AnalysisPick::All}};
    for (const auto& [item, pick] : picks) {
        addMenuItem(menu加入, QString::fromUtf8(item),
                    [this, pick = pick] { m_analysis->run(pick, selectedRows()); });
    }

    menu浏览 = bar->addMenu(QStringLiteral("浏览(&B)"));
    addMenuItem(menu浏览, QStringLiteral("打开学科网首页"), [this] { open学科网首页(); });
    addMenuItem(menu浏览, QStringLiteral("打开指定网址"), [this] { open指定网址(); });
    addMenuItem(menu浏览, QStringLiteral("打开网页文件"), [this] { open网页文件(); });
    menu浏览->addSeparator();
    addMenuItem(menu浏览, QStringLiteral("后退"), [this] { WebBrowser1->GoBack(); });
    addMenuItem(menu浏览, QStringLiteral("前进"), [this] { WebBrowser1->GoForward(); });
    menu浏览->addSeparator();
    addMenuItem(menu浏览, QStringLiteral("关闭本窗口"), [this] { close(); });

    menu清除 = bar->addMenu(QStringLiteral("清除(&C)"));
    HarvestListCommands& commands = *m_commands;
    addMenuItem(menu清除, QStringLiteral("清除选中项"),
                [this, &commands] { commands.清除选中项(selectedRows()); });
    addMenuItem(menu清除, QStringLiteral("清除分析成功项"),
                [&commands] { commands.清除分析成功项(); });
    addMenuItem(menu清除, QStringLiteral("清除标题含指定字符项"),
                [&commands] { commands.清除标题含指定字符项(); });
    addMenuItem(menu清除, QStringLiteral("清除标题不含指定字符项"),
                [&commands] { commands.清除标题不含指定字符项(); });
    addMenuItem(menu清除, QStringLiteral("清空全部"), [&commands] { commands.清空全部(); });
    menu清除->addSeparator();
    addMenuItem(menu清除, QStringLiteral("打开下载的文件"),
                [this, &commands] { commands.打开下载的文件(selectedRow()); });
    addMenuItem(menu清除, QStringLiteral("打开文件所在位置"),
                [this, &commands] { commands.打开文件所在位置(selectedRow()); });

    menu工具 = bar->addMenu(QStringLiteral("工具(&T)"));
    addMenuItem(menu工具, QStringLiteral("设置"), window(WindowKey::Options, true));
    addMenuItem(menu工具, QStringLiteral("打开下载窗口"), window(WindowKey::Download, false));
    addMenuItem(menu工具, QStringLiteral("删除word文档页眉页脚"), window(WindowKey::WordTool, false));
    menu工具->addSeparator();
    addMenuItem(menu工具, QStringLiteral("网页源码保存到..."), [this, &commands] {
        const std::optional<PageSnapshot> page = WebBrowser1->snapshot();
        if (page)
            commands.网页源码保存到(page->html);
    });
    menu工具->addSeparator();
    addMenuItem(menu工具, QStringLiteral("查看IE浏览器缓存"), window(WindowKey::CacheViewer, true));
    addMenuItem(menu工具, QStringLiteral("清空IE浏览器缓存"),
                [] { BrowserCache::ClearBrowserCache(true); });

    menu帮助 = bar->addMenu(QStringLiteral("帮助(&H)"));
    addMenuItem(menu帮助, QStringLiteral("关于(&A)"), window(WindowKey::About, true));
    addMenuItem(menu帮助, QStringLiteral("使用说明"), window(WindowKey::Usage, true));
    menu帮助->addSeparator();
    addMenuItem(menu帮助, QStringLiteral("软件权限设置方法"), window(WindowKey::PermissionHint, true));
    addMenuItem(menu帮助, QStringLiteral("微软组件下载安装"), window(WindowKey::ComponentHint, true));
    menu帮助->addSeparator();
    addMenuItem(menu帮助, QStringLiteral("最新版本"), vendor(Page::Program, false));
    addMenuItem(menu帮助, QStringLiteral("售后服务"), vendor(Page::AfterSales, false));
    QMenu* author = menu帮助->addMenu(QStringLiteral("作者网站"));
    author->menuAction()->setObjectName(QStringLiteral("menu作者网站"));
    addMenuItem(author, QStringLiteral("澄岚软件"), vendor(Page::Home1, true));
    addMenuItem(author, QStringLiteral("朔禾软件"), vendor(Page::Home2, true));
    addMenuItem(menu帮助, QStringLiteral("软件定制"), vendor(Page::CustomSoftware, true));
}

void fWebSearch::connectBrowsers()
{
    connect(WebBrowser1, &WebBrowser::BeforeNavigate2, this,
            [this](const QString& address) { StatusBar1->setVisible(!isVendorAddress(address)); });
    connect(WebBrowser1, &WebBrowser::DocumentComplete, this, [this](bool topLevelFrame) {
        countCompletion(browserDoneCount, 3, topLevelFrame);
        readCookieAndTakeUserId();
    });
    connect(WebBrowser1, &WebBrowser::StatusTextChange, this, [this](const QString& text) {
        setStatusPanelText(2, text);
        if (text == QLatin1String("完成"))
            readCookieAndTakeUserId();
    });
    connect(WebBrowser1, &WebBrowser::TitleChange, this, [this](const QString& title) {
        if (title.toLower() != QLatin1String("about:blank"))
            readCookieAndTakeUserId();
    });
    connect(WebBrowser2, &WebBrowser::DocumentComplete, this,
            [this](bool topLevelFrame) { countCompletion(browser2DoneCount, 4, topLevelFrame); });
    // New windows stay inside and window closing is refused by the browsers themselves.
}

void fWebSearch::countCompletion(qint32& counter, int panel, bool topLevelFrame)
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

void fWebSearch::readCookieAndTakeUserId()
{
    WebBrowser1->readCookie([this](const QString& cookie) {
        cookieText = cookie.trimmed();
        提取UID(cookieText);
    });
}

void fWebSearch::提取UID(const QString& cookie)
{
    const QString id = SiteUserId::fromCookieText(cookie);
    if (id.isEmpty())
        return;
    siteUserId = id;
    setStatusPanelText(6, kIdentityPrefix + id);
}

QString fWebSearch::statusPanelText(int panel) const
{
    if (panel < 1 || panel > m_panels.size())
        return {};
    return m_panels[panel - 1]->text();
}

void fWebSearch::setStatusPanelText(int panel, const QString& text)
{
    if (panel >= 1 && panel <= m_panels.size())
        m_panels[panel - 1]->setText(text);
}

void fWebSearch::showIdentityPanels()
{
    setStatusPanelText(5, appState().ieEmulationName);
    setStatusPanelText(6, siteUserId.isEmpty() ? kNotLoggedIn : kIdentityPrefix + siteUserId);
}

void fWebSearch::load()
{
    using namespace SettingsCatalogue;
    AppState& state = appState();
    setWindowTitle(kDesignCaption + QStringLiteral("-") + AppConfig::programTitle());
    setWindowIcon(QIcon(QStringLiteral(":/cover.png")));
    menu加入->menuAction()->setVisible(false);
    state.promptSaveFolderOnHarvest = qint16(readWholeNumber(PromptSaveFolderOnHarvest));

    Combo1->clear();
    for (int seconds = 0; seconds <= 120; ++seconds)
        Combo1->addItem(QString::number(seconds));
    Combo1->setCurrentIndex(20);
    bool ok = false;
    const int stored = readText(SearchRateLimit).trimmed().toInt(&ok);
    if (ok && stored >= 0 && stored < Combo1->count())
        Combo1->setCurrentIndex(stored);

    Check1->setChecked(readWholeNumber(SearchRemoveTitleSpaces) != 0);
    Check2->setChecked(readWholeNumber(SearchOnlyFreeFiles) != 0);

    for (WebBrowser* browser : {WebBrowser1, WebBrowser2}) {
        browser->setSilent(true);
        browser->Navigate(QStringLiteral("about:blank"));
    }
    MessageLoop::turn(0);
    show();
    layoutPanes();
    open学科网首页();
    analysisStop = -1;
    m_session->addAllStop = true;
    showIdentityPanels();
}

void fWebSearch::closeEvent(QCloseEvent* event)
{
    using namespace SettingsCatalogue;
    if (isRunning()) {
        event->ignore();
        Prompt::error(QStringLiteral("请先停止工作才能关闭窗口！"));
        return;
    }
    writeNumber(SearchRateLimit, Combo1->currentIndex());
    writeNumber(SearchRemoveTitleSpaces, Check1->isChecked() ? 1 : 0);
    writeNumber(SearchOnlyFreeFiles, Check2->isChecked() ? 1 : 0);
    event->accept();
    WindowRegistry::markUnloaded(this);
    WindowRegistry::workWindowClosed(WindowKey::Search);
}

void fWebSearch::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        showIdentityPanels();
}

void fWebSearch::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    layoutPanes();
}

void fWebSearch::setSplitterTop(int top)
{
    m_barTop = top;
    layoutPanes();
}

void fWebSearch::layoutPanes()
{
    QWidget* client = centralWidget();
    if (!client)
        return;
    const int width = client->width();
    const int statusTop = client->height();
    const int height = statusTop + (StatusBar1->isVisible() ? StatusBar1->height() : 0);
    const int browserTop = 0;
    if (m_barTop > height - kBarLowestGap || m_barTop < browserTop)
        m_barTop = height * 4 / 5;

    PicBar->setGeometry(kBarLeft, m_barTop, width - kBarWidthLess, kBarHeight);
    PicPanWeb->setGeometry(0, browserTop, width, m_barTop - browserTop);
    WebBrowser1->setGeometry(kBrowserInset, 0, qMax(0, PicPanWeb->width() - 2 * kBrowserInset),
                             qMax(0, PicPanWeb->height() - kBrowserInset));
    const int listTop = m_barTop + kBarHeight;
    PicPanList->setGeometry(0, listTop, width, qMax(0, statusTop - kCommandStrip - listTop));
    ListView1->setGeometry(0, 0, qMax(0, PicPanList->width() - kListInset),
                           qMax(0, PicPanList->height() - kListInset));
    if (auto* strip = client->findChild<QWidget*>(QStringLiteral("commandStrip")))
        strip->setGeometry(0, statusTop - kCommandStrip, width, kCommandStrip);
    if (!m_draggingProgress)
        PicPanPrograss->move((PicPanList->width() - PicPanPrograss->width()) / 2,
                             (PicPanList->height() - PicPanPrograss->height()) / 2);
}

bool fWebSearch::eventFilter(QObject* watched, QEvent* event)
{
    const bool bar = watched == PicBar;
    const bool progress = watched == PicPanPrograss;
    if (!bar && !progress)
        return QMainWindow::eventFilter(watched, event);
    auto* widget = static_cast<QWidget*>(watched);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton)
            break;
        m_dragOffset = mouse->position().toPoint();
        (bar ? m_draggingBar : m_draggingProgress) = true;
        return true;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const bool dragging = bar ? m_draggingBar : m_draggingProgress;
        if (!dragging || !(mouse->buttons() & Qt::LeftButton))
            break;
        const QPoint inParent = widget->mapToParent(mouse->position().toPoint()) - m_dragOffset;
        if (bar)
            PicBar->move(PicBar->x(), inParent.y());
        else
            PicPanPrograss->move(inParent);
        return true;
    }
    case QEvent::MouseButtonRelease:
        if (bar && m_draggingBar) {
            m_draggingBar = false;
            setSplitterTop(PicBar->y());
            return true;
        }
        break;
    default:
        break;
    }
    return QMainWindow::eventFilter(watched, event);
}

bool fWebSearch::isRunning() const
{
    return !m_session->addAllStop || analysisStop == 0;
}

void fWebSearch::takeUserIdNow()
{
    if (!siteUserId.isEmpty())
        return;
    const std::optional<PageSnapshot> page = WebBrowser1->snapshot();
    if (!page)
        return;
    cookieText = page->cookie.trimmed();
    提取UID(cookieText);
}

QString fWebSearch::harvestFolder()
{
    AppState& state = appState();
    if (state.promptSaveFolderOnHarvest != 1)
        return {};
    // Cancelling the chooser does not stop the harvest.
    fSeleFileSavePath::showModal(this);
    return state.saveFolder;
}

void fWebSearch::fitListColumns()
{
    UiHelpers::AutoSizeListViewColumns(ListView1, UiHelpers::kColumnFitContentAndHeader);
}

void fWebSearch::AddPageEntries(const QString& folder)
{
    m_session->removeSpaces = Check1->isChecked();
    m_session->onlyFree = Check2->isChecked();
    m_session->siteUserId = siteUserId;
    m_session->harvestShownPage(*m_source, folder);
}

void fWebSearch::Command9Click()
{
    takeUserIdNow();
    AddPageEntries(harvestFolder());
    fitListColumns();
}

void fWebSearch::Command4Click()
{
    takeUserIdNow();
    HarvestSession& run = *m_session;
    if (Command4->text() != kAddAllCaption) {
        // The running loop notices the flag, ends and enables the button again.
        run.addAllStop = true;
        Command4->setEnabled(false);
        fitListColumns();
        return;
    }
    Command4->setText(kStopAddAllCaption);
    Command4->setStyleSheet(QStringLiteral("background-color: rgb(255, 0, 0);"));
    run.addAllStop = false;
    const QString folder = harvestFolder();
    run.pageBlocked = false;
    PicPanWeb->setEnabled(false);
    run.removeSpaces = Check1->isChecked();
    run.onlyFree = Check2->isChecked();
    run.siteUserId = siteUserId;
    run.delayText = [this] { return Combo1->currentText(); };
    run.加入全部到列表(*m_source, folder);

    Command4->setStyleSheet(QString());
    Command4->setText(kAddAllCaption);
    Command4->setEnabled(true);
    run.addAllStop = true;
    PicPanWeb->setEnabled(true);
    fitListColumns();
}

void fWebSearch::command2Click()
{
    Command2->setEnabled(false);
    if (m_list->isEmpty())
        Prompt::info(QStringLiteral("列表没有数据哦！"));
    else
        menu加入->exec(QCursor::pos());
    Command2->setEnabled(true);
}

void fWebSearch::check5Click()
{
    WebBrowser1->setSilent(Check5->isChecked());
}

void fWebSearch::open学科网首页()
{
    WebBrowser1->Navigate(AppConfig::siteHomeAddress());
}

void fWebSearch::open指定网址()
{
    const std::optional<QString> answer = Prompter::instance().inputBox(
        QStringLiteral("请输入需要打开的网址："), QStringLiteral("请输入..."), QString());
    if (answer && !answer->trimmed().isEmpty())
        WebBrowser1->Navigate(answer->trimmed());
}

void fWebSearch::open网页文件()
{
    const QString path =
        Prompter::instance().openFileName(QString(), QString(), QStringLiteral("*.htm (*.htm)"));
    if (!path.isEmpty())
        WebBrowser1->Navigate(path);
}
