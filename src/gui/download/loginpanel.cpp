/*
 * Drives a site login inside an embedded browser and ties it to the download engine. A button
 * press or the engine's webPageArrived signal enters siteLogin, which checks the settings, opens
 * the login page, has SiteLoginForm turn the document into fill and click steps, and plays those
 * against the browser. The waits run events while they block, so the panel can be destroyed in the
 * middle of a method; a QPointer taken beforehand tells whether it still exists. m_loginWait links
 * both sides: raised before a navigation or click, lowered by the browser's completion signal.
 */
#include "gui/download/loginpanel.h"

#include "core/base/messageloop.h"
#include "core/base/prompter.h"
#include "core/download/downloadengine.h"
#include "core/download/siteloginform.h"
#include "gui/platform/webbrowser.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEngineView>

namespace {

// Hands the widget back with its own static type, so creating, naming and assigning fit in one
// expression.
template <class W> W* named(W* widget, const char* name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

const QString kBlank = QStringLiteral("about:blank");

} // namespace

LoginPanel::LoginPanel(DownloadEngine& engine, QWidget* parent) : QWidget(parent), m_engine(engine)
{
    setObjectName(QStringLiteral("loginPanel"));
    buildControls();
    bindControls();
}

void LoginPanel::buildControls()
{
    auto* rows = new QVBoxLayout(this);
    rows->setContentsMargins(0, 0, 0, 0);

    auto* address = new QHBoxLayout;
    m_addressEdit = named(new QLineEdit(this), "loginAddressEdit");
    m_browseButton = named(new QPushButton(QStringLiteral("浏览"), this), "browseButton");
    address->addWidget(new QLabel(QStringLiteral("网址："), this));
    address->addWidget(m_addressEdit, 1);
    address->addWidget(m_browseButton);
    rows->addLayout(address);

    auto* account = new QHBoxLayout;
    // Qt makes radio buttons with the same parent exclusive, so this one and m_addressOption need
    // no button group, and reading this one alone tells which login is chosen.
    m_accountOption =
        named(new QRadioButton(QStringLiteral("帐号登录："), this), "accountLoginOption");
    m_accountOption->setChecked(true);
    m_accountEdit = named(new QLineEdit(this), "accountEdit");
    m_passwordEdit = named(new QLineEdit(this), "passwordEdit");
    // Typed characters show as a mask and the box gives nothing to the clipboard.
    m_passwordEdit->setEchoMode(QLineEdit::Password);
    m_addressOption = named(new QRadioButton(QStringLiteral("IP登录"), this), "addressLoginOption");
    account->addWidget(m_accountOption);
    account->addWidget(m_accountEdit, 1);
    account->addWidget(new QLabel(QStringLiteral("密码："), this));
    account->addWidget(m_passwordEdit, 1);
    account->addWidget(m_addressOption);
    rows->addLayout(account);

    auto* automatic = new QHBoxLayout;
    m_autoLoginCheck = named(new QCheckBox(QStringLiteral("自动登录"), this), "autoLoginCheck");
    m_conditionCombo = named(new QComboBox(this), "loginConditionCombo");
    m_conditionCombo->addItem(QStringLiteral("下载到网页文件(htm/html/asp)文件"));
    m_autoRefreshCheck =
        named(new QCheckBox(QStringLiteral("自动刷新(每分钟)"), this), "autoRefreshCheck");
    m_testLoginButton = named(new QPushButton(QStringLiteral("测试登录"), this), "testLoginButton");
    m_closeButton = named(new QPushButton(QStringLiteral("关闭(隐藏)"), this), "closeLoginButton");
    automatic->addWidget(m_autoLoginCheck);
    automatic->addWidget(new QLabel(QStringLiteral("自动登录条件："), this));
    automatic->addWidget(m_conditionCombo);
    automatic->addWidget(m_autoRefreshCheck);
    automatic->addStretch(1);
    automatic->addWidget(m_testLoginButton);
    automatic->addWidget(m_closeButton);
    rows->addLayout(automatic);

    m_browser = named(new WebBrowser(this), "loginBrowser");
    rows->addWidget(m_browser, 1);

    // Repeats once started, but stays idle until m_autoRefreshCheck is ticked.
    m_refreshTimer = new QTimer(this);
    m_refreshTimer->setObjectName(QStringLiteral("loginRefreshTimer"));
    m_refreshTimer->setInterval(kRefreshMs);
}

void LoginPanel::bindControls()
{
    connect(m_browseButton, &QPushButton::clicked, this, &LoginPanel::browse);
    connect(m_testLoginButton, &QPushButton::clicked, this, [this] { siteLogin(true); });
    connect(m_closeButton, &QPushButton::clicked, this, &LoginPanel::close);
    connect(m_autoRefreshCheck, &QCheckBox::toggled, this, [this](bool on) {
        if (on)
            m_refreshTimer->start();
        else
            m_refreshTimer->stop();
    });
    connect(m_refreshTimer, &QTimer::timeout, this, [this] { m_browser->view()->reload(); });
    connect(m_autoLoginCheck, &QCheckBox::toggled, this, [this](bool on) {
        // Ticking it asks for what the automatic login needs; it unticks itself without.
        if (on && !settingsComplete(true))
            return;
        // Unticking comes straight here, and so does ticking with complete settings. An incomplete
        // tick has already been undone inside settingsComplete, through a nested toggled(false),
        // hence the return above.
        setAutoLogin(on);
    });

    // Inner frames complete separately; counting them would end waitForPage before the page as a
    // whole is there.
    connect(m_browser, &WebBrowser::DocumentComplete, this, [this](bool topLevelFrame) {
        if (topLevelFrame)
            m_loginWait = false;
    });
    // A blank page's title is not passed on, so the panel keeps the text it had.
    connect(m_browser, &WebBrowser::TitleChange, this, [this](const QString& title) {
        if (title.trimmed().toLower() != kBlank)
            emit panelText(3, title);
    });
    // New windows open inside the browser and the page's requests to close are refused
    // by the browser itself.

    // A transfer brought a web page (the engine asks only while automatic login is on).
    connect(&m_engine, &DownloadEngine::webPageArrived, this, [this] { siteLogin(false); });
}

// Keeps the check box and the engine's autoLogin option in step, whether the change starts at the
// box or in settingsComplete.
void LoginPanel::setAutoLogin(bool on)
{
    if (m_autoLoginCheck->isChecked() != on) {
        m_autoLoginCheck->setChecked(on); // comes back here through toggled
        return;
    }
    // Ends the chain when nothing changed. Ticking the box without an address, for example, never
    // sets the option: the box flips back, this method runs with false, finds false and writes
    // nothing.
    if (m_engine.options().autoLogin == on)
        return;
    DownloadOptions options = m_engine.options();
    options.autoLogin = on;
    m_engine.setOptions(options);
}

void LoginPanel::load()
{
    m_browser->setSilent(true);
    m_browser->Navigate(kBlank);
    m_conditionCombo->setCurrentIndex(0);
}

void LoginPanel::unload()
{
    m_refreshTimer->stop();
}

// Automatic login and the minute refresh both work with the page the browser already holds, so
// either one keeps the row's address from replacing it.
void LoginPanel::shownFor(const QString& rowAddress)
{
    if (!m_autoLoginCheck->isChecked() && !m_autoRefreshCheck->isChecked() && !rowAddress.isEmpty())
        m_browser->Navigate(rowAddress);
}

// Closing does not stop the refresh timer: with the refresh ticked, the page stays loaded behind
// the list and goes on reloading.
void LoginPanel::close()
{
    emit closeRequested();
    if (!m_autoRefreshCheck->isChecked())
        m_browser->Navigate(kBlank);
}

// The result says whether the panel still exists, not whether the page arrived: running out of
// time also gives true.
bool LoginPanel::waitForPage()
{
    QPointer<LoginPanel> self(this);
    // self must be tested first, since the other two conditions read members of a panel that may
    // be gone.
    MessageLoop::waitFor([&] { return !self || (!m_browser->Busy() && !m_loginWait); },
                         kPageWaitMs);
    return !self.isNull();
}

// Waits twice at most, up to 10 s for the old page and 10 s for the new one. The browse button
// stays disabled meanwhile, so that a click handled during a wait cannot start a second
// navigation.
void LoginPanel::openLoginPage()
{
    const QString address = m_addressEdit->text().trimmed();
    if (address.isEmpty())
        return;
    QPointer<LoginPanel> self(this);
    m_browseButton->setEnabled(false);
    // A page still loading (the blank one the panel opens with) would otherwise finish
    // during the wait for this one and end that wait too early.
    MessageLoop::waitFor([&] { return !self || !m_browser->Busy(); }, kPageWaitMs);
    if (!self)
        return;
    // Raised before Navigate, because a completion arriving early would otherwise be overwritten
    // and the wait would run to its limit.
    m_loginWait = true;
    m_browser->Navigate(address);
    MessageLoop::turn(0);
    if (!self || !waitForPage())
        return;
    // A page that timed out gets here too, so the button comes back either way.
    m_browseButton->setEnabled(true);
}

void LoginPanel::browse()
{
    openLoginPage();
}

// Fields holding only spaces count as missing. The address is tested first, so with everything
// empty only its message appears; address login needs no account or password.
bool LoginPanel::settingsComplete(bool showMessages)
{
    QString missing;
    if (m_addressEdit->text().trimmed().isEmpty())
        missing = QStringLiteral("必须先设置登录网址！");
    else if (m_accountOption->isChecked() && (m_accountEdit->text().trimmed().isEmpty() ||
                                              m_passwordEdit->text().trimmed().isEmpty()))
        missing = QStringLiteral("帐号登录,必须先设置登录帐号和登录密码！");
    if (missing.isEmpty())
        return true;
    if (showMessages)
        Prompt::error(missing);
    setAutoLogin(false);
    return false;
}

// Blocks its caller for the whole login. With one click step the waits add up to at most about 35
// s: 20 in openLoginPage, 10 for the answer and 5 to settle.
void LoginPanel::siteLogin(bool showMessages)
{
    if (!settingsComplete(showMessages))
        return;
    // The disabled button doubles as the running flag, for automatic logins as well: another
    // webPageArrived can be delivered during a wait and would start a nested login.
    if (!m_testLoginButton->isEnabled())
        return; // a login is already running
    m_testLoginButton->setEnabled(false);
    QPointer<LoginPanel> self(this);

    openLoginPage();
    if (!self)
        return;
    const HtmlDocument page = m_browser->Document();
    if (!self)
        return;
    // The steps all come from this one document before the first is played; a page loaded by a
    // click adds none. With no steps the loop is skipped and only the settling pause follows.
    const QList<SiteLoginForm::Step> steps =
        m_accountOption->isChecked()
            ? SiteLoginForm::accountLogin(page, m_accountEdit->text().trimmed(),
                                          m_passwordEdit->text().trimmed())
            : SiteLoginForm::addressLogin(page);
    for (const SiteLoginForm::Step& step : steps) {
        if (step.action == SiteLoginForm::Step::Action::Fill) {
            m_browser->setValue(step.element, step.value);
        } else {
            // Same order as in openLoginPage: flag first, then the action that leads to the
            // completion signal.
            m_loginWait = true;
            m_browser->click(step.element);
            MessageLoop::turn(0);
            if (!self || !waitForPage())
                return;
        }
        if (!self)
            return;
    }
    // The button is still disabled here, so a web page arriving during the pause does not set off
    // another login.
    MessageLoop::pause(kSettleMs);
    if (self)
        m_testLoginButton->setEnabled(true);
}
