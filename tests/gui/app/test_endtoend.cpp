#include "app/programwindows.h"
#include "core/base/exitsequence.h"
#include "core/base/settingscatalogue.h"
#include "core/base/settingsstore.h"
#include "core/base/userpaths.h"
#include "core/download/downloaditem.h"
#include "core/download/downloadlist.h"
#include "core/harvest/harvestlist.h"
#include "core/net/sharedcookiejar.h"
#include "core/net/sharedcookies.h"
#include "core/net/urlcache.h"
#include "gui/dialogs/savefolderdialog.h"
#include "gui/platform/webbrowser.h"
#include "gui/platform/windowregistry.h"
#include "gui/search/searchwindow.h"
#include "support/browserwait.h"
#include "support/fakesiteprocess.h"
#include "support/guitestmain.h"
#include "support/scriptedprompter.h"
#include "support/tinyproxyprocess.h"
#include "support/whenready.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <algorithm>
#include <functional>

using namespace SettingsCatalogue;

namespace {

// Warnings the program prints (its own and Qt's about its widgets) fail the road; the
// browser engine's own chatter goes to other categories and is left alone.
QStringList& printedWarnings()
{
    // Built on first use, so the handler can append to it however early the first message arrives.
    static QStringList warnings;
    return warnings;
}

// The handler that was in place before the test began; recordWarnings passes messages on to it and
// cleanupTestCase installs it again.
QtMessageHandler previousHandler = nullptr;

// Keeps a message only if it is a warning or critical, comes from one of the three listed sources
// and is no platform note. A warning in the category "js", for example, is not kept. Kept or not,
// the message goes on to the previous handler, so the normal test output loses nothing.
void recordWarnings(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    // A message can come without a category. It then counts as "default"; an empty name would
    // match none of the tests below and the warning would be lost.
    const QByteArray category(context.category ? context.category : "default");
    // What the offscreen platform and the browser engine say about the machine is not the
    // program's.
    static const QStringList platformNotes{QStringLiteral("This plugin does not support"),
                                           QStringLiteral("No suitable graphics backend")};
    const bool platformNote =
        std::any_of(platformNotes.begin(), platformNotes.end(),
                    [&](const QString& note) { return text.startsWith(note); });
    if ((type == QtWarningMsg || type == QtCriticalMsg) && !platformNote &&
        (category == "default" || category.startsWith("qt.widgets") ||
         category.startsWith("qt.core")))
        printedWarnings() << text;
    if (previousHandler)
        previousHandler(type, context, text);
}

// Runs a program to its end and returns true only for a normal exit with code 0. A program that
// cannot be started, or that takes longer than two minutes, gives false and leaves output
// untouched; the QProcess destructor kills one that is still running.
bool run(const QString& program, const QStringList& arguments, QByteArray* output = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(120000))
        return false;
    if (output)
        *output = process.readAllStandardOutput();
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

QString fixtureScript()
{
    return QStringLiteral(ZIYUAN_TEST_DATA_DIR "/core/word/fixtures/wordfixtures.py");
}

// True when the document still carries the header or footer marker of the fixtures.
bool hasHeaderMarkers(const QString& docx)
{
    QByteArray json;
    // A dump that fails counts as "markers still there", so a caller that waits for them to vanish
    // goes on waiting instead of accepting a file it could not read.
    if (!run(QStringLiteral("/usr/bin/python3"), {fixtureScript(), QStringLiteral("dump"), docx},
             &json))
        return true;
    const QJsonObject texts = QJsonDocument::fromJson(json).object()["texts"].toObject();
    for (auto it = texts.begin(); it != texts.end(); ++it) {
        const QString text = it.value().toString();
        if (text.contains(QLatin1String("HDRMARK")) || text.contains(QLatin1String("FTRMARK")))
            return true;
    }
    return false;
}

// The visible top-level window of a class, if any.
template <class Window> Window* shownWindow()
{
    // The list of top-level widgets includes hidden ones, hence the visibility check. With several
    // visible windows of the class, the first in the list is taken.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* window = qobject_cast<Window*>(widget); window && window->isVisible())
            return window;
    }
    return nullptr;
}

// Lists the files at any depth as sorted paths relative to the folder, so two listings can be
// compared with ==. A file directly in the folder appears as its bare name, one deeper down with
// its subfolder in front, so a comparison with plain names also shows that nothing landed in a
// subfolder.
QStringList filesUnder(const QString& folder)
{
    QStringList names;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        names << QDir(folder).relativeFilePath(it.next());
    names.sort();
    return names;
}

} // namespace

// The program as a user meets it: the cover, the search window with its login and its
// harvest, the download window on both roads, the Word tool, the cache viewer, the exit.
class TestEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    // The order matters. The handler comes first so that start-up warnings are caught, the
    // documents exist before the site is started on their folder, and the site address, the
    // terminator and the settings are in place before the program starts.
    void initTestCase()
    {
        previousHandler = qInstallMessageHandler(recordWarnings);
        QVERIFY(m_scratch.isValid());
        m_documents = m_scratch.filePath(QStringLiteral("site-documents"));
        // The slash at the end is needed: later steps form file paths by joining this string and a
        // name without a separator.
        m_saveFolder = m_scratch.filePath(QStringLiteral("downloads")) + QLatin1Char('/');
        QVERIFY(QDir().mkpath(m_documents));
        makeSiteDocuments();
        QVERIFY(m_site.start({QStringLiteral("--documents"), m_documents}));
        m_site.useAsSite();
        // The exit step sets a flag here, and the test process lives on, so leaveTheProgram can
        // still look at the cache afterwards.
        ExitSequence::setTerminator([this] { m_exited = true; });

        // A user who has set the save folder once and lets harvests use it.
        SettingsCatalogue::write(SaveFolder, m_saveFolder);
        SettingsCatalogue::write(PromptSaveFolderOnHarvest, QStringLiteral("0"));
        // Method 2 serves the first download round; the second round switches to method 1 in the
        // options dialog.
        SettingsCatalogue::write(DownloadMethod, QStringLiteral("2"));
        SettingsCatalogue::write(DuplicateNamePolicy, QStringLiteral("2"));
        m_program = std::make_unique<ProgramWindows>();
        m_program->start();
    }

    // Destroys the program while the site and the proxy are still there, and while its messages
    // still pass through recordWarnings.
    void cleanupTestCase()
    {
        m_program.reset();
        qInstallMessageHandler(previousHandler);
    }

    // QVERIFY and QCOMPARE return only from the function they stand in, so a step that failed
    // comes back here just like one that passed. The check after each step stops the road at the
    // first failure; without it the next step would work on state that was not set up, such as a
    // null m_search.
    void userRoad()
    {
        ScriptedPrompter prompter; // any dialog the road does not expect fails it
        // Points to the local object above, so the steps can use it only while userRoad runs. They
        // announce a message through it before they do what brings the message up.
        m_prompter = &prompter;

        openSearchWindow();
        if (QTest::currentTestFailed())
            return;
        logInThroughThePage();
        if (QTest::currentTestFailed())
            return;
        searchAndHarvestEveryPage();
        if (QTest::currentTestFailed())
            return;
        analyseAllAndDownload();
        if (QTest::currentTestFailed())
            return;
        downloadAgainThroughAProxyAfterTheLoginExpired();
        if (QTest::currentTestFailed())
            return;
        stripHeadersOfTheDownloads();
        if (QTest::currentTestFailed())
            return;
        copyAPageOutOfTheCache();
        if (QTest::currentTestFailed())
            return;
        downloadALinkOfAnItemPage();
        if (QTest::currentTestFailed())
            return;
        leaveTheProgram();
        // Unexpected dialogs fail the road when they appear; this catches the reverse, an
        // announced message that did not come.
        QVERIFY(prompter.allAnswered());
        QVERIFY2(printedWarnings().isEmpty(), qPrintable(printedWarnings().join('\n')));
    }

private:
    // Files the stand-in site serves for some of the items the search finds: a .docx with
    // headers as Word writes it, a PDF the site calls .doc, a Word 97 document with headers.
    void makeSiteDocuments()
    {
        const QString python = QStringLiteral("/usr/bin/python3");
        // The number in a file name is the id of the item it belongs to. The three files lead to
        // three different results in the first download: 101 is saved as .docx, 103 as .pdf and
        // 104 without an extension.
        const QString docx = m_documents + "/101.docx";
        QVERIFY(run(python, {fixtureScript(), QStringLiteral("docx"), docx}));
        QVERIFY(run(python, {fixtureScript(), QStringLiteral("wordflags"), docx}));
        // With a profile folder of its own, the conversion depends neither on the user's office
        // settings nor on an office that is already running.
        const QString office = m_scratch.filePath(QStringLiteral("office-profile"));
        QVERIFY(run(QStringLiteral("soffice"),
                    {"-env:UserInstallation=" + QUrl::fromLocalFile(office).toString(),
                     QStringLiteral("--headless"), QStringLiteral("--convert-to"),
                     QStringLiteral("doc"), QStringLiteral("--outdir"), m_scratch.path(), docx}));
        // The converter names its result after the input, so 101.docx comes out as 101.doc. Item
        // 104 needs it under its own id.
        QVERIFY(
            QFile::rename(m_scratch.filePath(QStringLiteral("101.doc")), m_documents + "/104.doc"));
        // The name says .doc and the first bytes say %PDF, so the saved file shows which of the
        // two decides the extension.
        QFile pdf(m_documents + "/103.doc");
        QVERIFY(pdf.open(QIODevice::WriteOnly));
        pdf.write("%PDF-1.4\n1 0 obj << /Type /Catalog >> endobj\ntrailer << >>\n%%EOF\n");
    }

    // Goes from the cover to the search window as a user would and sets m_search, which browser()
    // and the later steps depend on.
    void openSearchWindow()
    {
        auto* button = m_program->cover().findChild<QPushButton*>(QStringLiteral("searchButton"));
        QVERIFY(button);
        button->click();
        QTRY_VERIFY_WITH_TIMEOUT(WindowRegistry::find(WindowKey::Search), 10000);
        m_search = qobject_cast<SearchWindow*>(WindowRegistry::find(WindowKey::Search));
        QVERIFY(m_search && m_search->isVisible());
        QVERIFY(m_program->cover().isHidden());
        QTRY_VERIFY_WITH_TIMEOUT(
            !browser().Busy() && browser().LocationURL().startsWith(m_site.url()), 15000);
        m_search->findChild<QComboBox*>(QStringLiteral("delayCombo"))->setCurrentIndex(0);
    }

    // As a user does: the site's login link, the form, its submit button.
    void logInThroughThePage()
    {
        QVERIFY(navigateAndWait(browser(), m_site.url(QStringLiteral("/login"))));
        const HtmlDocument form = browser().Document();
        // The button is kept until the loop has ended. A click inside the loop could send the form
        // with a field still empty if the button stood before it in the page.
        HtmlElement submit;
        for (const HtmlElement& input : form.getElementsByTagName(QStringLiteral("input"))) {
            const QString name = input.attribute(QStringLiteral("name"));
            if (name == QLatin1String("UserName"))
                QVERIFY(browser().setValue(input, QStringLiteral("demo")));
            else if (name == QLatin1String("PassWord"))
                QVERIFY(browser().setValue(input, QStringLiteral("secret")));
            else if (input.attribute(QStringLiteral("type")) == QLatin1String("submit"))
                submit = input;
        }
        QVERIFY(browser().click(submit));
        // The id in the search window shows that the login was accepted and noticed by the
        // program; a finished page alone could also be a refused login.
        QTRY_COMPARE_WITH_TIMEOUT(m_search->siteUserId(), QStringLiteral("12345"), 10000);
        // The id can be known before the page after the login has settled, and the next step
        // navigates the same browser.
        QTRY_VERIFY_WITH_TIMEOUT(!browser().Busy(), 10000);
    }

    void searchAndHarvestEveryPage()
    {
        QVERIFY(navigateAndWait(browser(), m_site.url(QStringLiteral("/"))));
        const HtmlDocument home = browser().Document();
        for (const HtmlElement& input : home.getElementsByTagName(QStringLiteral("input"))) {
            if (input.attribute(QStringLiteral("name")) == QLatin1String("kw"))
                QVERIFY(browser().setValue(input, QStringLiteral("数学")));
        }
        QSignalSpy loaded(&browser(), &WebBrowser::DocumentComplete);
        for (const HtmlElement& input : home.getElementsByTagName(QStringLiteral("input"))) {
            if (input.attribute(QStringLiteral("type")) == QLatin1String("submit"))
                QVERIFY(browser().click(input));
        }
        // Right after the click the browser may still rest on the old page, so asking Busy alone
        // could let the test run on too early. First a page has to complete, then the browser has
        // to come to rest.
        QVERIFY(loaded.wait(10000));
        QTRY_VERIFY_WITH_TIMEOUT(!browser().Busy(), 10000);
        // The home address has no query, so the keyword parameter shows that this is the result of
        // the search and not the home page loaded again.
        QVERIFY(browser().LocationURL().contains(QLatin1String("kw=")));

        auto* addAll = m_search->findChild<QPushButton*>(QStringLiteral("addAllButton"));
        addAll->click(); // follows the pages to the last one
        // There is no waiting between the click and these checks: the walk through the result
        // pages has to be finished when click() returns, with this label on the button and the
        // rows in the list.
        QCOMPARE(addAll->text(), QStringLiteral("加入全部到列表"));
        QCOMPARE(m_search->harvestList().count(), 12); // four pages of three
    }

    // "分析全部": before the hand-over the program asks where the files go; the user
    // confirms the folder with the names taken from the titles.
    void analyseAll()
    {
        // The answer is prepared before the action is triggered, because the folder dialog is open
        // while trigger() is still running. The function given to whenReady returns false as long
        // as no chooser is visible and true once it has filled in the dialog and confirmed it.
        bool chooserAnswered = false;
        whenReady(this, [&] {
            auto* chooser = shownWindow<SaveFolderDialog>();
            if (!chooser)
                return false;
            chooser->findChild<QComboBox*>(QStringLiteral("folderCombo"))
                ->setEditText(m_saveFolder);
            chooser->findChild<QRadioButton*>(QStringLiteral("titleNameOption"))->setChecked(true);
            chooser->findChild<QPushButton*>(QStringLiteral("okButton"))->click();
            chooserAnswered = true;
            return true;
        });
        m_search->findChild<QAction*>(QStringLiteral("analyseAllAction"))->trigger();
        // Checked without a wait, so the dialog must have been opened and closed within trigger().
        QVERIFY(chooserAnswered);
    }

    // Waits until no row is pending, whatever the outcome. A failed row counts as ended too, so
    // callers check for Completed themselves. When 90 seconds are not enough, the failure text
    // gives name, state number, percentage and type of the rows, one row to a line, which shows
    // where the downloads got stuck.
    void waitUntilTheDownloadsEnd(QWidget* window)
    {
        if (!QTest::qWaitFor([this] { return allRowsEnded(); }, 90000)) {
            const DownloadList& list = m_program->engine().list();
            QStringList rows;
            for (const DownloadItem& row : list.items())
                rows << QStringLiteral("%1 %2 %3 %4")
                            .arg(row.name)
                            .arg(int(row.state))
                            .arg(row.percentText, row.type);
            QFAIL(qPrintable(rows.join(QLatin1Char('\n'))));
        }
        // The running light goes out once the scheduler has seen the list finished.
        QTRY_VERIFY_WITH_TIMEOUT(
            window->findChild<QWidget*>(QStringLiteral("runningLight"))->isHidden(), 10000);
    }

    // Reads the login from the shared cookie jar. A missing cookie and one with an empty value
    // both give an empty string; the second case is how the test later makes the site forget the
    // login.
    QString siteUserId() const
    {
        for (const QNetworkCookie& cookie :
             SharedCookies::jar()->cookiesForUrl(QUrl(m_site.url(QStringLiteral("/"))))) {
            if (cookie.name() == "xk.passport.uid")
                return QString::fromUtf8(cookie.value());
        }
        return {};
    }

    void analyseAllAndDownload()
    {
        analyseAll();
        QTRY_VERIFY_WITH_TIMEOUT(WindowRegistry::find(WindowKey::Download), 30000);
        QWidget* window = WindowRegistry::find(WindowKey::Download);
        QTRY_VERIFY_WITH_TIMEOUT(window->isVisible(), 10000);
        DownloadList& list = m_program->engine().list();
        // The rows can arrive after the window is visible. Starting with part of them would let
        // the wait for the end succeed while others are still to come.
        QTRY_COMPARE_WITH_TIMEOUT(list.rowCount(), 12, 30000);

        window->findChild<QPushButton*>(QStringLiteral("startButton"))->click();
        waitUntilTheDownloadsEnd(window);
        // waitUntilTheDownloadsEnd also returns when rows have failed, so the success of each one
        // is checked here.
        for (int row = 0; row < list.rowCount(); ++row)
            QCOMPARE(list.data(list.index(row, 0), DownloadList::StateRole).toInt(),
                     int(DownloadState::Completed));

        // Names from the titles, extensions from the bytes. The parallel road reads no
        // headers: a file whose bytes tell no type (a Word 97 file whose text stream does
        // not come first) keeps the title alone.
        const QString title = QStringLiteral("数学同步练习第%1套");
        QStringList expected{title.arg(101) + ".docx", title.arg(103) + ".pdf", title.arg(104)};
        // The items without a prepared document come as .doc. Three ids in each of four hundreds,
        // 101, 103, 104 up to 401, 403, 404, make twelve files for the twelve harvested rows.
        for (const int id : {201, 203, 204, 301, 303, 304, 401, 403, 404})
            expected << title.arg(id) + ".doc";
        expected.sort();
        const QStringList saved = filesUnder(m_saveFolder);
        QVERIFY2(saved == expected, qPrintable(saved.join(QLatin1Char(','))));

        // Every harvest row knows its file now: the open commands and "清除分析成功项" work.
        for (const ResourceEntry& entry : m_search->harvestList().entries()) {
            QVERIFY2(saved.contains(entry.savedFileName), qPrintable(entry.savedFileName));
            // Folder and name are joined without a separator, so the folder stored in the entry
            // has to end with a slash, as m_saveFolder does.
            QVERIFY(QFile::exists(entry.folder + entry.savedFileName));
            QVERIFY(entry.state.startsWith(QStringLiteral("成功")));
            QVERIFY(!entry.sizeKB.isEmpty());
        }
    }

    // The user switches to method 1 through a proxy in the options, sets up the automatic
    // login, and downloads everything once more after the site forgot the login: the
    // first files bring the login page, the program logs in again, and a second try of the
    // web-page rows brings the documents. Existing names get a counter (重命名).
    void downloadAgainThroughAProxyAfterTheLoginExpired()
    {
        // The proxy has to run before the options dialog is filled in, because its port is read
        // from the running process.
        QVERIFY(m_proxy.start());
        DownloadEngine& engine = m_program->engine();
        DownloadList& list = engine.list();
        QWidget* window = WindowRegistry::find(WindowKey::Download);

        bool optionsSaved = false;
        // Prepared before the action is triggered, as in analyseAll. Here the result is waited for
        // afterwards, so the dialog may also be answered after trigger() has returned.
        whenReady(this, [&] {
            QWidget* dialog = WindowRegistry::find(WindowKey::Options);
            if (!dialog || !dialog->isVisible())
                return false;
            dialog->findChild<QRadioButton*>(QStringLiteral("method1Option"))->setChecked(true);
            dialog->findChild<QCheckBox*>(QStringLiteral("proxyCheck"))->setChecked(true);
            dialog->findChild<QLineEdit*>(QStringLiteral("proxyAddressEdit"))
                ->setText(QStringLiteral("127.0.0.1"));
            dialog->findChild<QLineEdit*>(QStringLiteral("proxyPortEdit"))
                ->setText(QString::number(m_proxy.port()));
            dialog->findChild<QPushButton*>(QStringLiteral("okButton"))->click();
            optionsSaved = true;
            return true;
        });
        window->findChild<QAction*>(QStringLiteral("optionsAction"))->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(optionsSaved, 10000);
        // The engine that already exists has to take over the new options, since the same one runs
        // the second round.
        QCOMPARE(engine.options().method, 1);
        QVERIFY(engine.options().proxyEnabled);

        window->findChild<QPushButton*>(QStringLiteral("webLoginButton"))->click();
        window->findChild<QLineEdit*>(QStringLiteral("loginAddressEdit"))
            ->setText(m_site.url(QStringLiteral("/login")));
        window->findChild<QLineEdit*>(QStringLiteral("accountEdit"))
            ->setText(QStringLiteral("demo"));
        window->findChild<QLineEdit*>(QStringLiteral("passwordEdit"))
            ->setText(QStringLiteral("secret"));
        // The address, account and password are filled in before the box is ticked. click() sends
        // the clicked signal as a user's mouse would, while setChecked() would send only toggled.
        window->findChild<QCheckBox*>(QStringLiteral("autoLoginCheck"))->click();
        QVERIFY(engine.options().autoLogin);

        // The site forgets the login.
        QVERIFY(navigateAndWait(
            browser(), m_site.url(QStringLiteral("/cookie/set?name=xk.passport.uid&value="))));
        // The changed cookie can reach the shared jar later than the page finishes. Downloads
        // started before that could still carry the old login, and the login page would not come.
        QTRY_VERIFY_WITH_TIMEOUT(siteUserId().isEmpty(), 10000);

        // With this choice a name that is taken gets a counter: the file of item 201 is there from
        // the first round, so the new one ends in "[001].doc".
        window->findChild<QRadioButton*>(QStringLiteral("renameOption"))->setChecked(true);
        // The question is put and answered within trigger(), so its answer is announced first, and
        // the list has to be empty as soon as the call returns.
        m_prompter->expectMessage(QStringLiteral("您确定要清空列表的所有信息吗？"),
                                  PromptAnswer::Yes);
        window->findChild<QAction*>(QStringLiteral("clearAllAction"))->trigger();
        QCOMPARE(list.rowCount(), 0);
        // Clearing the download list leaves the harvest list in the search window as it was, so
        // the same twelve entries can be handed over again without a new search.
        analyseAll();
        QTRY_COMPARE_WITH_TIMEOUT(list.rowCount(), 12, 30000);

        window->findChild<QPushButton*>(QStringLiteral("startButton"))->click();
        waitUntilTheDownloadsEnd(window);
        // The cookie was emptied above and the test itself does not log in again, so the returned
        // id shows that the automatic login ran.
        QTRY_COMPARE_WITH_TIMEOUT(siteUserId(), QStringLiteral("12345"), 30000);
        // The login page came first; its rows waited for the login instead of ending with it.
        for (const DownloadItem& row : list.items()) {
            QCOMPARE(row.state, DownloadState::Completed);
            // A row could be Completed and yet have saved the login page. The type "htm" would
            // give that away.
            QVERIFY2(row.type != QLatin1String("htm"), qPrintable(row.name));
        }
        // The files alone do not tell which way they came; the request in the proxy's log does.
        QVERIFY(m_proxy.log().contains("/Download.aspx?SoftID=101"));

        const QString title = QStringLiteral("数学同步练习第%1套");
        // Holds the files of both rounds. Items 101 and 103 appear twice, the second time with a
        // counter. Item 104 had no extension in the first round and gets .doc in this one; the two
        // names differ, so neither needs a counter. That makes six names, and the nine other items
        // add two each: 6 + 18 = 24 files.
        QStringList expected{
            title.arg(101) + ".docx",     title.arg(103) + ".pdf", title.arg(101) + "[001].docx",
            title.arg(103) + "[001].pdf", title.arg(104),          title.arg(104) + ".doc"};
        for (const int id : {201, 203, 204, 301, 303, 304, 401, 403, 404})
            expected << title.arg(id) + ".doc" << title.arg(id) + "[001].doc";
        expected.sort();
        const QStringList saved = filesUnder(m_saveFolder);
        QVERIFY2(saved == expected, qPrintable(saved.join(QLatin1Char(','))));
    }

    void stripHeadersOfTheDownloads()
    {
        auto* button = m_search->findChild<QAction*>(QStringLiteral("openWordToolAction"));
        // The action is used if the search window has one; otherwise the registry opens the same
        // window, and the rest of the step does not depend on the way taken.
        if (button)
            button->trigger();
        else
            WindowRegistry::open(WindowKey::WordTool);
        QTRY_VERIFY_WITH_TIMEOUT(WindowRegistry::find(WindowKey::WordTool), 10000);
        QWidget* tool = WindowRegistry::find(WindowKey::WordTool);
        const QString docx = m_saveFolder + QStringLiteral("数学同步练习第101套.docx");
        // The markers have to be there before the tool runs, or their absence afterwards would
        // prove nothing.
        QVERIFY(hasHeaderMarkers(docx) == true);
        tool->findChild<QLineEdit*>(QStringLiteral("folderEdit"))->setText(m_saveFolder);
        m_prompter->expectMessage(QStringLiteral("搜索完成！"));
        tool->findChild<QPushButton*>(QStringLiteral("searchButton"))->click();
        tool->findChild<QAction*>(QStringLiteral("stripAllAction"))->trigger();
        // The work may go on after trigger() has returned, so the file is read again and again. A
        // dump that fails while the file is being rewritten counts as "markers still there" and
        // simply leads to another try.
        QTRY_VERIFY_WITH_TIMEOUT(!hasHeaderMarkers(docx), 60000);
    }

    // The cache viewer lists what the browser fetched; the search page goes out through the
    // copy dialog.
    void copyAPageOutOfTheCache()
    {
        // The test does not create this folder, so the copy has to do it.
        const QString target = m_scratch.filePath(QStringLiteral("from-cache"));
        const QString home = m_site.url(QStringLiteral("/"));
        int listed = 0;
        bool copied = false;
        // The two dialogs are nested. This function runs once the viewer is visible; its click on
        // the copy button brings up the copy dialog, so the inner function that answers that
        // dialog, and the expected message, have to be prepared before the click. The viewer is
        // closed last, after the copying.
        whenReady(this, [&] {
            QWidget* viewer = WindowRegistry::find(WindowKey::CacheViewer);
            if (!viewer || !viewer->isVisible())
                return false;
            viewer->findChild<QPushButton*>(QStringLiteral("ownCacheButton"))->click();
            auto* list = viewer->findChild<QTreeWidget*>(QStringLiteral("cacheList"));
            listed = list->topLevelItemCount();
            for (int row = 0; row < list->topLevelItemCount(); ++row) {
                QTreeWidgetItem* item = list->topLevelItem(row);
                // The whole address has to match, so result pages, whose addresses continue with a
                // query, stay unselected and a single file is copied.
                if (item->text(0) == home)
                    item->setSelected(true);
            }
            whenReady(this, [&] {
                QWidget* dialog = WindowRegistry::find(WindowKey::CopyFiles);
                if (!dialog || !dialog->isVisible())
                    return false;
                dialog->findChild<QComboBox*>(QStringLiteral("destinationCombo"))
                    ->setEditText(target);
                dialog->findChild<QPushButton*>(QStringLiteral("startButton"))->click();
                dialog->findChild<QPushButton*>(QStringLiteral("closeButton"))->click();
                copied = true;
                return true;
            });
            m_prompter->expectMessage(QStringLiteral("复制文件完成！"));
            viewer->findChild<QPushButton*>(QStringLiteral("copyButton"))->click();
            viewer->findChild<QPushButton*>(QStringLiteral("closeButton"))->click();
            return true;
        });
        m_search->findChild<QAction*>(QStringLiteral("viewCacheAction"))->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(copied, 20000);
        QVERIFY(listed > 0);
        QTRY_VERIFY_WITH_TIMEOUT(!WindowRegistry::find(WindowKey::CacheViewer), 10000);
        const QStringList files = filesUnder(target);
        // One selected entry has to give one file; more would mean that the selection was ignored.
        QCOMPARE(files.size(), 1);
        QFile page(target + QLatin1Char('/') + files.first());
        QVERIFY(page.open(QIODevice::ReadOnly));
        // The tag of the search form tells that the copied file is the home page and not some
        // other entry of the cache.
        QVERIFY(page.readAll().contains("<form action='/s'"));
    }

    // A download link clicked on an item's page goes to the download engine with the page as
    // referer and the browser's login; "Save page" puts the page into the save folder.
    void downloadALinkOfAnItemPage()
    {
        const QString page = m_site.url(QStringLiteral("/soft777.html"));
        QVERIFY(navigateAndWait(browser(), page));
        DownloadList& list = m_program->engine().list();
        const QString address = m_site.url(QStringLiteral("/Download.aspx?SoftID=777"));
        // The browser finds an element by tag name and position, so the link's id is first turned
        // into its position among the page's links.
        QVERIFY(browser().click(QStringLiteral("a"), linkIndex(QStringLiteral("down"))));
        // A number above 0 means that the list knows the address. These numbers start at 1 and are
        // what referer() and state() take, whereas the model rows given to index() elsewhere in
        // this class start at 0.
        QTRY_VERIFY_WITH_TIMEOUT(list.idOf(address) > 0, 15000);
        const int row = list.idOf(address);
        QCOMPARE(list.referer(row), page);
        QWidget* window = WindowRegistry::find(WindowKey::Download);
        QVERIFY(window->isVisible());
        // The list still holds the twelve rows of the second round. They have ended already, so
        // the wait depends on the new row alone.
        waitUntilTheDownloadsEnd(window);
        QCOMPARE(list.state(list.idOf(address)), DownloadState::Completed);
        QVERIFY(QFile::exists(m_saveFolder + QStringLiteral("soft777.doc")));

        // The name under which the page will be saved is not known in advance, so the new file is
        // found as the difference between two listings of the folder.
        const QStringList before = filesUnder(m_saveFolder);
        browser().view()->page()->triggerAction(QWebEnginePage::SavePage);
        QStringList added;
        // The comma expression lists the folder anew at each try and keeps the last listing in
        // added. Once it has one name more than before, removing the old names leaves the new one.
        QTRY_VERIFY_WITH_TIMEOUT(
            (added = filesUnder(m_saveFolder), added.size() == before.size() + 1), 15000);
        for (const QString& name : before)
            added.removeOne(name);
        QVERIFY2(added.first().endsWith(QLatin1String(".htm")), qPrintable(added.first()));
        QFile saved(m_saveFolder + added.first());
        // The file can exist before its content is written, so the test waits for a size above 0
        // before it reads.
        QTRY_VERIFY_WITH_TIMEOUT(saved.size() > 0, 10000);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QVERIFY(QString::fromUtf8(saved.readAll()).contains(QStringLiteral("资料 777")));
    }

    // Gives the position, counted from 0, of the first link on the current page with this id, or
    // -1 if there is none.
    int linkIndex(const QString& id)
    {
        const QList<HtmlElement> links =
            browser().Document().getElementsByTagName(QStringLiteral("a"));
        for (int i = 0; i < links.size(); ++i) {
            if (links[i].attribute(QStringLiteral("id")) == id)
                return i;
        }
        return -1;
    }

    void leaveTheProgram()
    {
        // Another start of the program brings this copy's last window back.
        m_search->activateWindow();
        // A window becomes active some time after the request. The search window has to be the
        // last active one before it is minimised, because it is the one bringToFront() is expected
        // to restore.
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::activeWindow(), m_search.data(), 5000);
        m_search->showMinimized();
        m_program->bringToFront();
        QTRY_VERIFY_WITH_TIMEOUT(!m_search->isMinimized() && m_search->isVisible(), 5000);

        // A window that is not loaded is passed over. No message is announced here, so closing the
        // windows after the downloads have ended must not bring up a question. The search window
        // goes last, and the cover has to return once it is closed.
        for (const WindowKey key : {WindowKey::WordTool, WindowKey::Download, WindowKey::Search}) {
            if (QWidget* window = WindowRegistry::find(key))
                window->close();
        }
        QTRY_VERIFY_WITH_TIMEOUT(m_program->cover().isVisible(), 10000);
        // The cache must hold something before the exit, or finding it empty afterwards would say
        // nothing.
        QVERIFY(!UrlCache::forCurrentUser().entries().isEmpty());
        m_program->cover().findChild<QPushButton*>(QStringLiteral("exitButton"))->click();
        // The terminator set in initTestCase has to run within the click, so the flag is read
        // without a wait.
        QVERIFY(m_exited);
        // Leaving empties the browser's cache.
        QVERIFY(UrlCache::forCurrentUser().entries().isEmpty());
    }

    // Any state other than Waiting and Downloading counts as ended, failures included. An empty
    // list gives false, so a wait cannot succeed before the first row has arrived.
    bool allRowsEnded() const
    {
        const DownloadList& list = m_program->engine().list();
        for (int row = 0; row < list.rowCount(); ++row) {
            const auto state =
                DownloadState(list.data(list.index(row, 0), DownloadList::StateRole).toInt());
            if (state == DownloadState::Waiting || state == DownloadState::Downloading)
                return false;
        }
        return list.rowCount() > 0;
    }

    // Looks the browser up in the search window at each call and dereferences the result, so
    // openSearchWindow must have succeeded first.
    WebBrowser& browser() const { return *m_search->findChild<WebBrowser*>("browser"); }

    // Declared before the other members and therefore destroyed after them: the folder is removed
    // once the program, the proxy and the site, which work with files in it, are gone.
    QTemporaryDir m_scratch;
    QString m_documents;
    QString m_saveFolder;
    FakeSiteProcess m_site;
    TinyproxyProcess m_proxy;
    std::unique_ptr<ProgramWindows> m_program;
    // The program decides when this window is deleted; the QPointer then becomes null instead of
    // keeping an old address.
    QPointer<SearchWindow> m_search;
    bool m_exited = false;
    ScriptedPrompter* m_prompter = nullptr;
};

ZIYUAN_TEST_MAIN(TestEndToEnd)
#include "test_endtoend.moc"
