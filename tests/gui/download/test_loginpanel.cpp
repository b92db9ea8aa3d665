/*
 * Drives a LoginPanel against a local fake site process and judges a login by the user id cookie
 * that turns up in the shared cookie jar. The site and the adjustable clock last for the whole
 * run, while each test gets its own engine and panel. A login test fills in the controls with
 * setLogin, starts through runLogin, which turns the event loop until the login is over, and then
 * looks at the page title, the cookie or a downloaded row. The web profile and the jar outlive
 * each panel, so cleanup has to empty them before the next test.
 */
#include "core/base/clock.h"
#include "core/download/downloadengine.h"
#include "core/download/downloadrequeue.h"
#include "core/net/sharedcookiejar.h"
#include "core/net/sharedcookies.h"
#include "gui/download/loginpanel.h"
#include "gui/platform/webbrowser.h"
#include "gui/platform/webprofile.h"
#include "support/fakesiteprocess.h"
#include "support/guitestmain.h"
#include "support/scriptedprompter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QNetworkCookie>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>
#include <QWebEngineView>

class TestLoginPanel : public QObject
{
    Q_OBJECT

    FakeSiteProcess m_site;
    // Installed as the Clock instance for the whole run; runLogin moves it on by hand so that
    // pauses need no real waiting.
    AdjustableClock m_clock;
    // Declared before the panel, which is built on a reference to it: members are destroyed in
    // reverse order, so the panel goes first even when cleanup has not run.
    std::unique_ptr<DownloadEngine> m_engine;
    std::unique_ptr<LoginPanel> m_panel;

    // Finds a control by class and object name. A miss ends the whole run through qFatal, so
    // callers use the pointer unchecked; a renamed control and one of another class both count as
    // a miss.
    template <class T> T* control(const char* name) const
    {
        T* found = m_panel->findChild<T*>(QString::fromLatin1(name));
        if (!found)
            qFatal("no control %s", name);
        return found;
    }

    // Reads the jar the downloads use, not the page, and gives an empty string without the cookie.
    // The cookie can reach the jar after the page is shown, so tests that expect one poll this.
    QString siteUserId() const
    {
        for (const QNetworkCookie& cookie :
             SharedCookies::jar()->cookiesForUrl(QUrl(m_site.url(QStringLiteral("/")))))
            if (cookie.name() == "xk.passport.uid")
                return QString::fromUtf8(cookie.value());
        return {};
    }

    // An empty path leaves the address box empty instead of giving the site's root address, which
    // is how the "no address" rows get their missing setting.
    void setLogin(const QString& path, const QString& account, const QString& password,
                  bool byAddress = false)
    {
        control<QLineEdit>("loginAddressEdit")
            ->setText(path.isEmpty() ? QString() : m_site.url(path));
        control<QLineEdit>("accountEdit")->setText(account);
        control<QLineEdit>("passwordEdit")->setText(password);
        control<QRadioButton>(byAddress ? "addressLoginOption" : "accountLoginOption")
            ->setChecked(true);
    }

    // Runs what starts a login (at once or later); once the page with one of the titles is
    // shown, the clock moves on so that the closing pause passes at once. Returns when a
    // login has run and is over.
    bool runLogin(const std::function<void()>& start, const QStringList& finalTitles)
    {
        WebBrowser* browser = m_panel->browser();
        // The login's only progress sign here: the button is disabled while a login runs and
        // enabled again afterwards.
        auto* button = control<QPushButton>("testLoginButton");
        // Without this flag the wait below would succeed at once, because the button is still
        // enabled before a login begins, as when a download triggers it later.
        bool ran = false;
        QTimer settle;
        // A login that starts and ends between two ticks would go unseen, and runLogin would then
        // give false after its 30 seconds.
        settle.setInterval(100);
        connect(&settle, &QTimer::timeout, this, [&] {
            if (button->isEnabled())
                return;
            ran = true;
            // Time moves only once the page has finished loading under an expected title, one
            // second per tick. On any other page the clock stands still, so the closing pause
            // can't run out early.
            if (!browser->Busy() && finalTitles.contains(browser->LocationName()))
                m_clock.advanceSeconds(1);
        });
        // Ticking must begin before start(), which may itself turn the event loop while the login
        // runs.
        settle.start();
        start();
        const bool over =
            QTest::qWaitFor([&ran, button] { return ran && button->isEnabled(); }, 30000);
        settle.stop();
        return over;
    }

    // Takes the first element of that name. A script without a result gives "(no answer)", which
    // keeps a missing field apart from an empty one.
    QString fieldValue(const QString& name)
    {
        const std::optional<QVariant> value = m_panel->browser()->evaluate(
            QStringLiteral("document.getElementsByName('%1')[0].value").arg(name));
        return value ? value->toString() : QStringLiteral("(no answer)");
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_site.start());
        Clock::setInstance(&m_clock);
    }

    // The clock is a member of this object, so the global pointer must be cleared before the
    // object goes away.
    void cleanupTestCase() { Clock::setInstance(nullptr); }

    // A new engine and panel put the options and boxes back to their starting state. Tests that
    // click autoLoginCheck depend on this, since a click toggles the box.
    void init()
    {
        m_engine = std::make_unique<DownloadEngine>();
        m_panel = std::make_unique<LoginPanel>(*m_engine);
        m_panel->load();
    }

    void cleanup()
    {
        // Downloads stop first, then the panel goes, then the engine it refers to.
        m_engine->scheduler().stopAllDownloads();
        m_panel.reset();
        m_engine.reset();
        // Deleting is asynchronous, so the next line waits until the jar has lost the user id too.
        // A leftover cookie would make the next test look logged in before it has done anything.
        WebProfile::shared()->cookieStore()->deleteAllCookies();
        QTRY_VERIFY_WITH_TIMEOUT(siteUserId().isEmpty(), 5000);
    }

    void load_blankSilentBrowserOnTheSharedProfile()
    {
        WebBrowser* browser = m_panel->browser();
        QVERIFY(browser->Silent());
        QTRY_COMPARE_WITH_TIMEOUT(browser->LocationURL(), QStringLiteral("about:blank"), 5000);
        QCOMPARE(browser->view()->page()->profile(), WebProfile::shared());
        QCOMPARE(control<QComboBox>("loginConditionCombo")->currentText(),
                 QStringLiteral("下载到网页文件(htm/html/asp)文件"));
        QCOMPARE(control<QComboBox>("loginConditionCombo")->count(), 1);
        QVERIFY(control<QRadioButton>("accountLoginOption")->isChecked());
        QCOMPARE(control<QRadioButton>("accountLoginOption")->text(), QStringLiteral("帐号登录："));
        QCOMPARE(control<QRadioButton>("addressLoginOption")->text(), QStringLiteral("IP登录"));
        // The password is masked and nothing of it can be copied out of the box.
        QCOMPARE(control<QLineEdit>("passwordEdit")->echoMode(), QLineEdit::Password);
        QVERIFY(!m_engine->options().autoLogin);
    }

    // An empty message means that ticking the box must be accepted; any other text is the refusal
    // expected. The address is required in both modes, the account and password only for account
    // login.
    void autoLoginCheck_needsItsSettings_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("byAddress");
        QTest::addColumn<QString>("message");
        QTest::newRow("no address") << ""
                                    << "me"
                                    << "pw" << false << "必须先设置登录网址！";
        QTest::newRow("no address, address login") << ""
                                                   << ""
                                                   << "" << true << "必须先设置登录网址！";
        // The password is two blanks, which must count as none.
        QTest::newRow("no password") << "/login"
                                     << "me"
                                     << "  " << false << "帐号登录,必须先设置登录帐号和登录密码！";
        QTest::newRow("no account") << "/login"
                                    << ""
                                    << "pw" << false << "帐号登录,必须先设置登录帐号和登录密码！";
        QTest::newRow("account login complete") << "/login"
                                                << "me"
                                                << "pw" << false << "";
        QTest::newRow("address login needs no account") << "/login"
                                                        << ""
                                                        << "" << true << "";
    }

    void autoLoginCheck_needsItsSettings()
    {
        QFETCH(QString, address);
        QFETCH(QString, account);
        QFETCH(QString, password);
        QFETCH(bool, byAddress);
        QFETCH(QString, message);
        ScriptedPrompter prompter;
        setLogin(address, account, password, byAddress);
        // Announced before the click because the message comes up during it: the checks below
        // don't wait.
        if (!message.isEmpty())
            prompter.expectMessage(message);
        auto* check = control<QCheckBox>("autoLoginCheck");
        check->click();
        QVERIFY(prompter.allAnswered());
        // The box and the engine option must agree. For "no account" the box falls back to
        // unticked and the option stays false; for "account login complete" both become true.
        QCOMPARE(check->isChecked(), message.isEmpty());
        QCOMPARE(m_engine->options().autoLogin, message.isEmpty());
        if (!message.isEmpty())
            QVERIFY(prompter.shownMessages().first().startsWith(QStringLiteral("error|")));
    }

    void testLogin_missingSettingsUntickAutomaticLogin()
    {
        ScriptedPrompter prompter;
        setLogin(QStringLiteral("/login"), QStringLiteral("me"), QStringLiteral("pw"));
        control<QCheckBox>("autoLoginCheck")->click();
        QVERIFY(m_engine->options().autoLogin);
        // The settings were complete when the box was ticked, so only the test button can notice
        // that the password is now gone.
        control<QLineEdit>("passwordEdit")->clear();
        prompter.expectMessage(QStringLiteral("帐号登录,必须先设置登录帐号和登录密码！"));
        control<QPushButton>("testLoginButton")->click();
        QVERIFY(prompter.allAnswered());
        QVERIFY(!control<QCheckBox>("autoLoginCheck")->isChecked());
        QVERIFY(!m_engine->options().autoLogin);
    }

    void accountLogin_isTheLoginTheDownloadsUse()
    {
        QTemporaryDir dir;
        setLogin(QStringLiteral("/login"), QStringLiteral("8888"), QStringLiteral("pw"));
        QVERIFY(runLogin([this] { control<QPushButton>("testLoginButton")->click(); },
                         {QStringLiteral("登录成功")}));
        // runLogin only tells that a login is over, not on which page it ended, so the title is
        // checked separately.
        QCOMPARE(m_panel->browser()->LocationName(), QStringLiteral("登录成功"));
        QTRY_COMPARE_WITH_TIMEOUT(siteUserId(), QStringLiteral("8888"), 5000);

        // A download now gets the document, not the login page.
        DownloadList& list = m_engine->list();
        // The first row of a new engine's list, addressed as 1 below.
        list.add(m_site.url(QStringLiteral("/Download.aspx?SoftID=31")), QStringLiteral("soft"),
                 QStringLiteral("doc"), dir.path() + QLatin1Char('/'), {});
        // The transfer is started directly instead of through startDownloads, so the test sets the
        // row's state itself.
        list.setState(1, DownloadState::Downloading);
        m_engine->single().start(1, m_engine->scheduler().jobFor(1));
        // The transfer runs on the transfer thread; the row ends a moment later.
        QTRY_COMPARE_WITH_TIMEOUT(list.state(1), DownloadState::Completed, 10000);
        QCOMPARE(list.type(1), QStringLiteral("doc"));
    }

    void addressLogin_pressesSubmitip()
    {
        setLogin(QStringLiteral("/login"), QString(), QString(), true);
        QVERIFY(runLogin([this] { control<QPushButton>("testLoginButton")->click(); },
                         {QStringLiteral("登录成功")}));
        // No account was typed in, so this id can only come from the site's address login.
        QTRY_COMPARE_WITH_TIMEOUT(siteUserId(), QStringLiteral("12345"), 5000);
    }

    // The value "ip" names no field to check: it switches the test to address login, and the field
    // comparison is skipped.
    void oddLoginPages_leftUnsubmittedSilently_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("filled"); // a field the login fills in, or empty
        QTest::newRow("other field names") << "/login/othernames"
                                           << "";
        QTest::newRow("submit before the fields") << "/login/submitfirst"
                                                  << "username";
        QTest::newRow("password only") << "/login/passwordonly"
                                       << "password";
        QTest::newRow("no submitip for address login") << "/login/othernames"
                                                       << "ip";
    }

    void oddLoginPages_leftUnsubmittedSilently()
    {
        QFETCH(QString, path);
        QFETCH(QString, filled);
        ScriptedPrompter prompter; // any message would fail the test
        setLogin(path, QStringLiteral("me"), QStringLiteral("secret"), filled == "ip");
        // The title of a submitted page is listed as well, so that a wrong submit ends the wait
        // quickly and fails on the title below instead of running into the time limit.
        QVERIFY(runLogin([this] { control<QPushButton>("testLoginButton")->click(); },
                         {QStringLiteral("另一种登录"), QStringLiteral("已提交")}));
        QCOMPARE(m_panel->browser()->LocationName(), QStringLiteral("另一种登录"));
        QCOMPARE(m_panel->browser()->LocationURL(), m_site.url(path));
        if (filled == QLatin1String("username"))
            QCOMPARE(fieldValue(filled), QStringLiteral("me"));
        else if (filled == QLatin1String("password"))
            QCOMPARE(fieldValue(filled), QStringLiteral("secret"));
        QVERIFY(siteUserId().isEmpty());
    }

    // The zero timer is queued before the click, so it fires as soon as the event loop turns. The
    // nested call must return without moving the browser to another address.
    void secondLogin_whileOneRuns_doesNothing()
    {
        setLogin(QStringLiteral("/login"), QStringLiteral("77"), QStringLiteral("pw"));
        int nested = 0;
        QVERIFY(runLogin(
            [&] {
                // The first login is under way when the second is asked for.
                QTimer::singleShot(0, this, [&] {
                    const QString before = m_panel->browser()->LocationURL();
                    m_panel->siteLogin(true);
                    // Counted so that a timer that never fired fails the test instead of passing
                    // unnoticed.
                    ++nested;
                    QCOMPARE(m_panel->browser()->LocationURL(), before);
                });
                control<QPushButton>("testLoginButton")->click();
            },
            {QStringLiteral("登录成功")}));
        QCOMPARE(nested, 1);
    }

    void automaticLogin_afterADownloadBroughtTheLoginPage_data()
    {
        QTest::addColumn<int>("method");
        QTest::newRow("single transfer") << 1;
        QTest::newRow("parallel transfers") << 2;
    }

    // Without a cookie the first request brings the login page, the engine reports it, the panel
    // logs in, and the row is fetched again with the cookie.
    void automaticLogin_afterADownloadBroughtTheLoginPage()
    {
        QFETCH(int, method);
        QTemporaryDir dir;
        DownloadOptions options = m_engine->options();
        options.method = method;
        options.threadCount = 1;
        // Must come before the box is ticked: this copy was taken while autoLogin was off and
        // would switch it off again.
        m_engine->setOptions(options);
        setLogin(QStringLiteral("/login"), QStringLiteral("4321"), QStringLiteral("pw"));
        control<QCheckBox>("autoLoginCheck")->click();
        QVERIFY(m_engine->options().autoLogin);
        QSignalSpy arrived(m_engine.get(), &DownloadEngine::webPageArrived);

        DownloadList& list = m_engine->list();
        const int id =
            list.add(m_site.url(QStringLiteral("/Download.aspx?SoftID=42")), QStringLiteral("soft"),
                     QStringLiteral("doc"), dir.path() + QLatin1Char('/'), {});
        // The login begins only after the download has brought the page, well after this call;
        // runLogin waits for it to start.
        QVERIFY(runLogin([this] { m_engine->scheduler().startDownloads(); },
                         {QStringLiteral("登录成功")}));
        QCOMPARE(arrived.count(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(siteUserId(), QStringLiteral("4321"), 5000);

        // The login page was not kept: the row waited for the login and then got the document.
        QTRY_VERIFY_WITH_TIMEOUT(list.state(id) == DownloadState::Completed, 15000);
        QCOMPARE(list.type(id), QStringLiteral("doc"));
        // Still one: the second fetch brought the document, not the login page again.
        QCOMPARE(arrived.count(), 1);
        QFile file(list.fullPath(id));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Looks at the bytes on disk, since a saved HTML page could carry the doc type as well.
        QCOMPARE(file.read(4).toHex(), QByteArray("d0cf11e0"));
        QCOMPARE(arrived.count(), 1);
    }

    void minuteRefresh_runsWhileTicked()
    {
        auto* timer = m_panel->findChild<QTimer*>(QStringLiteral("loginRefreshTimer"));
        QVERIFY(timer);
        QCOMPARE(timer->interval(), 60000);
        QVERIFY(!timer->isActive());
        control<QCheckBox>("autoRefreshCheck")->setChecked(true);
        QVERIFY(timer->isActive());
        control<QCheckBox>("autoRefreshCheck")->setChecked(false);
        QVERIFY(!timer->isActive());
    }

    void shownAndClosed_browserFollowsTheChecks()
    {
        WebBrowser* browser = m_panel->browser();
        const QString rowAddress = m_site.url(QStringLiteral("/dl/file?kind=html"));
        QSignalSpy closeRequested(m_panel.get(), &LoginPanel::closeRequested);
        // With the refresh off, showing the panel loads the row's address and closing it returns
        // to the blank page.
        m_panel->shownFor(rowAddress);
        QTRY_COMPARE_WITH_TIMEOUT(browser->LocationURL(), rowAddress, 10000);
        control<QPushButton>("closeLoginButton")->click();
        QCOMPARE(closeRequested.count(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(browser->LocationURL(), QStringLiteral("about:blank"), 10000);

        // While the page refreshes every minute, showing and closing keep it.
        control<QCheckBox>("autoRefreshCheck")->setChecked(true);
        const QString loginPage = m_site.url(QStringLiteral("/login"));
        browser->Navigate(loginPage);
        QTRY_VERIFY_WITH_TIMEOUT(!browser->Busy(), 10000);
        m_panel->shownFor(rowAddress);
        control<QPushButton>("closeLoginButton")->click();
        // There is no change to poll for, so a fixed wait gives an unwanted navigation time to
        // show.
        QTest::qWait(300);
        QCOMPARE(browser->LocationURL(), loginPage);
    }

    void title_goesToPanelThreeExceptBlank()
    {
        QSignalSpy texts(m_panel.get(), &LoginPanel::panelText);
        // Padding and mixed case must not hide the blank title: only the second title may come
        // through, as text for panel 3.
        emit m_panel->browser()->TitleChange(QStringLiteral(" About:Blank "));
        emit m_panel->browser()->TitleChange(QStringLiteral("用户登录"));
        QCOMPARE(texts.count(), 1);
        QCOMPARE(texts.first().at(0).toInt(), 3);
        QCOMPARE(texts.first().at(1).toString(), QStringLiteral("用户登录"));
    }
};

ZIYUAN_TEST_MAIN(TestLoginPanel)
#include "test_loginpanel.moc"
