/*
 * Checks the download window's control panel as a user meets it. Each test builds a DownloadWindow
 * on a new engine, finds controls by object name, operates them and compares labels, engine
 * options, stored settings or prompts. init() clears the settings before it creates the engine,
 * and cleanup() closes the window before it destroys the engine, because the window works on a
 * reference to it. Expected prompts are queued before the action that raises them, since
 * triggering runs to its end before it returns.
 */
#include "core/base/settingscatalogue.h"
#include "core/base/settingsstore.h"
#include "core/base/userpaths.h"
#include "core/download/downloadengine.h"
#include "core/download/downloadscheduler.h"
#include "core/net/inetcontrol.h"
#include "gui/download/downloadcontrolspanel.h"
#include "gui/download/downloadwindow.h"
#include "gui/platform/windowregistry.h"
#include "support/guitestmain.h"
#include "support/scriptedprompter.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>

using namespace SettingsCatalogue;

class TestDownloadControlsPanel : public QObject
{
    Q_OBJECT

private:
    // The engine must outlive the window built on it. m_window does not own its window, so it has
    // to be set to null as soon as the window has closed.
    std::unique_ptr<DownloadEngine> m_engine;
    DownloadWindow* m_window = nullptr;

    // A control of the window's panel, by its role name.
    template <class T> T* control(const char* name) const
    {
        // m_window must be set before this is called. A missing control ends the program through
        // qFatal, so callers can use the result directly.
        T* found = m_window->findChild<T*>(QString::fromLatin1(name));
        if (!found)
            qFatal("no control %s", name);
        return found;
    }

    void closeWindow()
    {
        // A second call does nothing, which lets a test close the window itself and cleanup()
        // follow.
        if (m_window) {
            // Emptied first, because closing with unfinished rows raises the unload question and
            // no answer is queued for it here.
            m_engine->list().clear();
            m_window->close();
            m_window = nullptr;
        }
    }

private slots:
    void init()
    {
        // The order matters: the file goes first, so that the reload finds none, and the engine is
        // created last, on fresh settings.
        QFile::remove(UserPaths::settingsFile());
        SettingsStore::reload();
        m_engine = std::make_unique<DownloadEngine>();
    }

    // Also runs after a failed check has left a test early, so a window still open at that point
    // is closed here.
    void cleanup()
    {
        closeWindow();
        m_engine.reset();
    }

    void load_freshSettings()
    {
        m_window = new DownloadWindow(*m_engine);
        QCOMPARE(control<QLabel>("methodLabel")->text(), QStringLiteral("下载方式：2"));
        QCOMPARE(control<QComboBox>("threadCombo")->currentText(), QStringLiteral("3"));
        QVERIFY(control<QComboBox>("threadCombo")->isEnabled());
        QVERIFY(control<QRadioButton>("renameOption")->isChecked());
        QCOMPARE(control<QComboBox>("pauseCombo")->currentIndex(), 0);
        // 601 entries give the indexes 0 to 600.
        QCOMPARE(control<QComboBox>("pauseCombo")->count(), 601);
        QVERIFY(!control<QCheckBox>("autoStartCheck")->isChecked());
        QVERIFY(m_engine->scheduler().supervising());
    }

    // Going from method 2 to 1 turns the thread count from 3 into 1 and locks the combo. Going
    // back unlocks it but leaves 1 in place; the former 3 does not return.
    void command26_switchesTheMethod()
    {
        m_window = new DownloadWindow(*m_engine);
        control<QPushButton>("methodSwitchButton")->click();
        QCOMPARE(control<QLabel>("methodLabel")->text(), QStringLiteral("下载方式：1"));
        QCOMPARE(control<QComboBox>("threadCombo")->currentText(), QStringLiteral("1"));
        QVERIFY(!control<QComboBox>("threadCombo")->isEnabled());
        control<QPushButton>("methodSwitchButton")->click();
        QCOMPARE(control<QLabel>("methodLabel")->text(), QStringLiteral("下载方式：2"));
        QCOMPARE(control<QComboBox>("threadCombo")->currentText(), QStringLiteral("1"));
        QVERIFY(control<QComboBox>("threadCombo")->isEnabled());
    }

    void rule_restoredAtLoadAndSavedAtUnload()
    {
        // Stored before the window exists, because the radio button is expected to be right as
        // soon as the window is built.
        write(DuplicateNamePolicy, QStringLiteral("跳过"));
        m_window = new DownloadWindow(*m_engine);
        QVERIFY(control<QRadioButton>("skipOption")->isChecked());
        control<QRadioButton>("overwriteOption")->setChecked(true);
        // The setting is read only after this call, since the changed rule is expected in the
        // store once the window has unloaded.
        closeWindow();
        QCOMPARE(readText(DuplicateNamePolicy), QStringLiteral("覆盖"));
        QCOMPARE(readText(DownloadMethod), QStringLiteral("2"));
    }

    // Answering No keeps the window open and registered, and Yes lets it go. close() is called
    // directly because closeWindow() would empty the list and the question would never come.
    void unload_unfinishedListAsks()
    {
        ScriptedPrompter prompter;
        m_window = new DownloadWindow(*m_engine);
        m_window->show();
        m_engine->list().add(QStringLiteral("http://h/a"), QStringLiteral("a"), {}, {}, {});
        prompter.expectMessage(DownloadScheduler::unloadQuestion(), PromptAnswer::No);
        QVERIFY(!m_window->close());
        QVERIFY(WindowRegistry::isLoaded(WindowKey::Download));
        prompter.expectMessage(DownloadScheduler::unloadQuestion(), PromptAnswer::Yes);
        QVERIFY(m_window->close());
        // Cleared by hand so that cleanup() does not touch the closed window.
        m_window = nullptr;
        QVERIFY(prompter.allAnswered());
    }

    void tools_openFileShowsItsType()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("x.dat"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The name ends in ".dat" but the content starts like a PDF, so the expected answer "pdf"
        // can come only from the bytes.
        file.write("%PDF-1.4");
        file.close();
        ScriptedPrompter prompter;
        m_window = new DownloadWindow(*m_engine);
        prompter.expectOpenFile(path);
        prompter.expectMessage(QStringLiteral("文件类型为：pdf"));
        control<QAction>("showFileTypeAction")->trigger();
        prompter.expectOpenFile(QString()); // cancelled: no message
        control<QAction>("showFileTypeAction")->trigger();
        QVERIFY(prompter.allAnswered());
    }

    void windowsMenu_opensTheOtherWorkWindows_data()
    {
        QTest::addColumn<QString>("action");
        // The key travels through the data table as an int and is cast back to WindowKey in the
        // test.
        QTest::addColumn<int>("key");
        QTest::newRow("search") << "openSearchAction" << int(WindowKey::Search);
        QTest::newRow("word tool") << "openWordToolAction" << int(WindowKey::WordTool);
    }

    void windowsMenu_opensTheOtherWorkWindows()
    {
        QFETCH(QString, action);
        QFETCH(int, key);
        const auto window = WindowKey(key);
        // A plain QWidget stands in for the real window, so the test covers the menu entry and the
        // registry alone.
        WindowRegistry::setFactory(window, [] { return new QWidget; });
        m_window = new DownloadWindow(*m_engine);
        control<QAction>(action.toUtf8().constData())->trigger();
        QWidget* opened = WindowRegistry::find(window);
        QVERIFY(opened);
        QVERIFY(opened->isVisible());
        delete opened;
        WindowRegistry::setFactory(window, nullptr);
    }

    void tools_clearCacheReportsCompletion()
    {
        ScriptedPrompter prompter;
        m_window = new DownloadWindow(*m_engine);
        prompter.expectMessage(QStringLiteral("IE缓存清空完毕！"));
        control<QAction>("clearCacheAction")->trigger();
        QVERIFY(prompter.allAnswered());
    }

    void tools_correctionRefusedWhileTheSchedulerRuns()
    {
        ScriptedPrompter prompter;
        m_window = new DownloadWindow(*m_engine);
        control<QPushButton>("startButton")->click();
        // The window is never shown, so isVisible() would be false in either state. isVisibleTo()
        // tells whether the light would appear together with its window.
        QVERIFY(control<QFrame>("runningLight")->isVisibleTo(m_window));
        // The same action is triggered twice: refused while the scheduler runs, carried out after
        // the stop. The list is empty, hence the count of 0.
        prompter.expectMessage(QStringLiteral("停止下载以后，才能执行此操作！"));
        control<QAction>("correctTypesAction")->trigger();
        control<QPushButton>("stopButton")->click();
        QVERIFY(!control<QFrame>("runningLight")->isVisibleTo(m_window));
        prompter.expectMessage(QStringLiteral("纠正文件类型：0个."));
        control<QAction>("correctTypesAction")->trigger();
        QVERIFY(prompter.allAnswered());
    }

    // Stopping must clear the check boxes and the engine's options alike, otherwise the two would
    // disagree about what happens next.
    void stop_unticksAutomaticOptions()
    {
        m_window = new DownloadWindow(*m_engine);
        control<QCheckBox>("autoStartCheck")->setChecked(true);
        control<QCheckBox>("autoRedownloadCheck")->setChecked(true);
        QVERIFY(m_engine->options().autoStart);
        control<QAction>("stopAction")->trigger();
        QVERIFY(!control<QCheckBox>("autoStartCheck")->isChecked());
        QVERIFY(!control<QCheckBox>("autoRedownloadCheck")->isChecked());
        QVERIFY(!m_engine->options().autoRedownload);
    }

    void panel3_showsTheControlsState()
    {
        m_window = new DownloadWindow(*m_engine);
        // The signal is emitted by hand, so no connection is needed. The panel shows the state
        // number followed by its text.
        emit m_engine->inet().StateChanged(8);
        QCOMPARE(m_window->panelText(3), QStringLiteral("8 已成功地接收到主机的响应。"));
    }
};

ZIYUAN_TEST_MAIN(TestDownloadControlsPanel)
#include "test_downloadcontrolspanel.moc"
