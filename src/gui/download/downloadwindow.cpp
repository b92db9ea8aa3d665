#include "gui/download/downloadwindow.h"

#include "core/base/appconfig.h"
#include "core/base/desktop.h"
#include "core/download/downloadengine.h"
#include "core/files/fileutils.h"
#include "gui/download/downloadcontrolspanel.h"
#include "gui/platform/listviewhelpers.h"
#include "gui/platform/stateicons.h"
#include "gui/platform/windowplacement.h"
#include "gui/platform/windowregistry.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QStatusBar>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>

DownloadWindow::DownloadWindow(DownloadEngine& engine, QWidget* parent)
    : QMainWindow(parent), m_engine(engine)
{
    setObjectName(QString::fromLatin1(kWindowName));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("文件下载-") + AppConfig::programTitle());

    DownloadList* rows = &engine.list();
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    m_controls = new DownloadControlsPanel(engine, menuBar(), central);
    layout->addWidget(m_controls);

    m_list = new QTreeView(central);
    m_list->setObjectName(QStringLiteral("list"));
    m_list->setModel(rows);
    m_list->setItemDelegate(new StateIconDelegate(m_list));
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setToolTip(QStringLiteral("双击鼠标：下载当前项或者打开文件"));
    m_list->header()->setStretchLastSection(true);
    layout->addWidget(m_list, 1);

    m_rowCountLabel = new QLabel(QStringLiteral("0条"), central);
    m_rowCountLabel->setObjectName(QStringLiteral("rowCountLabel"));
    layout->addWidget(m_rowCountLabel);
    setCentralWidget(central);

    m_statusBar = new QStatusBar(this);
    m_statusBar->setObjectName(QStringLiteral("statusBar"));
    static const char* const panelNames[kPanelCount] = {"vendorPanel", "pathPanel", "statePanel",
                                                        "summaryPanel"};
    for (int i = 0; i < kPanelCount; ++i) {
        m_panels[i] = new QLabel(m_statusBar);
        m_panels[i]->setObjectName(QString::fromLatin1(panelNames[i]));
        m_panels[i]->installEventFilter(this);
        m_statusBar->addPermanentWidget(m_panels[i], i == 1 ? 1 : 0);
    }
    m_panels[0]->setText(QStringLiteral("澄岚软件与网络技术同步！"));
    m_panels[0]->setCursor(Qt::PointingHandCursor);
    setStatusBar(m_statusBar);

    connect(m_list, &QAbstractItemView::clicked, this, &DownloadWindow::showClickedRowPath);
    connect(rows, &QAbstractItemModel::rowsInserted, this, &DownloadWindow::refreshRowCount);
    connect(rows, &QAbstractItemModel::rowsRemoved, this, &DownloadWindow::refreshRowCount);
    connect(rows, &QAbstractItemModel::modelReset, this, &DownloadWindow::refreshRowCount);
    connect(&engine, &DownloadEngine::panelText, this, &DownloadWindow::setPanelText);
    connect(m_controls, &DownloadControlsPanel::panelText, this, &DownloadWindow::setPanelText);
    connect(&engine, &DownloadEngine::scrollToRow, this, &DownloadWindow::scrollToRow);
    connect(&engine.scheduler(), &DownloadScheduler::summaryChanged, this,
            &DownloadWindow::refreshStatusSummary);
    // The list is hidden while a re-queue walk runs, as the list commands do.
    connect(&engine.scheduler(), &DownloadScheduler::requeueWalk, m_list,
            [this](bool running) { m_list->setVisible(!running); });

    UiHelpers::setListViewStripes(m_list);
    // Harvesting may have handed rows to the engine before the window first opened.
    refreshRowCount();
    refreshStatusSummary();
    resize(1000, 667);
    m_controls->load();
    UiHelpers::restoreWindowPlacement(this);
}

QString DownloadWindow::panelText(int panel) const
{
    return panel >= 1 && panel <= kPanelCount ? m_panels[panel - 1]->text() : QString();
}

void DownloadWindow::setPanelText(int panel, const QString& text)
{
    if (panel >= 1 && panel <= kPanelCount)
        m_panels[panel - 1]->setText(text);
}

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

int DownloadWindow::loadedDownloaderCount() const
{
    const ParallelTransfer* parallel = m_engine.parallel();
    return parallel ? parallel->loadedElementCount() : 1;
}

void DownloadWindow::showFromHandOff(bool restore)
{
    m_list->viewport()->update();
    if (isHidden())
        show();
    if (restore && isMinimized())
        showNormal();
}

void DownloadWindow::refreshStatusSummary()
{
    setPanelText(4, m_engine.list().summaryText());
}

void DownloadWindow::refreshRowCount()
{
    m_rowCountLabel->setText(QString::number(m_engine.list().count()) + QStringLiteral("条"));
}

void DownloadWindow::scrollToRow(int position)
{
    m_list->scrollTo(m_engine.list().index(position - 1, 0));
}

void DownloadWindow::showClickedRowPath(const QModelIndex& index)
{
    const QString path = m_engine.list().fullPath(index.row() + 1);
    setPanelText(2, FileUtils::fileExists(path) ? path : QString());
}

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
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        refreshRowCount();
    QMainWindow::changeEvent(event);
}

void DownloadWindow::closeEvent(QCloseEvent* event)
{
    if (!m_controls->unload()) {
        event->ignore();
        return;
    }
    UiHelpers::saveWindowPlacement(this);
    event->accept();
    WindowRegistry::markUnloaded(this);
    WindowRegistry::workWindowClosed(WindowKey::Download);
}
