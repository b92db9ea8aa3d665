#include "gui/download/downloadwindow.h"

#include "gui/download/downloadcontrolspanel.h"
#include "core/download/downloadengine.h"
#include "core/base/appconfig.h"
#include "core/base/clock.h"
#include "gui/platform/windowregistry.h"
#include "core/files/fileutils.h"
#include "gui/platform/listviewhelpers.h"
#include "gui/platform/stateicons.h"
#include "core/base/desktop.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QStatusBar>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>

fFileDownload::fFileDownload(DownloadEngine& engine, QWidget* parent)
    : QMainWindow(parent), m_engine(engine)
{
    setObjectName(QString::fromLatin1(kWindowName));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("文件下载-") + AppConfig::programTitle());
    setWindowIcon(QIcon(QStringLiteral(":/cover.png")));

    m_list = &engine.list();
    Downloader1 = &engine.parallel();
    connect(Downloader1, &ParallelTransfer::panelText, this, &fFileDownload::setPanelText);

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    m_controlsLayout = new QVBoxLayout;
    layout->addLayout(m_controlsLayout);

    ListView3 = new QTreeView(central);
    ListView3->setObjectName(QStringLiteral("ListView3"));
    ListView3->setModel(m_list);
    ListView3->setItemDelegate(new StateIconDelegate(ListView3));
    ListView3->setRootIsDecorated(false);
    ListView3->setUniformRowHeights(true);
    ListView3->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListView3->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView3->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView3->setToolTip(QStringLiteral("双击鼠标：下载当前项或者打开文件"));
    ListView3->header()->setStretchLastSection(true);
    layout->addWidget(ListView3, 1);

    Label1 = new QLabel(QStringLiteral("0条"), central);
    Label1->setObjectName(QStringLiteral("Label1"));
    layout->addWidget(Label1);
    setCentralWidget(central);

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    for (int i = 0; i < kPanelCount; ++i) {
        m_panels[i] = new QLabel(StatusBar1);
        m_panels[i]->setObjectName(QStringLiteral("Panel%1").arg(i + 1));
        m_panels[i]->installEventFilter(this);
        StatusBar1->addPermanentWidget(m_panels[i], i == 1 ? 1 : 0);
    }
    m_panels[0]->setText(QStringLiteral("澄岚软件与网络技术同步！"));
    m_panels[0]->setCursor(Qt::PointingHandCursor);
    setStatusBar(StatusBar1);

    connect(ListView3, &QAbstractItemView::clicked, this, &fFileDownload::showClickedRowPath);
    connect(m_list, &QAbstractItemModel::rowsInserted, this, &fFileDownload::RefreshRowCount);
    connect(m_list, &QAbstractItemModel::rowsRemoved, this, &fFileDownload::RefreshRowCount);
    connect(m_list, &QAbstractItemModel::modelReset, this, &fFileDownload::RefreshRowCount);

    engine.session().lastTransferTime = float(Clock::instance().secondsSinceMidnight());
    UiHelpers::SetListViewStripes(ListView3);
    RefreshStatusSummary();
    resize(1000, 667);
    m_transfer = new DownloadControls(this);
    m_transfer->load();
}

QString fFileDownload::panelText(int panel) const
{
    return panel >= 1 && panel <= kPanelCount ? m_panels[panel - 1]->text() : QString();
}

void fFileDownload::setPanelText(int panel, const QString& text)
{
    if (panel >= 1 && panel <= kPanelCount)
        m_panels[panel - 1]->setText(text);
}

void fFileDownload::clickPanel(int panel)
{
    if (panel == 1) {
        Shell::OpenUrl(AppConfig::vendorSiteAddress());
    } else if (panel == 2) {
        const QString text = panelText(2);
        if (!text.isEmpty())
            Shell::OpenUrl(text);
    }
}

int fFileDownload::CountDownloaderControls() const
{
    return Downloader1->CountDownloaderControls();
}

void fFileDownload::showFromHandOff(bool restore)
{
    ListView3->viewport()->update();
    if (isHidden())
        show();
    if (restore && isMinimized())
        showNormal();
}

void fFileDownload::RefreshStatusSummary()
{
    setPanelText(4, m_list->summaryText());
}

void fFileDownload::RefreshRowCount()
{
    Label1->setText(QString::number(m_list->count()) + QStringLiteral("条"));
}

void fFileDownload::showClickedRowPath(const QModelIndex& index)
{
    const QString path = m_list->fullPath(index.row() + 1);
    setPanelText(2, FileUtils::FileExists(path) ? path : QString());
}

bool fFileDownload::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        for (int i = 0; i < kPanelCount; ++i) {
            if (watched == m_panels[i])
                clickPanel(i + 1);
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void fFileDownload::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        RefreshRowCount();
    QMainWindow::changeEvent(event);
}

void fFileDownload::closeEvent(QCloseEvent* event)
{
    if (!m_transfer->unload()) {
        event->ignore();
        return;
    }
    event->accept();
    WindowRegistry::markUnloaded(this);
    WindowRegistry::workWindowClosed(WindowKey::Download);
}
