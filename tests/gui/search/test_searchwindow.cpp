/*
 * Exercises the search window against a fake site, from reading stored choices through login,
 * harvesting and handing rows to the engine, to storing the choices again on close. A typical test
 * writes settings, calls openWindow, logs in if it needs rows, loads a result page and presses a
 * button, then checks the rows, the status panels and the button states. The settings file is
 * cleared before each test and the window is stopped and deleted after it. The engine, the site
 * and the temporary folder live for the whole run, so engine options set by one test are still
 * there for the next.
 */
#include "core/base/appconfig.h"
#include "core/base/clock.h"
#include "core/base/settingscatalogue.h"
#include "core/base/settingsstore.h"
#include "core/base/userpaths.h"
#include "core/download/downloadengine.h"
#include "core/download/downloadoptions.h"
#include "core/harvest/harvestanalysis.h"
#include "core/harvest/harvestlist.h"
#include "core/harvest/harvestsession.h"
#include "core/harvest/siteuserid.h"
#include "gui/cover/coverwindow.h"
#include "gui/dialogs/savefolderdialog.h"
#include "gui/platform/webbrowser.h"
#include "gui/platform/windowregistry.h"
#include "gui/search/searchwindow.h"
#include "support/browserwait.h"
#include "support/fakesiteprocess.h"
#include "support/guitestmain.h"
#include "support/scriptedprompter.h"
#include "support/whenready.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QStatusBar>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <functional>

using namespace SettingsCatalogue;

namespace {
// One button both starts and stops the run, and its caption tells which of the two a click will
// do.
const QString kRunningCaption = QStringLiteral("停止加入全部");
const QString kIdleCaption = QStringLiteral("加入全部到列表");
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

    // Runs before every data row too. The file must be gone before the store is reloaded,
    // otherwise the values written by the previous row would be read back in.
    void init()
    {
        QFile::remove(UserPaths::settingsFile());
        SettingsStore::reload();
    }

    void cleanup()
    {
        // An AdjustableClock lives on the stack of the test that installed it and no longer exists
        // here, so it is unset before the window is touched.
        Clock::setInstance(nullptr);
        // The pointer is null if the test never opened a window or the window deleted itself on
        // close. Otherwise work is stopped first and the window deleted directly, because close()
        // is refused while it is busy.
        if (m_window) {
            m_window->session().addAllStop = true;
            m_window->analysis().stop();
            delete m_window;
        }
    }

    void load_readsStoredChoices_data()
    {
        QTest::addColumn<QString>("storedSeconds");
        QTest::addColumn<QString>("storedCheck1");
        QTest::addColumn<int>("expectedSeconds");
        QTest::addColumn<bool>("expectedCheck1");
        // A null string means that the setting is not written at all, so this row shows the
        // defaults: 20 seconds and the box checked.
        QTest::newRow("nothing stored") << QString() << QString() << 20 << true;
        QTest::newRow("5 seconds") << "5"
                                   << "0" << 5 << false;
        // The fraction is cut off, not rounded: 5.5 gives 5.
        QTest::newRow("decimal 5.5") << "5.5"
                                     << "1" << 5 << true;
        QTest::newRow("decimal 5.0") << "5.0"
                                     << "1" << 5 << true;
        QTest::newRow("0 seconds") << "0"
                                   << "1" << 0 << true;
        QTest::newRow("120 seconds") << "120"
                                     << "1" << 120 << true;
        // 120 is the highest accepted value. Anything outside 0 to 120 falls back to the default
        // 20 and is not moved to the nearest bound, so 121 gives 20, not 120.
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
        // The entries run from 0 to 120, which makes 121 of them, and the index equals the number
        // of seconds. Other tests rely on this when they set the delay by index.
        QCOMPARE(child<QComboBox>("delayCombo")->count(), 121);
        QCOMPARE(child<QComboBox>("delayCombo")->currentIndex(), expectedSeconds);
        QCOMPARE(child<QComboBox>("delayCombo")->currentText(), QString::number(expectedSeconds));
        QCOMPARE(child<QCheckBox>("removeSpacesCheck")->isChecked(), expectedCheck1);
        // Neither of these two settings is written in this test, so both checks show the default.
        QVERIFY(child<QCheckBox>("onlyFreeCheck")->isChecked());
        QVERIFY(m_window->analysis().promptSaveFolderOnHarvest());
    }

    void load_setsUpWindowAndBrowsers()
    {
        openWindow();
        QCOMPARE(m_window->windowTitle(), QStringLiteral("学科网页面数据检索分析-澄岚资源助手"));
        QVERIFY(!child<QMenu>("analysisMenu")->menuAction()->isVisible());
        QVERIFY(browser().Silent());
        QVERIFY(child<WebBrowser>("counterBrowser")->Silent());
        QVERIFY(child<QCheckBox>("silentCheck")->isChecked());
        // The stop flag is also the idle state: it is set whenever no run is going on, both after
        // loading and after a run has ended.
        QCOMPARE(m_window->session().addAllStop, true);
        QVERIFY(!m_window->isAnalysing());
        QCOMPARE(m_window->statusPanelText(1), QStringLiteral("澄岚软件"));
        QCOMPARE(m_window->statusPanelText(5), m_facts.ieEmulationName);
        QCOMPARE(browser().LocationURL(), m_site.url(QStringLiteral("/")));
        // openWindow waits for the main browser only, so the counter browser may still be loading
        // and has to be polled.
        QTRY_COMPARE_WITH_TIMEOUT(child<WebBrowser>("counterBrowser")->LocationURL(),
                                  QStringLiteral("about:blank"), 10000);
    }

    void completions_topLevelPageCountsTwice()
    {
        openWindow();
        // WebBrowser2 finished about:blank once; WebBrowser1 about:blank and the home page.
        QTRY_COMPARE_WITH_TIMEOUT(m_window->counterBrowserDoneCount(), 2, 10000);
        // Only the difference is checked, so the pages loaded at start do not matter. With 4
        // completions before, one more page must give 6.
        const int before = m_window->browserDoneCount();
        QVERIFY(navigateAndWait(browser(), m_site.url(QStringLiteral("/s?kw=a"))));
        QCOMPARE(m_window->browserDoneCount(), before + 2);
        QCOMPARE(m_window->statusPanelText(3), QString::number(before + 2));
        QCOMPARE(m_window->statusPanelText(2), QStringLiteral("完成"));
    }

    void userId_fromCookieText_data()
    {
        QTest::addColumn<QString>("cookie");
        QTest::addColumn<QString>("expected");
        QTest::newRow("among others") << "a=1; xk.passport.uid=12345; b=2"
                                      << "12345";
        // The cookie name is compared without regard to case, and blanks around both name and
        // value are dropped.
        QTest::newRow("name case and spaces") << " XK.Passport.UID = 777 ;x=1"
                                              << "777";
        // An entry without a value does not end the search; the next one with the same name is
        // used.
        QTest::newRow("empty value ignored") << "xk.passport.uid=; xk.passport.uid=9"
                                             << "9";
        // A value that contains a further equals sign is rejected as a whole, so the result is
        // empty and not "1".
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
        // This window is never loaded and stays out of m_window, so cleanup has nothing to do for
        // it. Reading cookie text needs no page.
        SearchWindow window(m_engine, m_facts);
        window.readSiteUserId(QStringLiteral("a=1; xk.passport.uid=12345; b=2"));
        QCOMPARE(window.siteUserId(), QStringLiteral("12345"));
        QCOMPARE(window.statusPanelText(6), QStringLiteral("你的网站ID：12345"));
        // Cookie text without a usable id leaves the known id in place instead of clearing it.
        window.readSiteUserId(QStringLiteral("xk.passport.uid="));
        QCOMPARE(window.siteUserId(), QStringLiteral("12345"));
    }

    void harvest_withoutLogin_addsNothing()
    {
        // Turns the folder prompt off. Nothing in this test would answer the dialog.
        write(PromptSaveFolderOnHarvest, QStringLiteral("0"));
        openWindow();
        logout();
        QVERIFY(navigateAndWait(browser(), m_site.url(QStringLiteral("/s?kw=a"))));
        child<QPushButton>("addPageButton")->click();
        QCOMPARE(m_window->harvestList().count(), 0);
        QCOMPARE(child<QLabel>("countLabel")->text(), QStringLiteral("0"));
        QVERIFY(m_window->siteUserId().isEmpty());
        QCOMPARE(m_window->statusPanelText(6), QStringLiteral("请先登录网站"));
        // The user is told why nothing came.
        QCOMPARE(m_window->statusPanelText(2), QStringLiteral("未登录，未加入任何条目"));
    }

    void login_throughThePage_setsUserId()
    {
        openWindow();
        // Empties the id cookie first, so that the id checked below has to come from this login
        // and not from an earlier one.
        logout();
        login();
        QCOMPARE(m_window->statusPanelText(6), QStringLiteral("你的网站ID：12345"));
        QVERIFY(m_window->cookieText().contains(QLatin1String("xk.passport.uid=12345")));
    }

    void harvestPage_addsRowsByOptions_data()
    {
        QTest::addColumn<bool>("removeSpaces");
        QTest::addColumn<bool>("onlyFree");
        QTest::addColumn<int>("prompt");
        QTest::addColumn<bool>("confirmChooser");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<QStringList>("ids");
        // The site's titles contain a blank after the first two characters. The second form is the
        // same title as it should read once blanks are removed.
        const QString title = QStringLiteral("高一 数学同步练习第%1套");
        const QString joined = QStringLiteral("高一数学同步练习第%1套");
        // Of the four items on the page, 102 is the one that is not free, so it is missing
        // wherever only free files are wanted.
        QTest::newRow("defaults: free only, spaces removed")
            << true << true << 1 << false
            << QStringList{joined.arg(101), joined.arg(103), joined.arg(104)}
            << QStringList{"101", "103", "104"};
        QTest::newRow("spaces kept, all items")
            << false << false << 0 << false
            << QStringList{title.arg(101), title.arg(102), title.arg(103), title.arg(104)}
            << QStringList{"101", "102", "103", "104"};
        QTest::newRow("folder chosen in the prompt")
            << true << true << 1 << true
            << QStringList{joined.arg(101), joined.arg(103), joined.arg(104)}
            << QStringList{"101", "103", "104"};
    }

    void harvestPage_addsRowsByOptions()
    {
        QFETCH(bool, removeSpaces);
        QFETCH(bool, onlyFree);
        QFETCH(int, prompt);
        QFETCH(bool, confirmChooser);
        QFETCH(QStringList, titles);
        QFETCH(QStringList, ids);
        write(PromptSaveFolderOnHarvest, QString::number(prompt));
        // The engine is shared by all rows and a confirmed chooser changes its options, so both
        // values are set afresh for each row.
        DownloadOptions options = m_engine.options();
        options.saveFolder = QStringLiteral("/tmp/save/");
        options.useAddressFileName = false;
        m_engine.setOptions(options);
        openWindow();
        login();
        const QString chosen = m_folder.path() + QStringLiteral("/chosen");
        // The chooser shows before the harvest when the option asks for it; cancelling it
        // does not stop the harvest, and the rows get the engine's save folder.
        int choosersShown = 0;
        // Arranges for one chooser to be answered. The click that opens it returns only after it
        // has closed, so the answer must be waiting beforehand. The inner function is called again
        // until it returns true, which it does once a visible chooser was dealt with.
        const auto answerChooser = [&] {
            whenReady(this, [&] {
                for (QWidget* widget : QApplication::topLevelWidgets()) {
                    auto* chooser = qobject_cast<SaveFolderDialog*>(widget);
                    // Passes over other windows and any chooser that is not on screen, so only the
                    // one being shown is answered and counted.
                    if (!chooser || !chooser->isVisible())
                        continue;
                    ++choosersShown;
                    if (confirmChooser) {
                        // The path is entered without a closing slash, yet the rows and the engine
                        // are expected to hold it with one.
                        chooser->findChild<QComboBox*>(QStringLiteral("folderCombo"))
                            ->setEditText(chosen);
                        chooser->findChild<QRadioButton*>(QStringLiteral("addressNameOption"))
                            ->setChecked(true);
                        chooser->findChild<QPushButton*>(QStringLiteral("okButton"))->click();
                    } else {
                        chooser->findChild<QPushButton*>(QStringLiteral("cancelButton"))->click();
                    }
                    return true;
                }
                return false;
            });
        };
        if (prompt == 1)
            answerChooser();
        child<QCheckBox>("removeSpacesCheck")->setChecked(removeSpaces);
        child<QCheckBox>("onlyFreeCheck")->setChecked(onlyFree);
        QVERIFY(navigateAndWait(browser(), m_site.url(QStringLiteral("/s?kw=高一 数学&pn=1"))));
        child<QPushButton>("addPageButton")->click();

        // Without the prompt the rows carry no folder. With it they get the confirmed folder, or
        // the engine's own one if the chooser was cancelled.
        const QString expectedFolder = prompt != 1      ? QString()
                                       : confirmChooser ? chosen + QLatin1Char('/')
                                                        : QStringLiteral("/tmp/save/");
        const HarvestList& list = m_window->harvestList();
        QCOMPARE(list.count(), titles.size());
        for (int row = 0; row < titles.size(); ++row) {
            const ResourceEntry& entry = list.entry(row);
            const QString& id = ids[row];
            QCOMPARE(entry.title, titles[row]);
            // The download address is made from the item's number, for example
            // "/Download.aspx?SoftID=" followed by 101. rowIds depends on this form.
            QCOMPARE(entry.address, m_site.url(QStringLiteral("/Download.aspx?SoftID=")) + id);
            QCOMPARE(entry.pageAddress, m_site.url(QStringLiteral("/soft%1.html").arg(id)));
            QCOMPARE(entry.folder, expectedFolder);
        }
        QCOMPARE(child<QLabel>("countLabel")->text(), QString::number(titles.size()));
        QCOMPARE(m_window->statusPanelText(2), QStringLiteral("本页加入 %1 条").arg(titles.size()));
        QCOMPARE(choosersShown, prompt == 1 ? 1 : 0);
        // A confirmed choice becomes the engine's; a cancelled one changes nothing.
        QCOMPARE(m_engine.options().saveFolder,
                 confirmChooser ? chosen + QLatin1Char('/') : QStringLiteral("/tmp/save/"));
        QCOMPARE(m_engine.options().useAddressFileName, confirmChooser);

        // The same page again changes nothing.
        if (prompt == 1)
            answerChooser();
        // Items already in the list are recognised and skipped, so the row count stays the same
        // and the status text says so.
        child<QPushButton>("addPageButton")->click();
        QCOMPARE(list.count(), titles.size());
        QCOMPARE(m_window->statusPanelText(2),
                 QStringLiteral("本页的条目都已在列表中，未加入新条目"));
        // The chooser comes before the harvest, so it is shown a second time even though no row is
        // added.
        QCOMPARE(choosersShown, prompt == 1 ? 2 : 0);

        // A double click opens the row's own page.
        const QModelIndex first = child<QTreeView>("resultList")->model()->index(0, 0);
        // The signal is emitted directly, without mouse events. Row 0 is item 101 in every data
        // row, so the expected page is the same for all of them.
        emit child<QTreeView>("resultList")->doubleClicked(first);
        QTRY_COMPARE_WITH_TIMEOUT(browser().LocationURL(),
                                  m_site.url(QStringLiteral("/soft101.html")), 10000);
    }

    void addAll_followsPagesToTheEnd_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("addresses");
        // Each page gives three free items numbered after the page, so three pages end in 9 rows
        // and two pages in 6.
        const QStringList firstPage{"101", "103", "104"};
        QTest::addColumn<bool>("blocked");
        QTest::addColumn<QString>("answer");
        QTest::newRow("three pages")
            << "pages=3" << (firstPage + QStringList{"201", "203", "204", "301", "303", "304"})
            << false << "已到最后一页，共加入 9 条";
        // Page 2 has to be found through the numbered links here, as the page offers no other way
        // on.
        QTest::newRow("number links only")
            << "pages=2&paging=digg" << (firstPage + QStringList{"201", "203", "204"}) << false
            << "已到最后一页，共加入 6 条";
        // Page 2 is replaced by a verification page. The run ends there and keeps the 3 rows of
        // page 1.
        QTest::newRow("verification page") << "pages=3&blockat=2" << firstPage << true
                                           << "遇到网站的验证页面，已停止，共加入 3 条";
    }

    void addAll_followsPagesToTheEnd()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, addresses);
        QFETCH(bool, blocked);
        QFETCH(QString, answer);
        write(PromptSaveFolderOnHarvest, QStringLiteral("0"));
        openWindow();
        login();
        // Index 0 is a delay of 0 seconds, so the run goes from page to page without a pause.
        child<QComboBox>("delayCombo")->setCurrentIndex(0);
        QVERIFY(navigateAndWait(browser(), m_site.url(QStringLiteral("/s?kw=x&") + query)));

        bool sawRunningState = false;
        // The click below returns only after the whole run, so the running state can be seen only
        // from a callback arranged before it. The callback looks once and returns true whatever it
        // finds.
        whenReady(this, [&] {
            sawRunningState = addAllButton()->text() == kRunningCaption &&
                              addAllButton()->styleSheet().contains("255, 0, 0") &&
                              !child<QWidget>("browserPane")->isEnabled();
            return true;
        });
        addAllButton()->click(); // runs to the end

        QVERIFY(sawRunningState);
        QCOMPARE(rowIds(), addresses);
        QCOMPARE(m_window->session().pageBlocked, blocked);
        QCOMPARE(addAllButton()->text(), kIdleCaption);
        QVERIFY(addAllButton()->isEnabled());
        QVERIFY(addAllButton()->styleSheet().isEmpty());
        QVERIFY(child<QWidget>("browserPane")->isEnabled());
        QCOMPARE(m_window->session().addAllStop, true);
        QCOMPARE(child<QLabel>("countLabel")->text(), QString::number(addresses.size()));
        QCOMPARE(m_window->statusPanelText(2), answer);
    }

    void addAll_stopDuringDelay_endsAtOnceAndCloseIsRefusedMeanwhile()
    {
        // Nothing in this test advances the clock, so it is the stop that has to end the
        // 120-second delay.
        AdjustableClock clock;
        Clock::setInstance(&clock);
        write(PromptSaveFolderOnHarvest, QStringLiteral("0"));
        openWindow();
        login();
        child<QComboBox>("delayCombo")->setCurrentIndex(120);
        QVERIFY(navigateAndWait(browser(), m_site.url(QStringLiteral("/s?kw=x&pages=3"))));
        ScriptedPrompter prompter;
        // Queued before the run starts, because the refusal message appears inside the close()
        // call made from the callback.
        prompter.expectMessage(QStringLiteral("请先停止工作才能关闭窗口！"));
        bool refused = false;
        bool buttonDisabledOnStop = false;
        whenReady(this, [&] {
            // The delay runs once page 2 has loaded.
            if (!browser().LocationURL().contains(QLatin1String("pn=2")) || browser().Busy() ||
                m_window->browserDoneCount() < 2)
                return false;
            // The close is tried before the stop, while the run is certainly still on. The click
            // then acts as the stop, since the run was started with the same button.
            m_window->close();
            refused = WindowRegistry::isLoaded(WindowKey::Search) && m_window->isVisible();
            addAllButton()->click();
            // The button is disabled at once, because the click that started the run has not
            // returned yet. It is enabled again when the run has wound down, as checked at the
            // end.
            buttonDisabledOnStop = !addAllButton()->isEnabled();
            return true;
        });
        QElapsedTimer elapsed;
        elapsed.start();
        addAllButton()->click();
        // This is real time, independent of the adjustable clock. Staying below 60 seconds shows
        // that the 120-second delay was not sat out.
        QVERIFY(elapsed.elapsed() < 60000);
        QVERIFY(refused);
        QVERIFY(buttonDisabledOnStop);
        QVERIFY(prompter.allAnswered());
        QCOMPARE(m_window->session().lastEnd(), AddAllEnd::Stopped);
        // The current page was harvested, no further one.
        QCOMPARE(rowIds(), (QStringList{"101", "103", "104", "201", "203", "204"}));
        QCOMPARE(addAllButton()->text(), kIdleCaption);
        QVERIFY(addAllButton()->isEnabled());
    }

    void addAll_nextPageNeverLoads_endsAfterSixtySeconds()
    {
        AdjustableClock clock;
        Clock::setInstance(&clock);
        write(PromptSaveFolderOnHarvest, QStringLiteral("0"));
        openWindow();
        login();
        // Without a delay between pages, the wait for the next page is the only one the clock jump
        // can end.
        child<QComboBox>("delayCombo")->setCurrentIndex(0);
        QTcpServer silentServer; // accepts and never answers
        QVERIFY(silentServer.listen(QHostAddress::LocalHost));
        // The page has one free item and a next link that leads to the silent server. Both values
        // go into a single arg call, so a percent sign in the first could not be taken for the
        // second marker.
        const QString page = writePage(
            m_folder.path(), QStringLiteral("stall.htm"),
            QStringLiteral("<html><body><div class='list_h border'><a href='%1/soft7.html'>"
                           "资料</a>免费</div><a href='http://127.0.0.1:%2/next'>下一页</a>"
                           "</body></html>")
                .arg(m_site.url(QString()), QString::number(silentServer.serverPort())));
        QVERIFY(navigateAndWait(browser(), page));
        whenReady(this, [&] {
            // The clock may jump only when the next page is being opened. If it jumped before that
            // wait began, the 61 seconds would lie before its start and the limit would not be
            // reached.
            if (m_window->statusPanelText(2) != HarvestSession::OpeningNextPageText &&
                !browser().Busy())
                return false;
            // One second beyond the 60-second limit, so the timeout is reached without waiting a
            // real minute.
            clock.advanceSeconds(61);
            return true;
        });
        addAllButton()->click();
        QCOMPARE(m_window->session().lastEnd(), AddAllEnd::LoadTimeout);
        QCOMPARE(m_window->statusPanelText(2),
                 QStringLiteral("下一页 60 秒内没有打开，已停止，共加入 1 条"));
        // The item's number is taken from its link: soft7.html becomes a download address ending
        // in 7.
        QCOMPARE(rowIds(), QStringList{"7"});
        QCOMPARE(addAllButton()->text(), kIdleCaption);
    }

    // Entries that lead to the maker's pages show only when its addresses are set.
    void vendorEntries_hiddenWithoutAddress_data()
    {
        QTest::addColumn<QString>("site");
        QTest::newRow("no vendor site") << QString();
        QTest::newRow("vendor site") << QStringLiteral("http://vendor.test/");
    }

    void vendorEntries_hiddenWithoutAddress()
    {
        QFETCH(QString, site);
        AppConfig::setVendorSiteAddress(site);
        openWindow();
        // Cleared straight after opening, so a failed check below cannot leave the address set for
        // later tests. The entries keep the visibility they were given while the window opened.
        AppConfig::setVendorSiteAddress(QString());
        for (const char* name : {"newestVersionAction", "afterSalesAction", "authorSitesAction",
                                 "vendorHomeAction", "partnerHomeAction", "customSoftwareAction"})
            QVERIFY2(action(QLatin1String(name))->isVisible() == !site.isEmpty(), name);
        // This entry does not lead to the maker's pages and stays visible in both rows.
        QVERIFY(action(QStringLiteral("usageAction"))->isVisible());
    }

    void statusBar_hiddenOnVendorPagesOnly()
    {
        // One server plays both parts: under the name localhost it is the vendor's site, under the
        // address from m_site.url it is not.
        AppConfig::setVendorSiteAddress(QStringLiteral("http://localhost:%1/").arg(m_site.port()));
        openWindow();
        QVERIFY(child<QStatusBar>("statusBar")->isVisible());
        // The host is written in upper case to show that it is matched without regard to case.
        const QString vendorPage = QStringLiteral("http://LOCALHOST:%1/s?kw=v").arg(m_site.port());
        QVERIFY(navigateAndWait(browser(), vendorPage));
        QVERIFY(!child<QStatusBar>("statusBar")->isVisible());
        QVERIFY(navigateAndWait(browser(), m_site.url(QStringLiteral("/s?kw=v"))));
        QVERIFY(child<QStatusBar>("statusBar")->isVisible());
        AppConfig::setVendorSiteAddress(QString());
    }

    void unload_whenIdle_storesChoicesAndBringsCoverBack()
    {
        CoverWindow cover;
        // Hidden first, so that its being visible at the end can only come from closing the search
        // window.
        cover.hide();
        openWindow();
        child<QComboBox>("delayCombo")->setCurrentIndex(7);
        child<QCheckBox>("removeSpacesCheck")->setChecked(false);
        child<QCheckBox>("onlyFreeCheck")->setChecked(true);
        QVERIFY(m_window->close());
        QCOMPARE(readText(SearchRateLimit), QStringLiteral("7"));
        QCOMPARE(readText(SearchRemoveTitleSpaces), QStringLiteral("0"));
        QCOMPARE(readText(SearchOnlyFreeFiles), QStringLiteral("1"));
        QVERIFY(!WindowRegistry::isLoaded(WindowKey::Search));
        QVERIFY(cover.isVisible());
        // The registry entry is gone as soon as close() returns, but the object itself is deleted
        // later from the event loop, so this has to be polled.
        QTRY_VERIFY(!m_window); // deleted on close
    }

    void unload_whileAnalysing_isRefused()
    {
        openWindow();
        // The row is put in directly, which saves the login and the harvest that this test does
        // not need.
        m_window->harvestList().addEntry(QStringLiteral("t"), m_site.url(QStringLiteral("/d1")),
                                         QString(), QString(), QString());
        ScriptedPrompter prompter;
        prompter.expectMessage(QStringLiteral("请先停止工作才能关闭窗口！"));
        // The close is tried while the row is handed over.
        bool closed = true;
        // Both flags start with the value that fails the test, so it cannot pass if the callback
        // never runs.
        bool analysing = false;
        // The engine's list receives a row in the middle of the analysis, which is the moment to
        // try the close. Naming the window as context drops the connection with it, which matters
        // because the engine outlives this test.
        QObject::connect(&m_engine.list(), &QAbstractItemModel::rowsInserted, m_window, [&] {
            analysing = m_window->isAnalysing();
            closed = m_window->close();
        });
        m_window->findChild<QAction*>(QStringLiteral("analyseAllAction"))->trigger();
        QVERIFY(analysing);
        QVERIFY(!closed);
        QVERIFY(WindowRegistry::isLoaded(WindowKey::Search));
        QVERIFY(m_window->isVisible());
        QVERIFY(prompter.allAnswered());
        // A recorded message is text split by "|", and its first part is the look it was shown
        // with.
        QCOMPARE(prompter.shownMessages().value(0).section('|', 0, 0),
                 ScriptedPrompter::lookName(MessageLook::Error));
    }

    void analyseButton_emptyList_tellsSo()
    {
        openWindow();
        ScriptedPrompter prompter;
        prompter.expectMessage(QStringLiteral("列表没有数据哦！"));
        child<QPushButton>("analyseButton")->click();
        QVERIFY(prompter.allAnswered());
        QVERIFY(child<QPushButton>("analyseButton")->isEnabled());
    }

    void scriptDialogBox_switchesSilence()
    {
        openWindow();
        // The box is checked after loading, so this first click turns silence off, for the main
        // browser only. The counter browser stays silent.
        child<QCheckBox>("silentCheck")->click();
        QVERIFY(!browser().Silent());
        QVERIFY(child<WebBrowser>("counterBrowser")->Silent());
        child<QCheckBox>("silentCheck")->click();
        QVERIFY(browser().Silent());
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
        const QString before = browser().LocationURL();
        const QString target = m_site.url(QStringLiteral("/s?kw=open"));
        ScriptedPrompter prompter;
        // The scripted answer has blanks on both sides, which must be gone from the opened
        // address. An empty optional stands for cancelling the input.
        prompter.expectInput(
            QStringLiteral("请输入需要打开的网址："),
            answered ? std::optional<QString>(QStringLiteral("  ") + target + QStringLiteral(" "))
                     : std::nullopt);
        QSignalSpy done(&browser(), &WebBrowser::DocumentComplete);
        action(QStringLiteral("openAddressAction"))->trigger();
        if (answered) {
            QVERIFY(done.wait(10000));
            QCOMPARE(browser().LocationURL(), target);
        } else {
            // Waiting half a second in vain shows that cancelling starts no page load.
            QVERIFY(!done.wait(500));
            QCOMPARE(browser().LocationURL(), before);
        }
    }

    void splitter_keepsWithinBounds_data()
    {
        QTest::addColumn<int>("requested");
        QTest::addColumn<bool>("kept");
        // 200 lies within the bounds at the window size used below; the other two values lie
        // beyond the lower and the upper one.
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
        const QStatusBar* statusBar = child<QStatusBar>("statusBar");
        // The central widget does not include the status bar, so its height is added back while it
        // is visible.
        const int clientHeight = m_window->centralWidget()->height() +
                                 (statusBar->isVisible() ? statusBar->height() : 0);
        // The list keeps room for its header and two rows.
        const int lowest = child<QSplitter>("paneSplitter")->height() - divider()->height() - 60;
        // A place outside the bounds is not moved to the nearest one. It becomes four fifths of
        // the client height, or the lowest place if that is higher up. With a client height of 550
        // and a lowest place of 485, both 5000 and -10 would give 440.
        const int expected = kept ? requested : qMin(clientHeight * 4 / 5, lowest);
        QCOMPARE(m_window->splitterTop(), expected);
        QCOMPARE(divider()->y(), expected);
        QCOMPARE(child<QWidget>("browserPane")->height(), expected);
        QVERIFY(child<QWidget>("listPane")->y() > expected);
        QVERIFY(child<QTreeView>("resultList")->height() > 0);
    }

    void splitter_dragMovesItAndReleaseAppliesLayout()
    {
        openWindow();
        m_window->resize(800, 600);
        m_window->setSplitterTop(300);
        QWidget* bar = divider();
        // Pressed 2 pixels into the handle and moved to -98, the pointer travels 100 pixels up,
        // which takes the divider from 300 to 200.
        sendMouse(bar, QEvent::MouseButtonPress, QPoint(10, 2), Qt::LeftButton);
        sendMouse(bar, QEvent::MouseMove, QPoint(10, 2 - 100), Qt::LeftButton);
        QCOMPARE(bar->y(), 200);
        // Positions are relative to the handle, which has moved along. Its point at 2 is now 202
        // in the splitter, the same place the pointer reached with 300 - 98.
        sendMouse(bar, QEvent::MouseButtonRelease, QPoint(10, 2), Qt::NoButton);
        QCOMPARE(m_window->splitterTop(), 200);
        QCOMPARE(child<QWidget>("browserPane")->height(), 200);
    }

    void minimumSize_isKept()
    {
        openWindow();
        // Far below the minimum of 600 by 333 checked next, so the window has to refuse the
        // requested size.
        m_window->resize(100, 100);
        QVERIFY(m_window->width() >= 600);
        QVERIFY(m_window->height() >= 333);
        // At the smallest size the list is still there to see.
        m_window->resize(m_window->minimumSize());
        QTRY_VERIFY(child<QTreeView>("resultList")->height() >= 40);
        QVERIFY(child<QWidget>("browserPane")->height() > 0);
    }

private:
    // Finds a child of the open window by object name. A wrong name ends the run through qFatal,
    // so callers can use the result without a null check. It needs m_window, so openWindow must
    // come first.
    template <typename Widget> Widget* child(const char* name) const
    {
        auto* widget = m_window->findChild<Widget*>(QString::fromLatin1(name));
        if (!widget)
            qFatal("no child %s", name);
        return widget;
    }

    WebBrowser& browser() const { return *child<WebBrowser>("browser"); }
    QPushButton* addAllButton() const { return child<QPushButton>("addAllButton"); }
    // The handle between the browser pane and the list pane.
    QWidget* divider() const { return child<QSplitter>("paneSplitter")->handle(1); }

    // Opens the window under test and returns once the main browser has finished the site's home
    // page. m_window is set before the wait because browser() finds the browser through it.
    // Settings meant to be read on load must be written before this call.
    void openWindow()
    {
        m_window = new SearchWindow(m_engine, m_facts);
        m_window->load();
        QTRY_VERIFY_WITH_TIMEOUT(
            !browser().Busy() && browser().LocationURL().startsWith(m_site.url()), 15000);
    }

    // The site forgets the login: the user id cookie goes empty.
    void logout()
    {
        // The site sets the cookie to an empty value, which does not count as an id. A window that
        // already knows an id keeps it, because reading such a cookie does not clear the earlier
        // one.
        QVERIFY(navigateAndWait(
            browser(), m_site.url(QStringLiteral("/cookie/set?name=xk.passport.uid&value="))));
    }

    // Logs in the way a user does, by filling in and submitting the site's form, so that the
    // window picks up the id from the resulting cookie. Tests that expect harvested rows call it
    // after openWindow.
    void login()
    {
        // The local name hides the method of the same name, so the call has to go through this.
        WebBrowser& browser = this->browser();
        QVERIFY(navigateAndWait(browser, m_site.url(QStringLiteral("/login"))));
        const HtmlDocument form = browser.Document();
        QVERIFY(!form.isNull());
        HtmlElement submit;
        // The two text fields are told apart by name and the button by its type. The button is
        // only remembered here and clicked after the loop, when both fields are filled.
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
        QTRY_COMPARE_WITH_TIMEOUT(m_window->siteUserId(), QStringLiteral("12345"), 10000);
        // The id may arrive before the page after the login has finished. Waiting for that page
        // keeps its completion from being taken for that of the caller's next navigation.
        QTRY_VERIFY_WITH_TIMEOUT(!browser.Busy(), 10000);
    }

    // Reduces the rows to their item numbers, in list order. The prefix is cut off by length, not
    // compared, so an address of another form shows up as odd text in the caller's comparison.
    QStringList rowIds() const
    {
        QStringList ids;
        const QString prefix = m_site.url(QStringLiteral("/Download.aspx?SoftID="));
        for (const ResourceEntry& entry : m_window->harvestList().entries())
            ids << entry.address.mid(prefix.size());
        return ids;
    }

    QAction* action(const QString& name) const { return m_window->findChild<QAction*>(name); }

    // Delivers one mouse event straight to the widget and returns after it was handled, so the
    // caller can check the effect on the next line. The position is relative to the widget.
    static void sendMouse(QWidget* widget, QEvent::Type type, QPoint pos, Qt::MouseButtons buttons)
    {
        // In Qt a move event is caused by no button, and the buttons argument tells what is held
        // down. Press and release name the left button as their cause.
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, pos, widget->mapToGlobal(pos), button, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &event);
    }

    FakeSiteProcess m_site;
    QTemporaryDir m_folder;
    // Fixed facts instead of those of the machine, so the text expected in status panel 5 is
    // known.
    SystemFacts m_facts{QStringLiteral("64"), QString(), QStringLiteral("IE11仿真")};
    // Becomes null by itself when the window is deleted on close, which keeps cleanup from
    // deleting it a second time.
    QPointer<SearchWindow> m_window;
};

ZIYUAN_TEST_MAIN(TestWebSearch)
#include "test_searchwindow.moc"
