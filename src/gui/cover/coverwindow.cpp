/*
 * Shows the cover, starts the program up from it and ends the program when it closes. The
 * constructor builds the window with its work buttons disabled; load() must follow, as it shows
 * the window, reads the system facts and enables the buttons. A timer leads to the update check,
 * whose result comes back to showNewerVersion(). Opening a work window hides the cover, and the
 * return rule given to the registry shows it again. Closing clears the browser cache and then runs
 * the exit sequence.
 */
#include "gui/cover/coverwindow.h"

#include "core/base/appconfig.h"
#include "core/base/exitsequence.h"
#include "core/base/messageloop.h"
#include "core/net/updatecheck.h"
#include "gui/cache/browsercache.h"
#include "gui/platform/webprofile.h"
#include "gui/platform/windowregistry.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// The cover of this run, for the return rule (null before it exists and after it is gone).
QPointer<CoverWindow> g_cover;

constexpr int kPictureInset = 2;    // 30 twips
constexpr int kWidthAllowance = 10; // 150 twips
constexpr int kUpdateDelayMs = 100;

// Returns the widget with its own type, so creating, naming and storing it fit in one expression.
template <typename Widget> Widget* named(Widget* widget, const char* name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}
} // namespace

CoverWindow::CoverWindow(QWidget* parent) : QWidget(parent)
{
    setObjectName(WindowRegistry::nameOf(WindowKey::Cover));
    // The rule set below captures nothing and looks at g_cover when it runs. Once the cover is
    // destroyed the QPointer is null and the rule does nothing, where a captured this would
    // dangle.
    g_cover = this;
    // Leaving the last work window brings the cover back.
    WindowRegistry::setReturnRule([] {
        if (g_cover)
            g_cover->show();
    });

    m_picture = named(new QLabel(this), "picture");
    m_picture->setPixmap(QPixmap(QStringLiteral(":/cover.png")));
    m_loadingLabel =
        named(new QLabel(QStringLiteral("正在加载组件，请稍候..."), this), "loadingLabel");
    m_versionLabel = named(new QLabel(this), "versionLabel");
    m_newVersionLabel = named(new QLabel(QStringLiteral("最新版本："), this), "newVersionLabel");
    m_newVersionLabel->setVisible(false);
    m_newVersionLabel->setCursor(Qt::PointingHandCursor);
    // A plain QLabel has no clicked signal, so eventFilter() watches for the mouse release.
    m_newVersionLabel->installEventFilter(this);
    m_noticeLabel =
        named(new QLabel(QStringLiteral(
                             "(该软件仅用于爱学习的人们辅助少量下载；请不要恶意下载和大量下载！)"),
                         this),
              "noticeLabel");
    m_noticeLabel->setWordWrap(true);
    m_searchButton = named(new QPushButton(QStringLiteral("搜索文档下载"), this), "searchButton");
    m_wordToolButton =
        named(new QPushButton(QStringLiteral("批量删除WORD文档页眉页脚"), this), "wordToolButton");
    m_exitButton = named(new QPushButton(QStringLiteral("退出软件"), this), "exitButton");
    // The roads open only when start-up has finished.
    m_searchButton->setEnabled(false);
    m_wordToolButton->setEnabled(false);
    m_updateTimer = named(new QTimer(this), "updateTimer");
    m_updateTimer->setInterval(kUpdateDelayMs);
    m_updateTimer->setSingleShot(true);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_searchButton);
    buttons->addWidget(m_wordToolButton);
    buttons->addWidget(m_exitButton);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kPictureInset, kPictureInset, kPictureInset, kPictureInset);
    layout->addWidget(m_picture);
    layout->addWidget(m_loadingLabel);
    layout->addWidget(m_versionLabel);
    layout->addWidget(m_newVersionLabel);
    layout->addWidget(m_noticeLabel);
    layout->addLayout(buttons);

    connect(m_searchButton, &QPushButton::clicked, this,
            [this] { openWorkWindow(WindowKey::Search); });
    connect(m_wordToolButton, &QPushButton::clicked, this,
            [this] { openWorkWindow(WindowKey::WordTool); });
    connect(m_exitButton, &QPushButton::clicked, this, &QWidget::close);
    connect(m_updateTimer, &QTimer::timeout, this, [this] {
        m_updateTimer->stop();
        emit updateCheckDue();
    });

    m_updateCheck = new UpdateCheck(this);
    // Timer and check are joined by the signal alone, so load() and scheduleUpdateCheck() need
    // only start the timer.
    connect(this, &CoverWindow::updateCheckDue, m_updateCheck, &UpdateCheck::start);
    connect(m_updateCheck, &UpdateCheck::newerVersionFound, this, &CoverWindow::showNewerVersion);
}

// The click is acted on but not swallowed: the event still goes on to the label.
bool CoverWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_newVersionLabel && event->type() == QEvent::MouseButtonRelease)
        m_updateCheck->openProgramPage();
    return QWidget::eventFilter(watched, event);
}

void CoverWindow::load()
{
    setWindowTitle(AppConfig::programTitle());
    m_versionLabel->setText(QStringLiteral("版本:") + AppConfig::versionText());
    // Painted before the slower steps, so the loading text is seen.
    show();
    MessageLoop::turn(0);

    m_systemFacts = SystemFacts::read();
    // The emulation chosen in the options takes effect here, at the start after the choice.
    WebProfile::setEmulatedBrowser(m_systemFacts.ieEmulationName);
    // The timer can fire only when events are processed again, so the check does not delay the
    // rest of this method.
    m_updateTimer->start();

    m_loadingLabel->setVisible(false);
    m_searchButton->setEnabled(true);
    m_wordToolButton->setEnabled(true);
}

// Starting a timer that is already running restarts it, so two requests within the 100 ms lead to
// one check.
void CoverWindow::scheduleUpdateCheck()
{
    m_updateTimer->start();
}

void CoverWindow::showNewerVersion(const QString& version)
{
    m_newVersionLabel->setText(QStringLiteral("有最新版本：V") + version +
                               QStringLiteral("可以下载升级。"));
    m_newVersionLabel->setVisible(true);
}

// The window is fetched before the cover is hidden, so if none can be had the cover stays on
// screen and the user still has a window.
void CoverWindow::openWorkWindow(WindowKey key)
{
    QWidget* window = WindowRegistry::getOrCreate(key);
    if (!window)
        return;
    hide();
    window->show();
    window->raise();
}

void CoverWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A minimized window is left alone, as its size says nothing about the wanted width.
    if (isMinimized())
        return;
    // The window's width follows the picture, whatever size it was given.
    const int wanted = m_picture->pixmap().width() + kWidthAllowance + 2 * kPictureInset;
    // resize() brings another resize event; the comparison ends the cycle once the width fits. The
    // height stays as it was given.
    if (width() != wanted)
        resize(wanted, height());
}

// The exit button also ends up here, because it calls close().
void CoverWindow::closeEvent(QCloseEvent* event)
{
    event->accept();
    runExitSequence();
}

// Hidden first, so the cover is not left standing while the cache is cleared. The false keeps the
// clearing from ending with a message, and the exit sequence comes last.
void CoverWindow::runExitSequence()
{
    hide();
    BrowserCache::clearBrowserCache(false);
    ExitSequence::run();
}
