/*
 * Puts the download window together and carries signals between its parts. The controls are on
 * top, the list and the login panel share a stack below them, and engine, controls and login panel
 * all write the status bar through setPanelText(). Model rows and columns count from 0, while the
 * commands, the menus and the engine's list take positions from 1, so the code here converts
 * between the two. The constructor builds, connects and then loads; closeEvent() asks the controls
 * first and only then lets go of the rest.
 */
#include "gui/download/downloadwindow.h"

#include "core/base/appconfig.h"
#include "core/base/desktop.h"
#include "core/download/candidateaddresses.h"
#include "core/download/downloadengine.h"
#include "core/files/fileutils.h"
#include "gui/download/downloadcontrolspanel.h"
#include "gui/download/downloadlistview.h"
#include "gui/download/downloadmenus.h"
#include "gui/download/loginpanel.h"
#include "gui/platform/listviewhelpers.h"
#include "gui/platform/windowplacement.h"
#include "gui/platform/windowregistry.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

DownloadWindow::DownloadWindow(DownloadEngine& engine, QWidget* parent)
    : QMainWindow(parent), m_engine(engine), m_commands(engine)
{
    setObjectName(QString::fromLatin1(kWindowName));
    // An accepted close deletes the window with its child widgets, so a pointer to it must not be
    // used afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("文件下载-") + AppConfig::programTitle());

    DownloadList* rows = &engine.list();
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    m_controls = new DownloadControlsPanel(engine, central);
    layout->addWidget(m_controls);

    // The list and the login panel take turns in the same place; the list sits in a page
    // of its own so that hiding it during a walk never uncovers anything else.
    m_stack = new QStackedWidget(central);
    m_stack->setObjectName(QStringLiteral("listAndLoginStack"));
    auto* listPage = new QWidget(m_stack);
    auto* listLayout = new QVBoxLayout(listPage);
    listLayout->setContentsMargins(0, 0, 0, 0);
    m_list = new DownloadListView(*rows, listPage);
    m_list->setToolTip(QStringLiteral("双击鼠标：下载当前项或者打开文件"));
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    listLayout->addWidget(m_list);
    m_stack->addWidget(listPage);
    m_loginPanel = new LoginPanel(engine, m_stack);
    m_stack->addWidget(m_loginPanel);
    layout->addWidget(m_stack, 1);

    auto* bottom = new QHBoxLayout;
    m_rowCountLabel = new QLabel(QStringLiteral("0条"), central);
    m_rowCountLabel->setObjectName(QStringLiteral("rowCountLabel"));
    m_webLoginButton = new QPushButton(QStringLiteral("网页登录"), central);
    m_webLoginButton->setObjectName(QStringLiteral("webLoginButton"));
    bottom->addWidget(m_rowCountLabel);
    bottom->addStretch(1);
    bottom->addWidget(m_webLoginButton);
    layout->addLayout(bottom);
    setCentralWidget(central);

    // Both callbacks read the list view on each call, so the menus see the selection as it is
    // then.
    DownloadMenus::Selection selection{[this] { return selectedPositions(); },
                                       [this] { return selectedPosition(); }};
    m_menus = new DownloadMenus(engine, m_commands, selection, menuBar(), this);

    m_statusBar = new QStatusBar(this);
    m_statusBar->setObjectName(QStringLiteral("statusBar"));
    static const char* const panelNames[kPanelCount] = {"vendorPanel", "pathPanel", "statePanel",
                                                        "summaryPanel"};
    // Array index i is panel i + 1 in panelText(), setPanelText() and clickPanel(): "pathPanel" at
    // index 1 is panel 2.
    for (int i = 0; i < kPanelCount; ++i) {
        m_panels[i] = new QLabel(m_statusBar);
        m_panels[i]->setObjectName(QString::fromLatin1(panelNames[i]));
        // A QLabel has no clicked signal, so the window watches its mouse events in eventFilter().
        m_panels[i]->installEventFilter(this);
        // Only the path panel gets a stretch factor and takes the spare width; the others keep to
        // their text.
        m_statusBar->addPermanentWidget(m_panels[i], i == 1 ? 1 : 0);
    }
    m_panels[0]->setText(QStringLiteral("澄岚软件与网络技术同步！"));
    m_panels[0]->setCursor(Qt::PointingHandCursor);
    setStatusBar(m_statusBar);

    // Needs both the list and the menus, so it comes after they are created.
    bindList();
    connect(rows, &QAbstractItemModel::rowsInserted, this, &DownloadWindow::refreshRowCount);
    connect(rows, &QAbstractItemModel::rowsRemoved, this, &DownloadWindow::refreshRowCount);
    connect(rows, &QAbstractItemModel::modelReset, this, &DownloadWindow::refreshRowCount);
    // Panel 2 names a row's file or transfer: once rows go, it may name nothing.
    connect(rows, &QAbstractItemModel::rowsRemoved, this, [this] { setPanelText(2, QString()); });
    connect(rows, &QAbstractItemModel::modelReset, this, [this] { setPanelText(2, QString()); });
    connect(&engine, &DownloadEngine::panelText, this, &DownloadWindow::setPanelText);
    connect(m_controls, &DownloadControlsPanel::panelText, this, &DownloadWindow::setPanelText);
    connect(&engine, &DownloadEngine::scrollToRow, this, &DownloadWindow::scrollToRow);
    connect(&engine.scheduler(), &DownloadScheduler::summaryChanged, this,
            &DownloadWindow::refreshStatusSummary);
    // The list is hidden while a re-queue walk runs, as the list commands do.
    connect(&engine.scheduler(), &DownloadScheduler::requeueWalk, m_list,
            [this](bool running) { m_list->setVisible(!running); });
    connect(m_loginPanel, &LoginPanel::panelText, this, &DownloadWindow::setPanelText);
    connect(m_loginPanel, &LoginPanel::closeRequested, this, &DownloadWindow::showList);
    connect(m_webLoginButton, &QPushButton::clicked, this, &DownloadWindow::showLoginPanel);

    // Harvesting may have handed rows to the engine before the window first opened.
    refreshRowCount();
    refreshStatusSummary();
    // A starting size. It has to precede restoreWindowPlacement(), whose result it would otherwise
    // overwrite.
    resize(1000, 667);
    // Runs after the connections, so panel texts sent during loading are shown.
    m_controls->load();
    UiHelpers::restoreWindowPlacement(this);
    m_loginPanel->load();
}

// The commands get two callbacks and so can hide the list or refresh the count without knowing the
// widgets. The rest joins the list's clicks and the menus' signals to this window.
void DownloadWindow::bindList()
{
    m_commands.setListVisible = [this](bool visible) { m_list->setVisible(visible); };
    // The number passed in is ignored, since refreshRowCount() reads the count from the list.
    m_commands.showRowCount = [this](int) { refreshRowCount(); };
    connect(m_list, &QAbstractItemView::clicked, this, &DownloadWindow::showClickedRowPath);
    // Row 0 of the model is position 1 for the commands, and the header's columns are shifted in
    // the same way below.
    connect(m_list, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex& index) { m_commands.activateRow(index.row() + 1); });
    connect(m_list->header(), &QHeaderView::sectionClicked, this,
            [this](int section) { m_commands.sortByColumn(section + 1); });
    // A scroll area reports this point in its viewport's coordinates. Mapping it through the list
    // itself would misplace the menu by the header's height.
    connect(m_list, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { m_menus->popup(m_list->viewport()->mapToGlobal(at)); });
    connect(m_menus, &DownloadMenus::selectAllRequested, this, [this](bool select) {
        if (select)
            m_list->selectAll();
        else
            m_list->clearSelection();
    });
    connect(m_menus, &DownloadMenus::autoSizeColumnsRequested, this,
            &DownloadWindow::autoSizeColumns);
    connect(m_menus, &DownloadMenus::closeRequested, this, &QWidget::close);
}

void DownloadWindow::autoSizeColumns()
{
    m_list->fitColumns();
    UiHelpers::setListViewStripes(m_list);
}

// The selection model promises no row order, so the positions are sorted: rows selected as 4, 0, 2
// come out as 1, 3, 5.
QList<int> DownloadWindow::selectedPositions() const
{
    QList<int> positions;
    for (const QModelIndex& index : m_list->selectionModel()->selectedRows())
        positions << index.row() + 1;
    std::sort(positions.begin(), positions.end());
    return positions;
}

// The current row counts only if it is selected too, as a Ctrl+click can leave it current but
// unselected. Otherwise the topmost selected row is taken: with rows 2 and 4 selected the result
// is 3. Without a selection it is 0.
int DownloadWindow::selectedPosition() const
{
    const QModelIndex current = m_list->currentIndex();
    if (current.isValid() && m_list->selectionModel()->isRowSelected(current.row()))
        return current.row() + 1;
    const QList<int> positions = selectedPositions();
    return positions.isEmpty() ? 0 : positions.first();
}

void DownloadWindow::showLoginPanel()
{
    m_stack->setCurrentWidget(m_loginPanel);
    const int position = selectedPosition();
    // Passes the first candidate address of the selected row, or an empty string when no row is
    // selected, since position 0 names no row to look up.
    m_loginPanel->shownFor(position ? CandidateAddresses::firstCandidate(
                                          m_engine.list().addresses(m_engine.list().idAt(position)))
                                    : QString());
}

void DownloadWindow::showList()
{
    // The list page was added to the stack first, so its index is 0.
    m_stack->setCurrentIndex(0);
}

// Panels count from 1, and a number outside the range gives an empty string.
QString DownloadWindow::panelText(int panel) const
{
    return panel >= 1 && panel <= kPanelCount ? m_panels[panel - 1]->text() : QString();
}

// A number outside the range is ignored, so the array is not read past its ends.
void DownloadWindow::setPanelText(int panel, const QString& text)
{
    if (panel >= 1 && panel <= kPanelCount)
        m_panels[panel - 1]->setText(text);
}

// Panels 3 and 4 do not react to a click. Panel 2 opens the text it shows, and nothing when it is
// empty.
void DownloadWindow::clickPanel(int panel)
{
    if (panel == 1) {
        Shell::openUrl(AppConfig::vendorSiteAddress());
    } else if (panel == 2) {
        const QString text = panelText(2);
        if (!text.isEmpty())
            Shell::openUrl(text);
    }
}

// Without a parallel transfer object the count is 1, not 0.
int DownloadWindow::loadedDownloaderCount() const
{
    const ParallelTransfer* parallel = m_engine.parallel();
    return parallel ? parallel->loadedElementCount() : 1;
}

// A hidden window is shown in any case; restore only decides whether a minimized one comes back to
// normal size.
void DownloadWindow::showFromHandOff(bool restore)
{
    m_list->viewport()->update();
    // The handed-over names show in full.
    autoSizeColumns();
    if (isHidden())
        show();
    if (restore && isMinimized())
        showNormal();
}

void DownloadWindow::refreshStatusSummary()
{
    setPanelText(4, m_engine.statusSummary());
}

void DownloadWindow::refreshRowCount()
{
    m_rowCountLabel->setText(QString::number(m_engine.list().count()) + QStringLiteral("条"));
}

// Takes a row id, not a position, because positions shift when rows are sorted or removed. A
// position of 0 or less scrolls nowhere; position 1 is model row 0.
void DownloadWindow::scrollToRow(int rowId)
{
    const int position = m_engine.list().positionOf(rowId);
    if (position > 0)
        m_list->scrollTo(m_engine.list().index(position - 1, 0));
}

// Shows the path only if the file exists, so clicking a row without a file clears the panel.
void DownloadWindow::showClickedRowPath(const QModelIndex& index)
{
    const QString path = m_engine.list().fullPath(m_engine.list().idAt(index.row() + 1));
    setPanelText(2, FileUtils::fileExists(path) ? path : QString());
}

// Only looks at the event and returns the base class's answer, so the labels still get their mouse
// events.
bool DownloadWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        for (int i = 0; i < kPanelCount; ++i) {
            if (watched == m_panels[i])
                clickPanel(i + 1);
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void DownloadWindow::changeEvent(QEvent* event)
{
    // Activation changes arrive both on gaining and on losing focus; the count is refreshed only
    // on gaining it.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        refreshRowCount();
    QMainWindow::changeEvent(event);
}

void DownloadWindow::closeEvent(QCloseEvent* event)
{
    // Asked before anything else is undone: if the user keeps the window, the login panel and the
    // registry are still untouched.
    if (!m_controls->unload()) {
        event->ignore();
        return;
    }
    m_loginPanel->unload();
    UiHelpers::saveWindowPlacement(this);
    event->accept();
    // The window still exists here, as the deletion on close follows after this handler, so
    // passing this on is valid.
    WindowRegistry::markUnloaded(this);
    WindowRegistry::workWindowClosed(WindowKey::Download);
}
