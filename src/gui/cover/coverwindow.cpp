#include "gui/cover/coverwindow.h"

#include "core/base/appconfig.h"
#include "gui/cache/browsercache.h"
#include "gui/platform/windowregistry.h"
#include "core/base/messageloop.h"
#include "core/base/browseremulation.h"
#include "core/base/osinfo.h"
#include "core/base/appstate.h"
#include "core/base/exitsequence.h"
#include "core/base/settingscatalogue.h"
#include "core/base/updatecheck.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {
QPointer<fCover> g_cover;

constexpr int kPictureInset = 2;    // 30 twips
constexpr int kWidthAllowance = 10; // 150 twips
} // namespace

fCover::fCover(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("fCover"));
    g_cover = this;
    // Leaving the last work window brings the cover back.
    WindowRegistry::setReturnRule([] {
        if (g_cover)
            g_cover->show();
    });

    Image1 = new QLabel(this);
    Image1->setPixmap(QPixmap(QStringLiteral(":/cover.png")));
    Label1 = new QLabel(QStringLiteral("正在加载组件，请稍候..."), this);
    Label2 = new QLabel(this);
    Label3 = new QLabel(QStringLiteral("最新版本："), this);
    Label3->setVisible(false);
    Label3->setCursor(Qt::PointingHandCursor);
    Label4 = new QLabel(
        QStringLiteral("(该软件仅用于爱学习的人们辅助少量下载；请不要恶意下载和大量下载！)"), this);
    Label4->setWordWrap(true);
    Command1 = new QPushButton(QStringLiteral("搜索文档下载"), this);
    Command2 = new QPushButton(QStringLiteral("批量删除WORD文档页眉页脚"), this);
    Command3 = new QPushButton(QStringLiteral("退出软件"), this);
    Command1->setEnabled(false);
    Command2->setEnabled(false);
    Timer1 = new QTimer(this);
    Timer1->setInterval(100);
    Timer1->setSingleShot(true);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Command1);
    buttons->addWidget(Command2);
    buttons->addWidget(Command3);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kPictureInset, kPictureInset, kPictureInset, kPictureInset);
    layout->addWidget(Image1);
    layout->addWidget(Label1);
    layout->addWidget(Label2);
    layout->addWidget(Label3);
    layout->addWidget(Label4);
    layout->addLayout(buttons);

    connect(Command1, &QPushButton::clicked, this,
            [this] { openWorkWindow(WindowKey::Search); });
    connect(Command2, &QPushButton::clicked, this,
            [this] { openWorkWindow(WindowKey::WordTool); });
    connect(Command3, &QPushButton::clicked, this, &QWidget::close);
    connect(Timer1, &QTimer::timeout, this, [this] {
        Timer1->stop();
        emit updateCheckDue();
    });

    updateCheck = new UpdateCheck(this);
    connect(this, &fCover::updateCheckDue, updateCheck, &UpdateCheck::start);
    connect(updateCheck, &UpdateCheck::newerVersionFound, this, [this](const QString& version) {
        Label3->setText(QStringLiteral("有最新版本：V") + version +
                        QStringLiteral("可以下载升级。"));
        Label3->setVisible(true);
    });
    Label3->installEventFilter(this);
}

bool fCover::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Label3 && event->type() == QEvent::MouseButtonRelease)
        updateCheck->openProgramPage();
    return QWidget::eventFilter(watched, event);
}

fCover* fCover::current()
{
    return g_cover;
}

void fCover::load()
{
    AppState& state = appState();
    setWindowTitle(AppConfig::programTitle());
    Label2->setText(QStringLiteral("版本:") + AppConfig::versionText());
    show();
    MessageLoop::turn(0);

    state.osBitness = OsInfo::Is64BitOS();
    if (state.osBitness != QLatin1String("64"))
        state.osBitness = OsInfo::IsWow64Process() ? QStringLiteral("64") : QStringLiteral("32");
    state.osDescription =
        OsInfo::GetOSVersionText() + QLatin1Char('[') + state.osBitness + QStringLiteral("位]");
    state.saveFolder = SettingsCatalogue::readText(SettingsCatalogue::SaveFolder);
    int mode = 1;
    state.ieEmulationName = BrowserEmulation::GetBrowserEmulation(state.osBitness.toInt(), &mode);
    state.maxFileSizeMB = SettingsCatalogue::readDecimal(SettingsCatalogue::MaxFileSizeMB);
    Timer1->start();

    Label1->setVisible(false);
    Command1->setEnabled(true);
    Command2->setEnabled(true);
}

void fCover::openWorkWindow(WindowKey key)
{
    QWidget* window = WindowRegistry::getOrCreate(key);
    if (!window)
        return;
    hide();
    window->show();
    window->raise();
}

void fCover::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (isMinimized())
        return;
    const int wanted = Image1->pixmap().width() + kWidthAllowance + 2 * kPictureInset;
    if (width() != wanted)
        resize(wanted, height());
}

void fCover::closeEvent(QCloseEvent* event)
{
    event->accept();
    runExitSequence();
}

void fCover::runExitSequence()
{
    hide();
    BrowserCache::ClearBrowserCache(false);
    ExitSequence::run();
}
