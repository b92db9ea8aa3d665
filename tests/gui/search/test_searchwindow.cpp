#include "core/download/downloadengine.h"
#include "gui/dialogs/savefolderdialog.h"
#include "gui/search/searchwindow.h"
#include "core/harvest/harvestlist.h"
#include "core/harvest/harvestsession.h"
#include "core/harvest/siteuserid.h"
#include "core/base/appconfig.h"
#include "core/base/clock.h"
#include "gui/platform/windowregistry.h"
#include "core/base/settingsstore.h"
#include "core/base/userpaths.h"
#include "gui/platform/webbrowser.h"
#include "core/base/appstate.h"
#include "gui/cover/coverwindow.h"
#include "core/base/settingscatalogue.h"
#include "support/browserwait.h"
#include "support/fakesiteprocess.h"
#include "support/scriptedprompter.h"
#include "support/guitestmain.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QStatusBar>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <functional>

using namespace SettingsCatalogue;

namespace {
const QString kRunningCaption = QStringLiteral("停止加入全部");
const QString kIdleCaption = QStringLiteral("加入全部到列表");

// Runs `step` on every turn of the event loop until it returns true (or the deadline passes),
// so a test can act while a blocking command of the window runs.
void whenReady(QObject* context, std::function<bool()> step, int deadlineMs = 30000)
{
    auto* timer = new QTimer(context);
    auto* elapsed = new QElapsedTimer;
    elapsed->start();
    QObject::connect(timer, &QTimer::timeout, context, [timer, elapsed, step, deadlineMs] {
        if (step() || elapsed->elapsed() > deadlineMs) {
            timer->stop();
            timer->deleteLater();
            delete elapsed;
        }
    });
    timer->start(20);
}
} // namespace

class TestWebSearch : public QObject
{
    Q_OBJECT

    DownloadEngine m_engine;

private slots:
    void initTestCase()
    {
        QVERIFY(m_site.start());
        m_site.useAsSite();
        QVERIFY(m_folder.isValid());
    }

    void init()
    {
        resetAppState();
        QFile::remove(UserPaths::settingsFile());
        SettingsStore::reload();
    }

    void cleanup()
    {
        Clock::setInstance(nullptr);
        if (m_window) {
            m_window->session().addAllStop = true;
            m_window->analysisStop = -1;
            delete m_window;
        }
    }

    void load_readsStoredChoices_data()
    {
        QTest::addColumn<QString>("storedSeconds");
        QTest::addColumn<QString>("storedCheck1");
        QTest::addColumn<int>("expectedSeconds");
        QTest::addColumn<bool>("expectedCheck1");
        QTest::newRow("nothing stored") << QString() << QString() << 20 << true;
        QTest::newRow("5 seconds") << "5"
                                   << "0" << 5 << false;
        QTest::newRow("0 seconds") << "0"
                                   << "1" << 0 << true;
        QTest::newRow("120 seconds") << "120"
                                     << "1" << 120 << true;
        QTest::newRow("above range") << "121"
                                     << "1" << 20 << true;
        QTest::newRow("negative") << "-1"
                                  << "1" << 20 << true;
        QTest::newRow("no number") << "abc"
                                   << "1" << 20 << true;
    }

    void load_readsStoredChoices()
    {
        QFETCH(QString, storedSeconds);
        QFETCH(QString, storedCheck1);
        QFETCH(int, expectedSeconds);
        QFETCH(bool, expectedCheck1);
        if (!storedSeconds.isNull())
            write(SearchRateLimit, storedSeconds);
        if (!storedCheck1.isNull())
            write(SearchRemoveTitleSpaces, storedCheck1);
        openWindow();
        QCOMPARE(m_window->Combo1->count(), 121);
        QCOMPARE(m_window->Combo1->currentIndex(), expectedSeconds);
        QCOMPARE(m_window->Combo1->currentText(), QString::number(expectedSeconds));
        QCOMPARE(m_window->Check1->isChecked(), expectedCheck1);
        QVERIFY(m_window->Check2->isChecked());
        QCOMPARE(appState().promptSaveFolderOnHarvest, qint16(1));
    }

    void load_setsUpWindowAndBrowsers()
    {
        openWindow();
        QCOMPARE(m_window->windowTitle(), QStringLiteral("学科网页面数据检索分析-澄岚资源助手"));
        QVERIFY(!m_window->menu加入->menuAction()->isVisible());
        QVERIFY(m_window->WebBrowser1->Silent());
        QVERIFY(m_window->WebBrowser2->Silent());
        QVERIFY(m_window->Check5->isChecked());
        QCOMPARE(m_window->session().addAllStop, true);
        QCOMPARE(m_window->analysisStop, qint16(-1));
        QCOMPARE(m_window->statusPanelText(1), QStringLiteral("澄岚软件"));
        QCOMPARE(m_window->WebBrowser1->LocationURL(), m_site.url(QStringLiteral("/")));
        QTRY_COMPARE_WITH_TIMEOUT(m_window->WebBrowser2->LocationURL(),
                                  QStringLiteral("about:blank"), 10000);
    }

    void completions_topLevelPageCountsTwice()
    {
        openWindow();
        // WebBrowser2 finished about:blank once; WebBrowser1 about:blank and the home page.
        QTRY_COMPARE_WITH_TIMEOUT(m_window->browser2DoneCount, 2, 10000);
        const qint32 before = m_window->browserDoneCount;
        QVERIFY(navigateAndWait(*m_window->WebBrowser1, m_site.url(QStringLiteral("/s?kw=a"))));
        QCOMPARE(m_window->browserDoneCount, before + 2);
        QCOMPARE(m_window->statusPanelText(3), QString::number(before + 2));
        QCOMPARE(m_window->statusPanelText(2), QStringLiteral("完成"));
    }

    void userId_fromCookieText_data()
    {
        QTest::addColumn<QString>("cookie");
        QTest::addColumn<QString>("expected");
        QTest::newRow("among others") << "a=1; xk.passport.uid=12345; b=2"
                                      << "12345";
        QTest::newRow("name case and spaces") << " XK.Passport.UID = 777 ;x=1"
                                              << "777";
        QTest::newRow("empty value ignored") << "xk.passport.uid=; xk.passport.uid=9"
                                             << "9";
        QTest::newRow("two equals ignored") << "xk.passport.uid=1=2"
                                            << "";
        QTest::newRow("first usable wins") << "xk.passport.uid=5; xk.passport.uid=6"
                                           << "5";
        QTest::newRow("other names only") << "uid=1; passport=2"
                                          << "";
        QTest::newRow("empty text") << ""
                                    << "";
    }

    void userId_fromCookieText()
    {
        QFETCH(QString, cookie);
        QFETCH(QString, expected);
        QCOMPARE(SiteUserId::fromCookieText(cookie), expected);
    }

    void userId_unknownCookieKeepsPreviousId()
    {
        fWebSearch window(m_engine);
        window.提取UID(QStringLiteral("a=1; xk.passport.uid=12345; b=2"));
        QCOMPARE(window.siteUserId, QStringLiteral("12345"));
        QCOMPARE(window.statusPanelText(6), QStringLiteral("你的网站ID：12345"));
        window.提取UID(QStringLiteral("xk.passport.uid="));
        QCOMPARE(window.siteUserId, QStringLiteral("12345"));
    }

    void harvest_withoutLogin_addsNothing()
    {
        write(PromptSaveFolderOnHarvest, QStringLiteral("0"));
        openWindow();
        logout();
        QVERIFY(navigateAndWait(*m_window->WebBrowser1, m_site.url(QStringLiteral("/s?kw=a"))));
        m_window->Command9->click();
        QCOMPARE(m_window->harvestList().count(), 0);
        QCOMPARE(m_window->Label1->text(), QStringLiteral("0"));
        QVERIFY(m_window->siteUserId.isEmpty());
        QCOMPARE(m_window->statusPanelText(6), QStringLiteral("请先登录网站"));
    }

    void login_throughThePage_setsUserId()
    {
        openWindow();
        logout();
        login();
        QCOMPARE(m_window->statusPanelText(6), QStringLiteral("你的网站ID：12345"));
        QVERIFY(m_window->cookieText.contains(QLatin1String("xk.passport.uid=12345")));
    }

    void harvestPage_addsRowsByOptions_data()
    {
        QTest::addColumn<bool>("removeSpaces");
        QTest::addColumn<bool>("onlyFree");
        QTest::addColumn<int>("prompt");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<QStringList>("ids");
        const QString title = QStringLiteral("高一 数学同步练习第%1套");
        const QString joined = QStringLiteral("高一数学同步练习第%1套");
        QTest::newRow("defaults: free only, spaces removed")
            << true << true << 1 << QStringList{joined.arg(101), joined.arg(103), joined.arg(104)}
            << QStringList{"101", "103", "104"};
        QTest::newRow("spaces kept, all items")
            << false << false << 0
            << QStringList{title.arg(101), title.arg(102), title.arg(103), title.arg(104)}
            << QStringList{"101", "102", "103", "104"};
    }

    void harvestPage_addsRowsByOptions()
    {
        QFETCH(bool, removeSpaces);
        QFETCH(bool, onlyFree);
        QFETCH(int, prompt);
        QFETCH(QStringList, titles);
        QFETCH(QStringList, ids);
        write(PromptSaveFolderOnHarvest, QString::number(prompt));
        openWindow();
        login();
        appState().saveFolder = QStringLiteral("/tmp/save/");
        if (prompt == 1) {
            // The chooser shows before the harvest; cancelling it does not stop the harvest,
            // and the rows get the shared save folder.
            whenReady(this, [] {
                for (QWidget* widget : QApplication::topLevelWidgets()) {
                    auto* chooser = qobject_cast<fSeleFileSavePath*>(widget);
                    if (chooser && chooser->isVisible()) {
                        chooser->Command3->click();
                        return true;
                    }
                }
                return false;
            });
        }
        m_window->Check1->setChecked(removeSpaces);
        m_window->Check2->setChecked(onlyFree);
        QVERIFY(navigateAndWait(*m_window->WebBrowser1,
                                m_site.url(QStringLiteral("/s?kw=高一 数学&pn=1"))));
        m_window->Command9->click();

        const HarvestList& list = m_window->harvestList();
        QCOMPARE(list.count(), titles.size());
        for (int row = 0; row < titles.size(); ++row) {
            const ResourceEntry& entry = list.entry(row);
            const QString& id = ids[row];
            QCOMPARE(entry.title, titles[row]);
            QCOMPARE(entry.address, m_site.url(QStringLiteral("/Download.aspx?SoftID=")) + id);
            QCOMPARE(entry.pageAddress, m_site.url(QStringLiteral("/soft%1.html").arg(id)));
            QCOMPARE(entry.folder, prompt == 1 ? QStringLiteral("/tmp/save/") : QString());
        }
        QCOMPARE(m_window->Label1->text(), QString::number(titles.size()));
        QCOMPARE(appState().saveDialogCancelled, qint16(prompt == 1 ? -1 : 0));

        // The same page again changes nothing.
        appState().promptSaveFolderOnHarvest = 0;
        m_window->Command9->click();
        QCOMPARE(list.count(), titles.size());

        // A double click opens the row's own page.
        const QModelIndex first = m_window->ListView1->model()->index(0, 0);
        emit m_window->ListView1->doubleClicked(first);
        QTRY_COMPARE_WITH_TIMEOUT(m_window->WebBrowser1->LocationURL(),
                                  m_site.url(QStringLiteral("/soft101.html")), 10000);
    }

    void addAll_followsPagesToTheEnd_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("addresses");
        const QStringList firstPage{"101", "103", "104"};
        QTest::addColumn<bool>("blocked");
        QTest::newRow("three pages")
            << "pages=3" << (firstPage + QStringList{"201", "203", "204", "301", "303", "304"})
            << false;
        QTest::newRow("number links only")
            << "pages=2&paging=digg" << (firstPage + QStringList{"201", "203", "204"}) << false;
        QTest::newRow("verification page") << "pages=3&blockat=2" << firstPage << true;
    }

    void addAll_followsPagesToTheEnd()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, addresses);
        QFETCH(bool, blocked);
        write(PromptSaveFolderOnHarvest, QStringLiteral("0"));
        openWindow();
        login();
        m_window->Combo1->setCurrentIndex(0);
        QVERIFY(navigateAndWait(*m_window->WebBrowser1,
                                m_site.url(QStringLiteral("/s?kw=x&") + query)));

        bool sawRunningState = false;
        whenReady(this, [&] {
            sawRunningState = m_window->Command4->text() == kRunningCaption &&
                              m_window->Command4->styleSheet().contains("255, 0, 0") &&
                              !m_window->PicPanWeb->isEnabled();
            return true;
        });
        m_window->Command4->click(); // runs to the end

        QVERIFY(sawRunningState);
        QCOMPARE(rowIds(), addresses);
        QCOMPARE(m_window->session().pageBlocked, blocked);
        QCOMPARE(m_window->Command4->text(), kIdleCaption);
        QVERIFY(m_window->Command4->isEnabled());
        QVERIFY(m_window->Command4->styleSheet().isEmpty());
        QVERIFY(m_window->PicPanWeb->isEnabled());
        QCOMPARE(m_window->session().addAllStop, true);
        QCOMPARE(m_window->Label1->text(), QString::number(addresses.size()));
    }

    void addAll_stopDuringDelay_endsAtOnceAndCloseIsRefusedMeanwhile()
    {
        AdjustableClock clock;
        Clock::setInstance(&clock);
        write(PromptSaveFolderOnHarvest, QStringLiteral("0"));
        openWindow();
        login();
        m_window->Combo1->setCurrentIndex(120);
        QVERIFY(
            navigateAndWait(*m_window->WebBrowser1, m_site.url(QStringLiteral("/s?kw=x&pages=3"))));
        ScriptedPrompter prompter;
        prompter.expectMessage(QStringLiteral("请先停止工作才能关闭窗口！"));
        bool refused = false;
        bool buttonDisabledOnStop = false;
        whenReady(this, [&] {
            // The delay runs once page 2 has loaded.
            if (!m_window->WebBrowser1->LocationURL().contains(QLatin1String("pn=2")) ||
                m_window->WebBrowser1->Busy() || m_window->browserDoneCount < 2)
                return false;
            m_window->close();
            refused = WindowRegistry::isLoaded(WindowKey::Search) && m_window->isVisible();
            m_window->Command4->click();
            buttonDisabledOnStop = !m_window->Command4->isEnabled();
            return true;
        });
        QElapsedTimer elapsed;
        elapsed.start();
        m_window->Command4->click();
        QVERIFY(elapsed.elapsed() < 60000);
        QVERIFY(refused);
        QVERIFY(buttonDisabledOnStop);
        QVERIFY(prompter.allAnswered());
        QCOMPARE(m_window->session().lastEnd(), AddAllEnd::Stopped);
        // The current page was harvested, no further one.
        QCOMPARE(rowIds(), (QStringList{"101", "103", "104", "201", "203", "204"}));
        QCOMPARE(m_window->Command4->text(), kIdleCaption);
        QVERIFY(m_window->Command4->isEnabled());
    }

    void addAll_nextPageNeverLoads_endsAfterSixtySeconds()
    {
        AdjustableClock clock;
        Clock::setInstance(&clock);
        write(PromptSaveFolderOnHarvest, QStringLiteral("0"));
        openWindow();
        login();
        m_window->Combo1->setCurrentIndex(0);
        QTcpServer silentServer; // accepts and never answers
        QVERIFY(silentServer.listen(QHostAddress::LocalHost));
        const QString page = writePage(
            m_folder.path(), QStringLiteral("stall.htm"),
            QStringLiteral("<html><body><div class='list_h border'><a href='%1/soft7.html'>"
                           "资料</a>免费</div><a href='http://127.0.0.1:%2/next'>下一页</a>"
                           "</body></html>")
                .arg(m_site.url(QString()), QString::number(silentServer.serverPort())));
        QVERIFY(navigateAndWait(*m_window->WebBrowser1, page));
        whenReady(this, [&] {
            if (m_window->statusPanelText(2) != HarvestSession::OpeningNextPageText &&
                !m_window->WebBrowser1->Busy())
                return false;
            clock.advanceSeconds(61);
            return true;
        });
        m_window->Command4->click();
        QCOMPARE(m_window->session().lastEnd(), AddAllEnd::LoadTimeout);
        QCOMPARE(rowIds(), QStringList{"7"});
        QCOMPARE(m_window->Command4->text(), kIdleCaption);
    }

    void statusBar_hiddenOnVendorPagesOnly()
    {
        AppConfig::setVendorSiteAddress(QStringLiteral("http://localhost:%1/").arg(m_site.port()));
        openWindow();
        QVERIFY(m_window->StatusBar1->isVisible());
        const QString vendorPage = QStringLiteral("http://LOCALHOST:%1/s?kw=v").arg(m_site.port());
        QVERIFY(navigateAndWait(*m_window->WebBrowser1, vendorPage));
        QVERIFY(!m_window->StatusBar1->isVisible());
        QVERIFY(navigateAndWait(*m_window->WebBrowser1, m_site.url(QStringLiteral("/s?kw=v"))));
        QVERIFY(m_window->StatusBar1->isVisible());
        AppConfig::setVendorSiteAddress(QString());
    }

    void unload_whenIdle_storesChoicesAndBringsCoverBack()
    {
        CoverWindow cover;
        cover.hide();
        openWindow();
        m_window->Combo1->setCurrentIndex(7);
        m_window->Check1->setChecked(false);
        m_window->Check2->setChecked(true);
        QVERIFY(m_window->close());
        QCOMPARE(readText(SearchRateLimit), QStringLiteral("7"));
        QCOMPARE(readText(SearchRemoveTitleSpaces), QStringLiteral("0"));
        QCOMPARE(readText(SearchOnlyFreeFiles), QStringLiteral("1"));
        QVERIFY(!WindowRegistry::isLoaded(WindowKey::Search));
        QVERIFY(cover.isVisible());
        QTRY_VERIFY(!m_window); // deleted on close
    }

    void unload_whileAnalysing_isRefused()
    {
        openWindow();
        m_window->analysisStop = 0;
        ScriptedPrompter prompter;
        prompter.expectMessage(QStringLiteral("请先停止工作才能关闭窗口！"));
        QVERIFY(!m_window->close());
        QVERIFY(WindowRegistry::isLoaded(WindowKey::Search));
        QVERIFY(prompter.allAnswered());
        QCOMPARE(prompter.shownMessages().value(0).section('|', 0, 0),
                 ScriptedPrompter::lookName(MessageLook::Error));
    }

    void analyseButton_emptyList_tellsSo()
    {
        openWindow();
        ScriptedPrompter prompter;
        prompter.expectMessage(QStringLiteral("列表没有数据哦！"));
        m_window->Command2->click();
        QVERIFY(prompter.allAnswered());
        QVERIFY(m_window->Command2->isEnabled());
    }

    void scriptDialogBox_switchesSilence()
    {
        openWindow();
        m_window->Check5->click();
        QVERIFY(!m_window->WebBrowser1->Silent());
        QVERIFY(m_window->WebBrowser2->Silent());
        m_window->Check5->click();
        QVERIFY(m_window->WebBrowser1->Silent());
    }

    void openAddress_trimsAnswerAndIgnoresCancel_data()
    {
        QTest::addColumn<bool>("answered");
        QTest::newRow("answered") << true;
        QTest::newRow("cancelled") << false;
    }

    void openAddress_trimsAnswerAndIgnoresCancel()
    {
        QFETCH(bool, answered);
        openWindow();
        const QString before = m_window->WebBrowser1->LocationURL();
        const QString target = m_site.url(QStringLiteral("/s?kw=open"));
        ScriptedPrompter prompter;
        prompter.expectInput(
            QStringLiteral("请输入需要打开的网址："),
            answered ? std::optional<QString>(QStringLiteral("  ") + target + QStringLiteral(" "))
                     : std::nullopt);
        QSignalSpy done(m_window->WebBrowser1, &WebBrowser::DocumentComplete);
        action(QStringLiteral("menu打开指定网址"))->trigger();
        if (answered) {
            QVERIFY(done.wait(10000));
            QCOMPARE(m_window->WebBrowser1->LocationURL(), target);
        } else {
            QVERIFY(!done.wait(500));
            QCOMPARE(m_window->WebBrowser1->LocationURL(), before);
        }
    }

    void splitter_keepsWithinBounds_data()
    {
        QTest::addColumn<int>("requested");
        QTest::addColumn<bool>("kept");
        QTest::newRow("inside") << 200 << true;
        QTest::newRow("below the lowest place") << 5000 << false;
        QTest::newRow("above the browser pane") << -10 << false;
    }

    void splitter_keepsWithinBounds()
    {
        QFETCH(int, requested);
        QFETCH(bool, kept);
        openWindow();
        m_window->resize(800, 600);
        m_window->setSplitterTop(requested);
        const int clientHeight =
            m_window->centralWidget()->height() +
            (m_window->StatusBar1->isVisible() ? m_window->StatusBar1->height() : 0);
        const int expected = kept ? requested : clientHeight * 4 / 5;
        QCOMPARE(m_window->splitterTop(), expected);
        QCOMPARE(m_window->PicBar->y(), expected);
        QCOMPARE(m_window->PicPanWeb->height(), expected);
        QVERIFY(m_window->PicPanList->y() > expected);
        QVERIFY(m_window->ListView1->height() > 0);
    }

    void splitter_dragMovesItAndReleaseAppliesLayout()
    {
        openWindow();
        m_window->resize(800, 600);
        m_window->setSplitterTop(300);
        QWidget* bar = m_window->PicBar;
        sendMouse(bar, QEvent::MouseButtonPress, QPoint(10, 2), Qt::LeftButton);
        sendMouse(bar, QEvent::MouseMove, QPoint(10, 2 - 100), Qt::LeftButton);
        QCOMPARE(bar->y(), 200);
        sendMouse(bar, QEvent::MouseButtonRelease, QPoint(10, 2), Qt::NoButton);
        QCOMPARE(m_window->splitterTop(), 200);
        QCOMPARE(m_window->PicPanWeb->height(), 200);
    }

    void minimumSize_isKept()
    {
        openWindow();
        m_window->resize(100, 100);
        QVERIFY(m_window->width() >= 600);
        QVERIFY(m_window->height() >= 333);
    }

private:
    void openWindow()
    {
        m_window = new fWebSearch(m_engine);
        m_window->load();
        QTRY_VERIFY_WITH_TIMEOUT(!m_window->WebBrowser1->Busy() &&
                                     m_window->WebBrowser1->LocationURL().startsWith(m_site.url()),
                                 15000);
    }

    // The site forgets the login: the user id cookie goes empty.
    void logout()
    {
        QVERIFY(
            navigateAndWait(*m_window->WebBrowser1,
                            m_site.url(QStringLiteral("/cookie/set?name=xk.passport.uid&value="))));
    }

    void login()
    {
        WebBrowser& browser = *m_window->WebBrowser1;
        QVERIFY(navigateAndWait(browser, m_site.url(QStringLiteral("/login"))));
        const HtmlDocument form = browser.Document();
        QVERIFY(!form.isNull());
        HtmlElement submit;
        for (const HtmlElement& input : form.getElementsByTagName(QStringLiteral("input"))) {
            const QString name = input.attribute(QStringLiteral("name"));
            if (name == QLatin1String("UserName"))
                QVERIFY(browser.setValue(input, QStringLiteral("demo")));
            else if (name == QLatin1String("PassWord"))
                QVERIFY(browser.setValue(input, QStringLiteral("secret")));
            else if (input.attribute(QStringLiteral("type")) == QLatin1String("submit"))
                submit = input;
        }
        QVERIFY(browser.click(submit));
        QTRY_COMPARE_WITH_TIMEOUT(m_window->siteUserId, QStringLiteral("12345"), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!browser.Busy(), 10000);
    }

    QStringList rowIds() const
    {
        QStringList ids;
        const QString prefix = m_site.url(QStringLiteral("/Download.aspx?SoftID="));
        for (const ResourceEntry& entry : m_window->harvestList().entries())
            ids << entry.address.mid(prefix.size());
        return ids;
    }

    QAction* action(const QString& name) const { return m_window->findChild<QAction*>(name); }

    static void sendMouse(QWidget* widget, QEvent::Type type, QPoint pos, Qt::MouseButtons buttons)
    {
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, pos, widget->mapToGlobal(pos), button, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &event);
    }

    FakeSiteProcess m_site;
    QTemporaryDir m_folder;
    QPointer<fWebSearch> m_window;
};

ZIYUAN_TEST_MAIN(TestWebSearch)
#include "test_searchwindow.moc"
