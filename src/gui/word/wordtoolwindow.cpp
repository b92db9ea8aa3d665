/*
 * Builds a window that gathers document files from a folder into a list and removes headers and
 * footers from listed rows or from one file picked by hand. Search results go into the file list,
 * which the view shows through the icon model; the removal works on that same list and reports
 * back through signals. The long operations let events through while their caller is still on the
 * stack, so isBusy() and setBusy() keep a second one from starting and the rows from changing. A
 * close asked for meanwhile is remembered and carried out when the operation returns.
 */
#include "gui/word/wordtoolwindow.h"

#include "core/base/appconfig.h"
#include "core/base/clock.h"
#include "core/base/desktop.h"
#include "core/base/messageloop.h"
#include "core/base/prompter.h"
#include "core/base/userpaths.h"
#include "core/files/fileutils.h"
#include "core/word/componentregistration.h"
#include "core/word/headerremoval.h"
#include "core/word/wordfilelist.h"
#include "core/word/wordfilesearch.h"
#include "gui/platform/listviewhelpers.h"
#include "gui/platform/qtprompter.h"
#include "gui/platform/windowregistry.h"
#include "gui/word/wordfileiconmodel.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

#include <cmath>

namespace {
// How long the red requirement note stays after the window is built: 60000 ms is one minute.
constexpr int kRequirementNoteMs = 60000;

// The menu owns the new action. The object name identifies it independently of the caption, and
// the returned pointer lets the caller connect it or keep it.
QAction* addItem(QMenu* menu, const QString& text, const QString& name)
{
    QAction* action = menu->addAction(text);
    action->setObjectName(name);
    return action;
}
} // namespace

WordToolWindow::WordToolWindow(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QString::fromLatin1(kWindowName));
    // Closing deletes the window, so it must be created with new, and a plain pointer to it must
    // not be used once the close has been processed.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("批量删除DOC、DOCX文件的页眉页脚-") + AppConfig::programTitle());

    // These objects come before the controls: buildControls() hands the icon model to the view and
    // connects to the search and the removal. The removal holds a reference to the list, so the
    // list must exist first.
    m_files = new WordFileList(this);
    m_iconModel = new WordFileIconModel(this);
    m_iconModel->setSourceModel(m_files);
    m_search = new WordFileSearch(this);
    m_removal = new HeaderRemoval(*m_files, this);

    // Controls before menus, because buildMenus() connects to the list view made here.
    buildControls();
    buildMenus();
    // The caption is long: the smallest window still shows it in full.
    setMinimumWidth(qMax(minimumSizeHint().width(), QtPrompter::titleBarWidth(*this)));
    // The minimum width wins over this size: with a minimum of 820 the window opens 820 wide, with
    // 600 it opens 760 wide.
    resize(760, 520);

    // The registration tool of the other platform is normally absent: then nothing happens.
    ComponentRegistration::registerComponent(UserPaths::dataFolder());
    m_requirementTimer->start();
}

WordToolWindow::~WordToolWindow() = default;

void WordToolWindow::buildControls()
{
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);

    auto* folderRow = new QHBoxLayout;
    auto* folderLabel = new QLabel(QStringLiteral("文件夹："), central);
    folderLabel->setObjectName(QStringLiteral("folderLabel"));
    m_folderEdit = new QLineEdit(central);
    m_folderEdit->setObjectName(QStringLiteral("folderEdit"));
    folderLabel->setBuddy(m_folderEdit);
    m_subfoldersCheck = new QCheckBox(QStringLiteral("包含子文件夹"), central);
    m_subfoldersCheck->setObjectName(QStringLiteral("subfoldersCheck"));
    m_searchButton = new QPushButton(QStringLiteral("搜索文件"), central);
    m_searchButton->setObjectName(QStringLiteral("searchButton"));
    folderRow->addWidget(folderLabel);
    folderRow->addWidget(m_folderEdit, 1);
    folderRow->addWidget(m_subfoldersCheck);
    folderRow->addWidget(m_searchButton);
    layout->addLayout(folderRow);

    auto* commandRow = new QHBoxLayout;
    m_singleFileButton = new QPushButton(QStringLiteral("删除单个DOC/DOCX页眉页脚"), central);
    m_singleFileButton->setObjectName(QStringLiteral("singleFileButton"));
    m_stopRemovalButton = new QPushButton(QStringLiteral("停止删除页眉页脚"), central);
    m_stopRemovalButton->setObjectName(QStringLiteral("stopRemovalButton"));
    m_countLabel = new QLabel(QStringLiteral("记录数："), central);
    m_countLabel->setObjectName(QStringLiteral("countLabel"));
    commandRow->addWidget(m_singleFileButton);
    commandRow->addWidget(m_stopRemovalButton);
    commandRow->addStretch(1);
    commandRow->addWidget(m_countLabel);
    layout->addLayout(commandRow);

    m_requirementLabel = new QLabel(QStringLiteral("（请确保电脑安装了Framework4.0及MS WORD "
                                                   "2007或者以上版本，否则可能运行不正常！）"),
                                    central);
    m_requirementLabel->setObjectName(QStringLiteral("requirementLabel"));
    m_requirementLabel->setStyleSheet(QStringLiteral("color: red;"));
    m_requirementLabel->setWordWrap(true);
    layout->addWidget(m_requirementLabel);

    // The progress panel lies over the middle of the list: both share one grid cell.
    auto* listArea = new QGridLayout;
    m_list = new QTreeView(central);
    m_list->setObjectName(QStringLiteral("fileList"));
    // The view sees the proxy, not the file list. An identity proxy keeps row numbers unchanged,
    // so a row of the view can be used directly as a row of m_files and the other way round.
    m_list->setModel(m_iconModel);
    m_list->setRootIsDecorated(false);
    // Lets the view measure one row and use that height for the rest, which keeps long lists
    // quick. Rows of differing heights would be drawn wrongly.
    m_list->setUniformRowHeights(true);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Whole rows must be selected, because selectedRows() and isRowSelected() of the selection
    // model count a row only when all its columns are selected.
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Without this policy the view would not emit customContextMenuRequested, which buildMenus()
    // answers with the list menu.
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    m_list->header()->setStretchLastSection(true);
    listArea->addWidget(m_list, 0, 0);

    m_progressPanel = new QFrame(central);
    m_progressPanel->setObjectName(QStringLiteral("progressPanel"));
    m_progressPanel->setFrameShape(QFrame::Box);
    // The panel overlaps the list, so it needs a filled background or the rows would show through.
    m_progressPanel->setAutoFillBackground(true);
    m_progressPanel->setMinimumWidth(320);
    auto* panelLayout = new QVBoxLayout(m_progressPanel);
    m_progressLabel = new QLabel(QStringLiteral("正在。。。"), m_progressPanel);
    m_progressLabel->setObjectName(QStringLiteral("progressLabel"));
    m_progressBar = new QProgressBar(m_progressPanel);
    m_progressBar->setObjectName(QStringLiteral("progressBar"));
    m_progressBar->setRange(0, 100);
    m_progressBar->setValue(1);
    m_progressBar->setTextVisible(false);
    panelLayout->addWidget(m_progressLabel);
    panelLayout->addWidget(m_progressBar);
    m_progressPanel->setVisible(false);
    listArea->addWidget(m_progressPanel, 0, 0, Qt::AlignCenter);
    layout->addLayout(listArea, 1);

    // The "#" target serves just to make the text clickable. The label does not open links by
    // itself but emits linkActivated, and the handler below builds the real address at that
    // moment.
    m_productLink = new QLabel(QStringLiteral("<a href=\"#\">Word文档快速搜索工具</a>"), central);
    m_productLink->setObjectName(QStringLiteral("productLink"));
    m_productLink->setToolTip(QStringLiteral("点击看详细介绍"));
    // Without a vendor site the link would lead nowhere.
    m_productLink->setVisible(!AppConfig::vendorPage(AppConfig::VendorPage::Product).isEmpty());
    layout->addWidget(m_productLink);
    setCentralWidget(central);

    auto* bar = new QStatusBar(this);
    bar->setObjectName(QStringLiteral("statusBar"));
    auto* firstPanel = new QLabel(bar);
    firstPanel->setObjectName(QStringLiteral("statusPanel1"));
    firstPanel->setMinimumWidth(60);
    m_statusText = new QLabel(bar);
    m_statusText->setObjectName(QStringLiteral("statusPanel2"));
    m_statusText->setMinimumWidth(1); // long paths must not widen the window
    bar->addWidget(firstPanel);
    bar->addWidget(m_statusText, 1);
    setStatusBar(bar);

    m_requirementTimer = new QTimer(this);
    m_requirementTimer->setObjectName(QStringLiteral("requirementTimer"));
    m_requirementTimer->setInterval(kRequirementNoteMs);
    m_requirementTimer->setSingleShot(true);
    connect(m_requirementTimer, &QTimer::timeout, m_requirementLabel, &QWidget::hide);

    connect(m_searchButton, &QPushButton::clicked, this, &WordToolWindow::search);
    connect(m_singleFileButton, &QPushButton::clicked, this, &WordToolWindow::removeSingleFile);
    // This button is left out of setBusy() and so stays usable during a removal. The click can
    // arrive because the removal lets events through.
    connect(m_stopRemovalButton, &QPushButton::clicked, m_removal, &HeaderRemoval::stop);
    connect(m_productLink, &QLabel::linkActivated, this, [] {
        Shell::openUrl(AppConfig::vendorPage(AppConfig::VendorPage::Product) +
                           AppConfig::executableName(),
                       true);
    });

    connect(m_search, &WordFileSearch::statusText, m_statusText, &QLabel::setText);
    // The search reports just a maximum, so the lower end is fixed at 0 here, while the removal
    // below sends both ends. Both share the one bar.
    connect(m_search, &WordFileSearch::progressRange, this,
            [this](int maximum) { m_progressBar->setRange(0, maximum); });
    connect(m_search, &WordFileSearch::progressValue, m_progressBar, &QProgressBar::setValue);
    connect(m_search, &WordFileSearch::scanFailed, this,
            [](const QString& description) { Prompt::plain(description); });

    connect(m_removal, &HeaderRemoval::progressRange, m_progressBar, &QProgressBar::setRange);
    connect(m_removal, &HeaderRemoval::progressValue, m_progressBar, &QProgressBar::setValue);
    // Fits the columns early in the run, once the first row has its result; runRemoval() fits them
    // again at the end.
    connect(m_removal, &HeaderRemoval::firstRowDone, this, &WordToolWindow::fitColumns);
    // The row can be looked up directly because the row-changing commands are locked during a run.
    // For "D:/docs/a.docx" the status bar shows "a.docx：" and the reason, until a later failure or
    // the final totals replace it.
    connect(m_removal, &HeaderRemoval::rowFailed, this, [this](int row, const QString& reason) {
        m_statusText->setText(QFileInfo(m_files->path(row)).fileName() + QStringLiteral("：") +
                              reason);
    });
    // With 8 files done and 2 failed the text reads "完成：成功8个，失败2个".
    connect(m_removal, &HeaderRemoval::finished, this, [this](int succeeded, int failed) {
        m_statusText->setText(
            QStringLiteral("完成：成功%1个，失败%2个").arg(succeeded).arg(failed));
    });
    // The action is created later, in buildMenus(), which is early enough because rows start only
    // in a removal. Its check mark is read for each row, so switching it during a run takes effect
    // from the next row.
    connect(m_removal, &HeaderRemoval::rowStarted, this, [this](int row) {
        if (m_showCurrentAction->isChecked())
            m_list->scrollTo(m_iconModel->index(row, 0));
    });
}

void WordToolWindow::buildMenus()
{
    QMenuBar* bar = menuBar();
    QMenu* fileMenu = bar->addMenu(QStringLiteral("文件(&F)"));
    fileMenu->setObjectName(QStringLiteral("fileMenu"));
    connect(addItem(fileMenu, QStringLiteral("指定文件夹"), QStringLiteral("chooseFolderAction")),
            &QAction::triggered, this, &WordToolWindow::chooseFolder);
    fileMenu->addSeparator();
    connect(addItem(fileMenu, QStringLiteral("退出本窗口"), QStringLiteral("closeAction")),
            &QAction::triggered, this, &QWidget::close);

    QMenu* listMenu = bar->addMenu(QStringLiteral("列表操作(&L)"));
    listMenu->setObjectName(QStringLiteral("listMenu"));
    QMenu* removeMenu = listMenu->addMenu(QStringLiteral("移除"));
    QAction* removeSelected =
        addItem(removeMenu, QStringLiteral("选中项"), QStringLiteral("removeSelectedAction"));
    QAction* removeAll =
        addItem(removeMenu, QStringLiteral("全部"), QStringLiteral("removeAllAction"));
    QMenu* stripMenu = listMenu->addMenu(QStringLiteral("删除页眉页脚"));
    QAction* stripSelected =
        addItem(stripMenu, QStringLiteral("选中项"), QStringLiteral("stripSelectedAction"));
    QAction* stripAll =
        addItem(stripMenu, QStringLiteral("全部"), QStringLiteral("stripAllAction"));
    // The flag means "selected rows only"; the entries for the whole list pass false.
    connect(removeSelected, &QAction::triggered, this, [this] { removeRows(true); });
    connect(removeAll, &QAction::triggered, this, [this] { removeRows(false); });
    connect(stripSelected, &QAction::triggered, this, [this] { runRemoval(true); });
    connect(stripAll, &QAction::triggered, this, [this] { runRemoval(false); });
    // The actions that change or process rows. setBusy() switches them together, so a new action
    // of this kind belongs in this list.
    m_listActions = {removeSelected, removeAll, stripSelected, stripAll};
    connect(m_list, &QWidget::customContextMenuRequested, this,
            [this, listMenu](const QPoint& pos) {
                // The position of the signal is relative to the viewport, not to the view with its
                // header, so it must be mapped from the viewport. The menu is the one from the
                // menu bar, so its entries are locked here too while an operation runs.
                listMenu->popup(m_list->viewport()->mapToGlobal(pos));
            });

    QMenu* toolsMenu = bar->addMenu(QStringLiteral("工具(&T)"));
    toolsMenu->setObjectName(QStringLiteral("toolsMenu"));
    connect(addItem(toolsMenu, QStringLiteral("设置"), QStringLiteral("optionsAction")),
            &QAction::triggered, this, [] { WindowRegistry::open(WindowKey::Options, true); });
    m_showCurrentAction = addItem(toolsMenu, QStringLiteral("显示列表当前操作项"),
                                  QStringLiteral("showCurrentAction"));
    m_showCurrentAction->setCheckable(true);

    using Page = AppConfig::VendorPage;
    QMenu* helpMenu = bar->addMenu(QStringLiteral("帮助(&H)"));
    helpMenu->setObjectName(QStringLiteral("helpMenu"));
    connect(addItem(helpMenu, QStringLiteral("关于"), QStringLiteral("aboutAction")),
            &QAction::triggered, this, [] { WindowRegistry::open(WindowKey::About, true); });
    helpMenu->addSeparator();
    connect(
        addItem(helpMenu, QStringLiteral("软件权限设置方法"), QStringLiteral("permissionsAction")),
        &QAction::triggered, this, [] { WindowRegistry::open(WindowKey::PermissionHint, true); });
    connect(
        addItem(helpMenu, QStringLiteral("微软组件安装方法"), QStringLiteral("componentsAction")),
        &QAction::triggered, this, [] { WindowRegistry::open(WindowKey::ComponentHint, true); });
    helpMenu->addSeparator();
    // The vendor site is not set by default: its entries show only once it is.
    const auto vendorItem = [this](QMenu* menu, const QString& text, const char* name, Page page) {
        QAction* action = addItem(menu, text, QLatin1String(name));
        // Visibility is settled once, while the menu is built, whereas the address is read again
        // at each click.
        action->setVisible(!AppConfig::vendorPage(page).isEmpty());
        connect(action, &QAction::triggered, this,
                [page] { Shell::openUrl(AppConfig::vendorPage(page), true); });
    };
    vendorItem(helpMenu, QStringLiteral("软件介绍及最新版本"), "programPageAction", Page::Program);
    QMenu* authorMenu = helpMenu->addMenu(QStringLiteral("作者网站"));
    authorMenu->setObjectName(QStringLiteral("authorMenu"));
    vendorItem(authorMenu, QStringLiteral("澄岚软件"), "home1Action", Page::Home1);
    vendorItem(authorMenu, QStringLiteral("朔禾软件"), "home2Action", Page::Home2);
    // A submenu is hidden through its menu action. One address is enough to show it: with Home1
    // set and Home2 empty it appears with a single visible entry.
    authorMenu->menuAction()->setVisible(!AppConfig::vendorPage(Page::Home1).isEmpty() ||
                                         !AppConfig::vendorPage(Page::Home2).isEmpty());
}

// The chooser starts from the path now in the edit, and what it returns replaces that text
// unchecked. search() does the checking, which also covers a path typed by hand.
void WordToolWindow::chooseFolder()
{
    m_folderEdit->setText(
        Shell::browseForFolder(m_folderEdit->text(), QStringLiteral("请选择要搜索的目录:")));
}

// The single-file command needs its own flag because it calls a static function of HeaderRemoval
// rather than running m_removal.
bool WordToolWindow::isBusy() const
{
    return m_search->isRunning() || m_removal->isRunning() || m_singleFileRunning;
}

void WordToolWindow::setBusy(bool busy, bool searching)
{
    // While a loop lets events through, nothing may start a second loop or change the rows;
    // only the search button stays, as "停止搜索", while a search runs.
    for (QAction* action : std::as_const(m_listActions))
        action->setEnabled(!busy);
    m_singleFileButton->setEnabled(!busy);
    // Idle gives true. A search passes (true, true) and keeps the button for stopping. A removal
    // passes busy alone, which disables it; this matters because search() itself does not test for
    // a running removal.
    m_searchButton->setEnabled(!busy || searching);
    if (busy)
        setCursor(Qt::BusyCursor);
    else
        unsetCursor();
}

void WordToolWindow::showProgressPanel(const QString& text)
{
    m_progressLabel->setText(text);
    m_progressPanel->setVisible(true);
    // The list is a sibling in the same grid cell, so the panel has to be brought to the front to
    // be seen.
    m_progressPanel->raise();
}

void WordToolWindow::hideProgressPanel()
{
    m_progressPanel->setVisible(false);
}

void WordToolWindow::fitColumns()
{
    UiHelpers::autoSizeListViewColumns(m_list, UiHelpers::kColumnFitContentAndHeader);
}

// Reads the number of rows from the file list, so it has to be called after each change of the
// rows, as search() and removeRows() do.
void WordToolWindow::updateCount()
{
    m_countLabel->setText(QStringLiteral("文件数：") + QString::number(m_files->rowCount()));
}

void WordToolWindow::search()
{
    // A second click arrives while the first call is still inside run() further down the stack. It
    // just asks for the stop; the first call then continues after run() and restores the button,
    // the panel and the locks.
    if (m_search->isRunning()) {
        m_search->stop();
        return;
    }
    const QString folder = m_folderEdit->text();
    if (folder.isEmpty()) {
        Prompt::error(QStringLiteral("请指定搜索目录！"));
        return;
    }
    if (!FileUtils::folderExists(folder)) {
        Prompt::error(QStringLiteral("文件夹不存在！ 请重新指定文件夹！"));
        return;
    }

    showProgressPanel(QStringLiteral("正在搜索文件夹和文件..."));
    const double start = Clock::instance().secondsSinceMidnight();
    m_searchButton->setText(QStringLiteral("停止搜索"));
    m_searchButton->setStyleSheet(QStringLiteral("background-color: yellow;"));
    setBusy(true, true);
    MessageLoop::turn(0);

    const WordFileSearch::Result result = m_search->run(folder, m_subfoldersCheck->isChecked());
    setBusy(true); // the search has ended; keep the rows locked until the list is filled

    // Hidden, the view does not repaint while rows are added. The rows already listed are not
    // cleared first, and a stopped search takes this same path with whatever its result holds.
    m_list->setVisible(false);
    m_files->addFiles(result.files);
    m_list->setVisible(true);
    fitColumns();
    updateCount();

    const double elapsed = std::abs(Clock::instance().secondsSinceMidnight() - start);
    const QString duration = FileUtils::formatDuration(float(elapsed));
    m_statusText->setText(QStringLiteral("搜索完成。耗时：") + duration);
    m_progressBar->setValue(1);
    m_searchButton->setText(QStringLiteral("搜索文件"));
    m_searchButton->setStyleSheet({});
    hideProgressPanel();
    setBusy(false);
    // When the window is about to close, the closing message is skipped. The close comes after
    // setBusy(false), with the search already over, so closeEvent() can accept it.
    if (m_closePending) {
        finishPendingClose();
        return;
    }
    Prompt::info(QStringLiteral("搜索完成！\n搜索目录：") + QString::number(result.folderCount) +
                 QStringLiteral("个，耗时：") + duration);
}

// Gives plain row numbers rather than model indexes, which would become invalid as rows are
// removed. They follow the order of the selection model and need not be ascending.
QList<int> WordToolWindow::selectedRows() const
{
    QList<int> rows;
    for (const QModelIndex& index : m_list->selectionModel()->selectedRows())
        rows << index.row();
    return rows;
}

// Runs the removal over the selected rows or the whole list and returns when it has ended. The
// busy test guards the method itself, beyond the disabled menu entries.
void WordToolWindow::runRemoval(bool selectedOnly)
{
    if (isBusy())
        return;
    showProgressPanel(QStringLiteral("正在删除页眉页脚..."));
    setBusy(true);
    // The first row's "正在删除" must not show as "…" while the columns are not yet fitted.
    const int statusWidth = m_list->fontMetrics().horizontalAdvance(QStringLiteral("正在删除")) +
                            qMax(m_list->iconSize().width(), 16) + 24;
    // The width is the text plus the icon plus 24 pixels. An unset icon size has width -1, so 16
    // is used: a text of 52 pixels needs 52 + 16 + 24 = 92. A column of 80 is widened to 92, one
    // of 120 stays as it is.
    if (m_list->header()->sectionSize(WordFileList::StatusColumn) < statusWidth)
        m_list->header()->resizeSection(WordFileList::StatusColumn, statusWidth);
    QItemSelectionModel* selection = m_list->selectionModel();
    // The function looks at the selection when it is called, not at a copy taken at the start. It
    // receives a row of the file list, which is the same row in the view's selection model.
    m_removal->run(selectedOnly ? HeaderRemoval::Pick::Selected : HeaderRemoval::Pick::All,
                   [selection](int row) { return selection->isRowSelected(row, {}); });
    hideProgressPanel();
    fitColumns();
    setBusy(false);
    finishPendingClose();
}

void WordToolWindow::removeSingleFile()
{
    if (isBusy())
        return;
    // Disabled before the file dialog opens, so that the command cannot be started again behind
    // it. A cancelled dialog never reaches setBusy(), so the last line of the method enables the
    // button again.
    m_singleFileButton->setEnabled(false);
    const QString path = Prompter::instance().openFileName(
        {}, {}, QStringLiteral("*.doc;*.docx (*.doc *.docx *.DOC *.DOCX)"));
    if (!path.isEmpty()) {
        // Raised before the work starts and lowered as soon as it returns. In between, isBusy()
        // makes closeEvent() postpone a close and turns the other row commands away.
        m_singleFileRunning = true;
        setBusy(true);
        const HeaderRemoval::FileResult result = HeaderRemoval::removeFromFileInBackground(path);
        m_singleFileRunning = false;
        setBusy(false);
        // A component that cannot be created ends the command without a message.
        if (result.answer) {
            // The answer has three states. Unset was passed over above, true reports success, and
            // false shows the reason in both the status bar and a message. With an empty reason
            // the message is just "删除失败" and the status text becomes empty.
            if (*result.answer) {
                Prompt::info(QStringLiteral("删除页眉页脚成功！"));
            } else {
                m_statusText->setText(result.reason);
                Prompt::error(result.reason.isEmpty()
                                  ? QStringLiteral("删除失败")
                                  : QStringLiteral("删除失败：") + result.reason);
            }
        }
        finishPendingClose();
    }
    // This may run after finishPendingClose() has closed the window. The members are still valid,
    // because deletion on close is deferred until control returns to the event loop.
    m_singleFileButton->setEnabled(!isBusy());
}

void WordToolWindow::removeRows(bool selectedOnly)
{
    if (isBusy())
        return;
    // The row numbers are collected in full before the first row goes, so removal cannot disturb
    // the reading of the selection.
    if (selectedOnly)
        m_files->removeRowsAt(selectedRows());
    else
        m_files->clear();
    updateCount();
    fitColumns();
}

// Carries out a close that closeEvent() postponed. Called at the end of the long operations, once
// they no longer count as busy; otherwise the close would be postponed again.
void WordToolWindow::finishPendingClose()
{
    if (m_closePending) {
        // Cleared before close(), which calls closeEvent() directly. If that postpones the close
        // once more, the flag it sets must not be wiped out afterwards.
        m_closePending = false;
        close();
    }
}

void WordToolWindow::closeEvent(QCloseEvent* event)
{
    // A loop that lets events through is still on the stack: let it end first, then close.
    if (isBusy()) {
        // Both stop requests are sent whichever operation is running. The single-file command gets
        // no stop request, so the window closes after that file is finished.
        m_closePending = true;
        m_search->stop();
        m_removal->stop();
        event->ignore();
        return;
    }
    event->accept();
    // Reached only when nothing is running, so no search or removal can still be using the rows.
    m_files->clear();
    WindowRegistry::markUnloaded(this);
    WindowRegistry::workWindowClosed(WindowKey::WordTool);
}
