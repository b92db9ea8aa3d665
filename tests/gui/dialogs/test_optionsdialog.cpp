/*
 * Checks that the options dialog fills its controls from the download engine and the system facts,
 * and that OK carries the changes back to the settings store, the engine, the stored browser
 * emulation and the facts. Closing without OK must leave the settings alone. init() deletes both
 * store files and reloads them before building the engine, so a test starts from defaults such as
 * method 2 and a size of 10. Two further tests follow a saved change into an open download window
 * and into the next dialog opened through WindowRegistry.
 */
#include "core/base/browseremulation.h"
#include "core/base/registrystore.h"
#include "core/base/settingscatalogue.h"
#include "core/base/settingsstore.h"
#include "core/base/systemfacts.h"
#include "core/base/userpaths.h"
#include "core/download/downloadengine.h"
#include "gui/dialogs/optionsdialog.h"
#include "gui/download/downloadwindow.h"
#include "gui/platform/windowregistry.h"
#include "support/guitestmain.h"
#include "support/scriptedprompter.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

using namespace SettingsCatalogue;

class TestOptionsDialog : public QObject
{
    Q_OBJECT

    std::unique_ptr<DownloadEngine> m_engine;
    // The dialogs work on this object itself: OK writes the chosen emulation name into it, where
    // the next dialog finds it.
    SystemFacts m_facts{QStringLiteral("64"), QStringLiteral("Linux[64位]"),
                        QStringLiteral("IE默认")};
    // Becomes null by itself if the window is deleted first, so cleanup() can test it before
    // closing.
    QPointer<DownloadWindow> m_window;

    template <class T> static T* control(QWidget* parent, const char* name)
    {
        // Both name and type have to match. A miss ends the program, so callers can use the
        // pointer directly.
        T* found = parent->findChild<T*>(QString::fromLatin1(name));
        if (!found)
            qFatal("no control %s", name);
        return found;
    }

private slots:
    void init()
    {
        QFile::remove(UserPaths::settingsFile());
        // Reloading after the file is gone drops the values still held in memory from the previous
        // test.
        SettingsStore::reload();
        QFile::remove(RegistryStore::filePath());
        RegistryStore::reload();
        // Built after both stores are emptied, so that its options are the defaults.
        m_engine = std::make_unique<DownloadEngine>();
        // The member outlives a single test and OK changes it, so it is set back here.
        m_facts.ieEmulationName = QStringLiteral("IE默认");
    }

    void cleanup()
    {
        // The window works on the engine, so it is closed before the engine is destroyed.
        if (m_window)
            m_window->close();
        m_engine.reset();
    }

    void load_showsTheCurrentValues()
    {
        // Starting from the current options changes just the fields under test. The values chosen
        // differ from the defaults that the next test checks, so a control left at its default
        // would be noticed.
        DownloadOptions options = m_engine->options();
        options.method = 1;
        options.proxyEnabled = true;
        options.proxyAddress = QStringLiteral("proxy.test");
        options.proxyPort = QStringLiteral("3128");
        options.promptSaveFolderOnHarvest = false;
        options.maxFileSizeMB = 12.5;
        m_engine->setOptions(options);
        m_facts.ieEmulationName = QStringLiteral("IE10");
        // The dialog is not shown in this test, so its constructor alone must have filled the
        // controls. Engine options and facts therefore have to be set before this line.
        OptionsDialog dialog(*m_engine, m_facts);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("设置-澄岚资源助手"));
        QVERIFY(control<QRadioButton>(&dialog, "method1Option")->isChecked());
        QVERIFY(control<QCheckBox>(&dialog, "proxyCheck")->isChecked());
        QCOMPARE(control<QLineEdit>(&dialog, "proxyAddressEdit")->text(), "proxy.test");
        QCOMPARE(control<QLineEdit>(&dialog, "proxyPortEdit")->text(), "3128");
        QVERIFY(!control<QCheckBox>(&dialog, "promptFolderCheck")->isChecked());
        // The size is shown without needless decimals: 12.5 stays "12.5", and the default appears
        // as "10".
        QCOMPARE(control<QLineEdit>(&dialog, "maxSizeEdit")->text(), "12.5");
        QVERIFY(control<QRadioButton>(&dialog, "ie10Option")->isChecked());
        QVERIFY(!control<QRadioButton>(&dialog, "defaultEmulationOption")->isChecked());
    }

    void load_freshStore_showsDefaults()
    {
        OptionsDialog dialog(*m_engine, m_facts);
        QVERIFY(control<QRadioButton>(&dialog, "method2Option")->isChecked());
        QVERIFY(!control<QCheckBox>(&dialog, "proxyCheck")->isChecked());
        QVERIFY(control<QCheckBox>(&dialog, "promptFolderCheck")->isChecked());
        QCOMPARE(control<QLineEdit>(&dialog, "maxSizeEdit")->text(), "10");
        // "IE默认" read at start selects "默认".
        QVERIFY(control<QRadioButton>(&dialog, "defaultEmulationOption")->isChecked());
    }

    void ok_storesEveryOptionAndCloses()
    {
        ScriptedPrompter prompter; // no message expected
        OptionsDialog dialog(*m_engine, m_facts);
        dialog.show();
        control<QRadioButton>(&dialog, "method1Option")->setChecked(true);
        control<QCheckBox>(&dialog, "proxyCheck")->setChecked(true);
        // The blanks around address and port are typed on purpose. They must be gone from the
        // store, so "8080 " is saved as "8080".
        control<QLineEdit>(&dialog, "proxyAddressEdit")->setText(QStringLiteral(" 127.0.0.1 "));
        control<QLineEdit>(&dialog, "proxyPortEdit")->setText(QStringLiteral("8080 "));
        control<QCheckBox>(&dialog, "promptFolderCheck")->setChecked(false);
        control<QLineEdit>(&dialog, "maxSizeEdit")->setText(QStringLiteral("30"));
        control<QRadioButton>(&dialog, "ie11Option")->setChecked(true);
        control<QPushButton>(&dialog, "okButton")->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(!dialog.isVisible());
        // Settings are stored as text, with switches as "1" and "0".
        QCOMPARE(readText(DownloadMethod), QStringLiteral("1"));
        QCOMPARE(readText(ProxyEnabled), QStringLiteral("1"));
        QCOMPARE(readText(ProxyAddress), QStringLiteral("127.0.0.1"));
        QCOMPARE(readText(ProxyPort), QStringLiteral("8080"));
        QCOMPARE(readText(PromptSaveFolderOnHarvest), QStringLiteral("0"));
        QCOMPARE(readText(MaxFileSizeMB), QStringLiteral("30"));
        int mode = 0;
        // The name is compared, while the number written to mode is not looked at.
        QCOMPARE(BrowserEmulation::storedBrowserEmulation(64, &mode), QStringLiteral("IE11"));
        QCOMPARE(m_facts.ieEmulationName, QStringLiteral("IE11"));

        // The next showing starts from what was saved.
        OptionsDialog again(*m_engine, m_facts);
        QVERIFY(control<QRadioButton>(&again, "ie11Option")->isChecked());
        QCOMPARE(control<QLineEdit>(&again, "proxyAddressEdit")->text(), "127.0.0.1");
    }

    void ok_sizeNotANumber_keepsDialogOpenWithFocusOnTheSize()
    {
        ScriptedPrompter prompter;
        prompter.expectMessage(QStringLiteral("文件大小必须为数字！"));
        OptionsDialog dialog(*m_engine, m_facts);
        dialog.show();
        // A widget has focus only inside the active window, so the focus check below depends on
        // this call.
        QApplication::setActiveWindow(&dialog);
        // A valid change made next to the bad size. It must not be saved either, which shows that
        // the size is checked before anything is stored.
        control<QRadioButton>(&dialog, "method1Option")->setChecked(true);
        control<QLineEdit>(&dialog, "maxSizeEdit")->setText(QStringLiteral("abc"));
        control<QPushButton>(&dialog, "okButton")->click();
        QVERIFY(prompter.allAnswered());
        QVERIFY(dialog.isVisible());
        // Activation and focus can arrive with later events, so the check is repeated for a while.
        QTRY_VERIFY(control<QLineEdit>(&dialog, "maxSizeEdit")->hasFocus());
        // Nothing was saved, so the store answers with its default. The engine is checked
        // separately below because it holds its own copy of the options.
        QCOMPARE(readText(DownloadMethod), QStringLiteral("2"));
        QCOMPARE(m_engine->options().method, 2);
    }

    void ok_badProxy_warnsAndStillCloses()
    {
        ScriptedPrompter prompter;
        // Unlike a bad size, a bad proxy does not stop OK: the user is warned, the dialog is
        // accepted, and "80a" is stored as typed.
        prompter.expectMessage(QStringLiteral("代理服务器网址或者端口格式不对！"));
        OptionsDialog dialog(*m_engine, m_facts);
        dialog.show();
        control<QCheckBox>(&dialog, "proxyCheck")->setChecked(true);
        control<QLineEdit>(&dialog, "proxyAddressEdit")->setText(QStringLiteral("proxy.test"));
        control<QLineEdit>(&dialog, "proxyPortEdit")->setText(QStringLiteral("80a"));
        control<QPushButton>(&dialog, "okButton")->click();
        QVERIFY(prompter.allAnswered());
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(readText(ProxyPort), QStringLiteral("80a"));
    }

    void close_savesNothing()
    {
        ScriptedPrompter prompter;
        OptionsDialog dialog(*m_engine, m_facts);
        dialog.show();
        control<QRadioButton>(&dialog, "method1Option")->setChecked(true);
        // OK would refuse this size with a message. The close button has to leave without looking
        // at it.
        control<QLineEdit>(&dialog, "maxSizeEdit")->setText(QStringLiteral("abc"));
        control<QPushButton>(&dialog, "closeButton")->click();
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(readText(DownloadMethod), QStringLiteral("2"));
        QCOMPARE(m_engine->options().method, 2);
    }

    void ok_updatesAnOpenDownloadWindowAtOnce()
    {
        m_window = new DownloadWindow(*m_engine);
        auto* methodLabel = control<QLabel>(m_window, "methodLabel");
        auto* threads = control<QComboBox>(m_window, "threadCombo");
        // The starting value matters later: after switching to method 1 and back the box must show
        // 1, not this 3.
        QCOMPARE(threads->currentText(), QStringLiteral("3"));

        OptionsDialog first(*m_engine, m_facts);
        control<QRadioButton>(&first, "method1Option")->setChecked(true);
        control<QPushButton>(&first, "okButton")->click();
        QCOMPARE(methodLabel->text(), QStringLiteral("下载方式：1"));
        // Method 1 locks the thread box, and returning to method 2 below unlocks it.
        QVERIFY(!threads->isEnabled());

        OptionsDialog second(*m_engine, m_facts);
        control<QRadioButton>(&second, "method2Option")->setChecked(true);
        control<QPushButton>(&second, "okButton")->click();
        QCOMPARE(methodLabel->text(), QStringLiteral("下载方式：2"));
        QVERIFY(threads->isEnabled());
        // Returning to method 2 sets the thread count to 1 in both the window and the engine, so
        // the two stay in step.
        QCOMPARE(threads->currentText(), QStringLiteral("1"));
        QCOMPARE(m_engine->options().threadCount, 1);

        // Under method 2 the user's thread choice stays in force afterwards.
        threads->setCurrentIndex(4);
        // The list starts at 1, so index 4 stands for 5 threads. The choice must reach the engine
        // without another OK.
        QCOMPARE(m_engine->options().threadCount, 5);
        QCOMPARE(methodLabel->text(), QStringLiteral("下载方式：2"));
    }

    void openedByKey_modal_startsAfreshEachTime()
    {
        // The factory reads the engine and the facts when a window is opened, so a new dialog sees
        // what the previous one saved.
        WindowRegistry::setFactory(WindowKey::Options, [this] {
            auto* dialog = new OptionsDialog(*m_engine, m_facts);
            dialog->setAttribute(Qt::WA_DeleteOnClose);
            return dialog;
        });
        QStringList shownSizes;
        const auto answer = [&](const QString& size) {
            // The size is captured by value because the timer fires after answer() has returned,
            // when its parameter no longer exists. The other captures refer to this test's locals,
            // which outlive the call.
            QTimer::singleShot(0, this, [&, size] {
                auto* dialog =
                    qobject_cast<OptionsDialog*>(WindowRegistry::find(WindowKey::Options));
                QVERIFY(dialog);
                auto* edit = control<QLineEdit>(dialog, "maxSizeEdit");
                shownSizes << edit->text();
                edit->setText(size);
                // Saves the new size and also ends the modal wait in open().
                control<QPushButton>(dialog, "okButton")->click();
            });
        };
        // Queued before the blocking open(), so it runs once the dialog is up.
        answer(QStringLiteral("7"));
        WindowRegistry::open(WindowKey::Options, true);
        answer(QStringLiteral("8"));
        WindowRegistry::open(WindowKey::Options, true);
        // The first dialog shows the default 10 and saves 7, the second shows that 7 and saves 8.
        // The list holds what was shown, so 8 does not appear.
        QCOMPARE(shownSizes, (QStringList{"10", "7"}));
        // Deleting a closed dialog may take another pass through the event loop, so this waits
        // instead of checking once.
        QTRY_VERIFY(!WindowRegistry::isLoaded(WindowKey::Options));
        // The factory captures this test object, so it must not stay registered.
        WindowRegistry::setFactory(WindowKey::Options, nullptr);
    }
};

ZIYUAN_TEST_MAIN(TestOptionsDialog)
#include "test_optionsdialog.moc"
