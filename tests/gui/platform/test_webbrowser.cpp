/*
 * Drives a WebBrowser against local pages, a fake site and a socket that never replies, and checks
 * the signals it emits together with the state it reports. Every test builds its own browser,
 * usually loads a page with navigateAndWait, and then reads the outcome through snapshot,
 * LocationURL or LocationName. The temporary folder and the fake site are shared, so they are
 * prepared once before the first test.
 */
#include "gui/platform/webbrowser.h"
#include "support/browserwait.h"
#include "support/fakesiteprocess.h"
#include "support/scriptedprompter.h"
#include "support/guitestmain.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>

class TestWebBrowser : public QObject
{
    Q_OBJECT

private slots:
    // A failed check here makes Qt Test skip the test functions, so none of them runs without a
    // usable folder and a started site.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(m_site.start());
    }

    void navigate_localPage_reportsCompletionAndGivesSnapshot()
    {
        const QString path = writePage(
            m_dir.path(), QStringLiteral("a.htm"),
            QStringLiteral("<html><head><title>第一页</title></head><body><p>内容&nbsp;x</p>"
                           "</body></html>"));
        WebBrowser browser;
        // The spies must exist before the navigation starts, because a QSignalSpy records only
        // what is emitted after it was attached.
        QSignalSpy status(&browser, &WebBrowser::StatusTextChange);
        QSignalSpy titles(&browser, &WebBrowser::TitleChange);
        QSignalSpy before(&browser, &WebBrowser::BeforeNavigate2);
        QVERIFY(navigateAndWait(browser, path));
        QVERIFY(!browser.Busy());
        QCOMPARE(status.last().at(0).toString(), QStringLiteral("完成"));
        QVERIFY(!titles.isEmpty());
        QCOMPARE(titles.last().at(0).toString(), QStringLiteral("第一页"));
        QVERIFY(!before.isEmpty());

        const std::optional<PageSnapshot> page = browser.snapshot();
        QVERIFY(page);
        // The browser was given a plain path but reports a file address, so the path is converted
        // before comparing.
        QCOMPARE(page->url, QUrl::fromLocalFile(path).toString());
        QVERIFY(page->html.startsWith(QLatin1String("<html>")));
        // The entity has to come back as markup. Plain page text would hold the no-break space
        // character itself and fail this check.
        QVERIFY(page->html.contains(QStringLiteral("内容&nbsp;x")));
    }

    void snapshot_beforeAnyPage_isNothing()
    {
        WebBrowser browser;
        QVERIFY(!browser.snapshot(500));
        // An element lookup without a page must fail within the given limit instead of waiting for
        // a document to appear.
        QVERIFY(!browser.click(QStringLiteral("a"), 0, 500));
        QVERIFY(!browser.Busy());
        browser.GoBack(); // no history: ignored
        browser.GoForward();
        QVERIFY(browser.LocationURL().isEmpty() || browser.LocationURL() == "about:blank");
    }

    void aboutBlank_hasEmptyDocument()
    {
        WebBrowser browser;
        QVERIFY(navigateAndWait(browser, QStringLiteral("about:blank")));
        const std::optional<PageSnapshot> page = browser.snapshot();
        QVERIFY(page);
        QCOMPARE(page->url, QStringLiteral("about:blank"));
        QVERIFY(!page->html.contains(QLatin1String("<a")));
    }

    void liveElements_valueWriteAndClick_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("plain") << QStringLiteral("user1");
        // Quotes, a backslash and a closing script tag would each break the write if the value
        // were pasted unescaped into script or markup.
        QTest::newRow("quotes and backslash") << QStringLiteral("a\"b'c\\d</script>");
        QTest::newRow("chinese") << QStringLiteral("用户名");
    }

    void liveElements_valueWriteAndClick()
    {
        QFETCH(QString, value);
        // The button copies the value of input b into the page title, so the title proves that the
        // page itself sees the written value, not just that the call returned true.
        const QString path = writePage(
            m_dir.path(), QStringLiteral("form.htm"),
            QStringLiteral("<html><body><input name=a><input name=b>"
                           "<button onclick=\"document.title=document.getElementsByName('b')[0]"
                           ".value\">go</button></body></html>"));
        WebBrowser browser;
        QVERIFY(navigateAndWait(browser, path));
        // The index counts from 0 among elements of that tag, so 1 is input b. The upper-case tag
        // name must match as well. Further down, index 2 fails because the page has two inputs.
        QVERIFY(browser.setValue(QStringLiteral("INPUT"), 1, value));
        QSignalSpy titles(&browser, &WebBrowser::TitleChange);
        QVERIFY(browser.click(QStringLiteral("button"), 0));
        QTRY_COMPARE_WITH_TIMEOUT(browser.LocationName(), value, 5000);
        // Elements that do not exist are reported, not acted on.
        QVERIFY(!browser.setValue(QStringLiteral("input"), 2, value));
        // A tag name containing a quote and a bracket must simply find nothing, even if it ends up
        // inside a selector or script.
        QVERIFY(!browser.click(QStringLiteral("a\"]"), 0));
    }

    void scriptDialogs_silentSuppressesThem_data()
    {
        QTest::addColumn<bool>("silent");
        QTest::addColumn<QString>("expectedTitle");
        // The page writes the answer of its confirm box into the title. A silenced box counts as
        // refused and gives "no", while the scripted Yes gives "yes".
        QTest::newRow("silent") << true << QStringLiteral("no");
        QTest::newRow("shown") << false << QStringLiteral("yes");
    }

    void scriptDialogs_silentSuppressesThem()
    {
        QFETCH(bool, silent);
        QFETCH(QString, expectedTitle);
        const QString path =
            writePage(m_dir.path(), QStringLiteral("dialogs.htm"),
                      QStringLiteral("<html><body><script>alert('提醒');"
                                     "document.title = confirm('继续？') ? 'yes' : 'no';"
                                     "</script></body></html>"));
        ScriptedPrompter prompter;
        // The script runs while the page loads, so the dialogs appear during navigateAndWait and
        // their answers must be queued before it.
        if (!silent) {
            prompter.expectMessage(QStringLiteral("提醒"));
            prompter.expectMessage(QStringLiteral("继续？"), PromptAnswer::Yes);
        }
        WebBrowser browser;
        browser.setSilent(silent);
        QCOMPARE(browser.Silent(), silent);
        QVERIFY(navigateAndWait(browser, path));
        QTRY_COMPARE_WITH_TIMEOUT(browser.LocationName(), expectedTitle, 5000);
        QVERIFY(prompter.allAnswered());
    }

    void newWindow_opensInSameBrowser()
    {
        WebBrowser browser;
        QVERIFY(navigateAndWait(browser, m_site.url(QStringLiteral("/cookie/popup"))));
        // Counted after the page has loaded and compared again at the end, so a popup that got a
        // window of its own would show as a difference.
        const int windowsBefore = QApplication::topLevelWidgets().size();
        QSignalSpy newWindow(&browser, &WebBrowser::NewWindow2);
        QVERIFY(browser.click(QStringLiteral("a"), 0));
        QTRY_VERIFY_WITH_TIMEOUT(!newWindow.isEmpty(), 10000);
        QCOMPARE(newWindow.first().at(0).toString(), m_site.url(QStringLiteral("/cookie/echo")));
        QTRY_COMPARE_WITH_TIMEOUT(browser.LocationURL(), m_site.url(QStringLiteral("/cookie/echo")),
                                  10000);
        QCOMPARE(QApplication::topLevelWidgets().size(), windowsBefore);
    }

    void windowClose_isRefused()
    {
        const QString path = writePage(m_dir.path(), QStringLiteral("close.htm"),
                                       QStringLiteral("<html><body>x</body></html>"));
        WebBrowser browser;
        QVERIFY(navigateAndWait(browser, path));
        QSignalSpy closing(&browser, &WebBrowser::WindowClosing);
        // Opening into _self is the usual way to let a script close a window it did not open, so
        // that the close request reaches the browser.
        browser.evaluate(QStringLiteral("window.open('', '_self'); window.close(); 1"));
        QTRY_VERIFY_WITH_TIMEOUT(!closing.isEmpty(), 5000);
        // The refusal shows in the page still being readable and the address being unchanged after
        // the request was signalled.
        QVERIFY(browser.snapshot());
        QCOMPARE(browser.LocationURL(), QUrl::fromLocalFile(path).toString());
    }

    void history_backAndForward()
    {
        const QString first = writePage(m_dir.path(), QStringLiteral("h1.htm"),
                                        QStringLiteral("<html><body>1</body></html>"));
        const QString second = writePage(m_dir.path(), QStringLiteral("h2.htm"),
                                         QStringLiteral("<html><body>2</body></html>"));
        WebBrowser browser;
        QVERIFY(navigateAndWait(browser, first));
        QVERIFY(navigateAndWait(browser, second));
        // Attached after both page loads, so the waits below react to the history moves alone.
        // Each wait needs a new completion after it begins.
        QSignalSpy done(&browser, &WebBrowser::DocumentComplete);
        browser.GoBack();
        QVERIFY(done.wait(10000));
        QCOMPARE(browser.LocationURL(), QUrl::fromLocalFile(first).toString());
        browser.GoForward();
        QVERIFY(done.wait(10000));
        QCOMPARE(browser.LocationURL(), QUrl::fromLocalFile(second).toString());
        browser.GoForward(); // at the end: ignored
        QCOMPARE(browser.LocationURL(), QUrl::fromLocalFile(second).toString());
    }

    void neverAnsweringServer_staysBusyWithoutHangOrCrash()
    {
        QTcpServer silentServer; // accepts and never answers
        QVERIFY(silentServer.listen(QHostAddress::LocalHost));
        // Created on the heap so that the test picks the moment of destruction, while silentServer
        // still holds the connection open.
        auto* browser = new WebBrowser;
        browser->Navigate(
            QStringLiteral("http://127.0.0.1:%1/never").arg(silentServer.serverPort()));
        // Busy has to be true as soon as Navigate returns, before the event loop has run.
        QVERIFY(browser->Busy());
        QTest::qWait(300);
        QVERIFY(browser->Busy());
        // Whatever the snapshot gives, it comes back within its deadline.
        QElapsedTimer timer;
        timer.start();
        browser->snapshot(1000);
        // The limit passed is 1000 ms. The check allows 5000 to leave room for a slow machine, and
        // the result itself does not matter.
        QVERIFY(timer.elapsed() < 5000);
        delete browser; // closing while the page still loads
    }

private:
    // Holds the pages the tests write. The folder and its contents are removed with the test
    // object.
    QTemporaryDir m_dir;
    FakeSiteProcess m_site;
};

ZIYUAN_TEST_MAIN(TestWebBrowser)
#include "test_webbrowser.moc"
