#include "gui/download/downloadcontrolspanel.h"

#include "core/download/downloadengine.h"
#include "core/download/downloadrequeue.h"
#include "core/download/downloadscheduler.h"
#include "gui/download/downloadwindow.h"
#include "core/files/filetypedetection.h"
#include "core/download/singletransfer.h"
#include "core/download/paralleltransfer.h"
#include "core/net/inetcontrol.h"
#include "core/base/prompter.h"
#include "core/base/desktop.h"
#include "gui/platform/windowplacement.h"
#include "core/base/appstate.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

template <class W> W* named(W* widget, const char* name)
{
    widget->setObjectName(QString::fromUtf8(name));
    return widget;
}

} // namespace

DownloadControls::DownloadControls(fFileDownload* window) : QWidget(window), m_window(window)
{
    setObjectName(QStringLiteral("DownloadControls"));
    DownloadEngine& engine = window->engine();
    Inet1 = &engine.inet();
    m_single = &engine.single();
    m_scheduler = &engine.scheduler();
    buildControls();
    buildMenus();
    bindScheduler();
    window->controlsLayout()->addWidget(this);
}

DownloadControls::~DownloadControls()
{
    // The engine outlives the window: nothing of the window may stay hooked into it.
    m_scheduler->redownloadFailed = nullptr;
    m_scheduler->redownloadWebPages = nullptr;
    m_scheduler->playSound = nullptr;
    m_single->onTransferEnded = nullptr;
    m_window->engine().setDuplicateRule(selectedRule());
}

void DownloadControls::buildControls()
{
    auto* rows = new QVBoxLayout(this);
    rows->setContentsMargins(0, 0, 0, 0);

    auto* method = new QHBoxLayout;
    Label7 = named(new QLabel(DownloadScheduler::methodLabel(2), this), "Label7");
    Command26 = named(new QPushButton(QStringLiteral("切换"), this), "Command26");
    Command26->setToolTip(QStringLiteral("更改下载方式"));
    Combo1 = named(new QComboBox(this), "Combo1");
    for (int n = 1; n <= DownloadScheduler::kMaxSlots; ++n)
        Combo1->addItem(QString::number(n));
    Combo2 = named(new QComboBox(this), "Combo2");
    for (int seconds = 0; seconds <= DownloadScheduler::kMaxPauseSeconds; ++seconds)
        Combo2->addItem(QString::number(seconds));
    Shape1 = named(new QFrame(this), "Shape1");
    Shape1->setFixedSize(12, 12);
    Shape1->setStyleSheet(QStringLiteral("background: #2e9e44; border-radius: 6px;"));
    Shape1->hide();
    method->addWidget(Label7);
    method->addWidget(Command26);
    method->addWidget(named(new QLabel(QStringLiteral("线程数："), this), "Label2"));
    method->addWidget(Combo1);
    method->addWidget(named(new QLabel(QStringLiteral("两个文件下载间隔："), this), "Label5"));
    method->addWidget(Combo2);
    method->addWidget(new QLabel(QStringLiteral("秒"), this));
    method->addWidget(Shape1);
    method->addStretch(1);
    rows->addLayout(method);

    auto* automatic = new QHBoxLayout;
    Check4 = named(new QCheckBox(QStringLiteral("当有待下载项时，自动启动下载"), this), "Check4");
    Check3 = named(new QCheckBox(QStringLiteral("自动重新下载："), this), "Check3");
    Combo4 = named(new QComboBox(this), "Combo4");
    Combo4->addItems({QStringLiteral("出错项"), QStringLiteral("文件类型为HTM和HTML项"),
                      QStringLiteral("出错项和文件类型为HTM和HTML项")});
    Combo4->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    Check5 = named(new QCheckBox(QStringLiteral("有5个以上下载出错或者网页文件，就停止下载"), this),
                   "Check5");
    Check6 = named(new QCheckBox(QStringLiteral("声音提示"), this), "Check6");
    for (QWidget* widget : {static_cast<QWidget*>(Check4), static_cast<QWidget*>(Check3),
                            static_cast<QWidget*>(Combo4), static_cast<QWidget*>(Check5),
                            static_cast<QWidget*>(Check6)})
        automatic->addWidget(widget);
    automatic->addStretch(1);
    rows->addLayout(automatic);

    auto* names = new QHBoxLayout;
    names->addWidget(new QLabel(QStringLiteral("同名文件："), this));
    Option1 = named(new QRadioButton(SavedNaming::captionOf(DuplicateRule::Skip), this), "Option1");
    Option2 =
        named(new QRadioButton(SavedNaming::captionOf(DuplicateRule::Overwrite), this), "Option2");
    Option3 =
        named(new QRadioButton(SavedNaming::captionOf(DuplicateRule::Rename), this), "Option3");
    Option3->setChecked(true);
    Command4 = named(new QPushButton(QStringLiteral("开始下载"), this), "Command4");
    Command31 = named(new QPushButton(QStringLiteral("停止下载"), this), "Command31");
    for (QWidget* widget : {static_cast<QWidget*>(Option1), static_cast<QWidget*>(Option2),
                            static_cast<QWidget*>(Option3)})
        names->addWidget(widget);
    names->addStretch(1);
    names->addWidget(Command4);
    names->addWidget(Command31);
    rows->addLayout(names);
}

void DownloadControls::buildMenus()
{
    QMenu* download = m_window->menuBar()->addMenu(QStringLiteral("下载(&D)"));
    menu下载全部 = download->addAction(QStringLiteral("下载全部"));
    menu停止下载 = download->addAction(QStringLiteral("停止下载"));
    menu自动定位到下载项 = download->addAction(QStringLiteral("自动定位到下载项"));
    menu自动定位到下载项->setCheckable(true);

    QMenu* tools = m_window->menuBar()->addMenu(QStringLiteral("工具(&T)"));
    tools->setObjectName(QStringLiteral("menu工具"));
    menu打开文件判断类型 = tools->addAction(QStringLiteral("打开文件判断类型"));
    menu检查并纠正磁盘文件类型 = tools->addAction(QStringLiteral("检查并纠正磁盘文件类型"));
    menu检查文件是否存在 = tools->addAction(QStringLiteral("检查文件是否存在"));

    connect(menu打开文件判断类型, &QAction::triggered, this,
            &DownloadControls::openFileAndShowType);
    connect(menu检查并纠正磁盘文件类型, &QAction::triggered, this,
            &DownloadControls::correctFileTypes);
    connect(menu检查文件是否存在, &QAction::triggered, this, &DownloadControls::checkFilesExist);
}

void DownloadControls::bindScheduler()
{
    DownloadScheduler* s = m_scheduler;
    s->duplicateRule = [this] { return selectedRule(); };
    m_single->duplicateRule = s->duplicateRule;
    ParallelTransfer* parallel = m_window->Downloader1;
    parallel->attachTo(*s);
    s->playSound = [](int number) { Shell::PlaySoundResource(number); };
    // The list is hidden while a re-queue walk runs, as the list commands do.
    const auto walkHidden = [this](int (*walk)(DownloadList&)) {
        m_window->ListView3->setVisible(false);
        walk(*m_window->list());
        m_window->ListView3->setVisible(true);
    };
    s->redownloadFailed = [walkHidden] { walkHidden(&DownloadRequeue::重新下载出错项); };
    s->redownloadWebPages = [walkHidden] {
        walkHidden(&DownloadRequeue::重新下载文件类型为HTM和HTML项);
    };
    m_single->onTransferEnded = [this](int position) { transferEnded(position); };

    connect(Command26, &QPushButton::clicked, this,
            [this] { showMethod(DownloadScheduler::switchDownloadMethod()); });
    connect(Combo1, &QComboBox::currentIndexChanged, this,
            [s](int index) { s->threadCount = index + 1; });
    connect(Combo2, &QComboBox::currentIndexChanged, this,
            [s](int index) { s->pauseSeconds = index; });
    connect(Check4, &QCheckBox::toggled, this, [s](bool on) { s->autoStart = on; });
    connect(Check3, &QCheckBox::toggled, this, [s](bool on) { s->autoRedownload = on; });
    connect(Combo4, &QComboBox::currentIndexChanged, this,
            [s](int index) { s->redownloadWhat = index; });
    connect(Check5, &QCheckBox::toggled, this, [s](bool on) { s->stopOnFailures = on; });
    connect(Check6, &QCheckBox::toggled, this, [s, parallel](bool on) {
        s->sounds = on;
        parallel->sounds = on;
    });
    connect(menu自动定位到下载项, &QAction::toggled, this, [s, parallel](bool on) {
        s->autoLocate = on;
        parallel->autoLocate = on;
    });

    connect(Command4, &QPushButton::clicked, s, &DownloadScheduler::StartDownloads);
    connect(menu下载全部, &QAction::triggered, s, &DownloadScheduler::StartDownloads);
    connect(Command31, &QPushButton::clicked, s, &DownloadScheduler::StopAllDownloads);
    connect(menu停止下载, &QAction::triggered, s, &DownloadScheduler::StopAllDownloads);

    connect(s, &DownloadScheduler::automaticOptionsCleared, this, [this] {
        Check4->setChecked(false);
        Check3->setChecked(false);
    });
    connect(s, &DownloadScheduler::runningChanged, Shape1, &QWidget::setVisible);
    connect(s, &DownloadScheduler::downloadAllEnabledChanged, menu下载全部, &QAction::setEnabled);
    connect(s, &DownloadScheduler::summaryChanged, m_window, &fFileDownload::RefreshStatusSummary);
    const auto scrollTo = [this](int position) {
        m_window->ListView3->scrollTo(m_window->list()->index(position - 1, 0));
    };
    connect(s, &DownloadScheduler::scrollToRow, this, scrollTo);
    connect(parallel, &ParallelTransfer::scrollToRow, this, scrollTo);
    connect(m_single, &SingleTransfer::panelText, m_window, &fFileDownload::setPanelText);
    connect(Inet1, &InetControl::StateChanged, this, [this](int state) {
        m_window->setPanelText(
            3, SingleTransfer::stateText(state, Inet1->ResponseCode(), Inet1->ResponseInfo()));
    });
}

DuplicateRule DownloadControls::selectedRule() const
{
    if (Option1->isChecked())
        return DuplicateRule::Skip;
    if (Option2->isChecked())
        return DuplicateRule::Overwrite;
    return DuplicateRule::Rename;
}

void DownloadControls::showMethod(qint16 method)
{
    Label7->setText(DownloadScheduler::methodLabel(method));
    Combo1->setCurrentIndex(0);
    Combo1->setEnabled(method != 1);
}

void DownloadControls::transferEnded(int position)
{
    const DownloadList& list = *m_window->list();
    const bool webPage = SingleTransfer::isWebPageType(list.type(position));
    if (Check6->isChecked()) {
        if (webPage)
            Shell::PlaySoundResource(101);
        if (list.state(position) == DownloadState::Failed)
            Shell::PlaySoundResource(103);
    }
    if (webPage)
        emit webPageDownloaded(position);
}

void DownloadControls::load()
{
    const int threadIndex = m_scheduler->load();
    showMethod(appState().downloadMethod);
    if (appState().downloadMethod != 1)
        Combo1->setCurrentIndex(threadIndex);
    switch (SavedNaming::loadStoredRule()) {
    case DuplicateRule::Skip:
        Option1->setChecked(true);
        break;
    case DuplicateRule::Overwrite:
        Option2->setChecked(true);
        break;
    case DuplicateRule::Rename:
        Option3->setChecked(true);
        break;
    }
    Combo2->setCurrentIndex(0);
    UiHelpers::RestoreWindowPlacement(m_window);
}

bool DownloadControls::unload()
{
    if (!m_scheduler->unload(selectedRule(), Combo1->currentIndex()))
        return false;
    UiHelpers::SaveWindowPlacement(m_window);
    return true;
}

void DownloadControls::openFileAndShowType()
{
    const QString path = Prompter::instance().openFileName(menu打开文件判断类型->text(), QString(),
                                                           QStringLiteral("*.*"));
    if (path.isEmpty())
        return;
    Prompt::info(FileTypeDetection::typeMessage(FileTypeDetection::打开文件判断文件类型(path)));
}

void DownloadControls::correctFileTypes()
{
    if (m_scheduler->transferMayBeActive()) {
        Prompt::info(QStringLiteral("停止下载以后，才能执行此操作！"));
        return;
    }
    const int corrected = FileTypeDetection::correctAll(*m_window->list());
    Prompt::info(FileTypeDetection::correctedMessage(corrected));
}

void DownloadControls::checkFilesExist()
{
    FileTypeDetection::markMissingFiles(*m_window->list());
}
