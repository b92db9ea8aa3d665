/*
 * Checks how the values of the options dialog travel between the dialog, the running engine and
 * the two stores behind them. ProgramOptions::current builds the dialog's values from the engine's
 * options and the system facts; ProgramOptions::save takes edited values back to the settings, the
 * engine, the facts and the registry store. The tests share one engine and one set of facts, which
 * init() rebuilds over emptied stores, so each test starts from the defaults. Where a test must
 * prove that something was really stored, it reloads the store first and reads again.
 */
#include "core/base/browseremulation.h"
#include "core/base/registry.h"
#include "core/base/registrystore.h"
#include "core/base/settingscatalogue.h"
#include "core/base/settingsstore.h"
#include "core/base/systemfacts.h"
#include "core/base/userpaths.h"
#include "core/download/downloadengine.h"
#include "core/download/programoptions.h"
#include "core/net/proxytext.h"
#include "support/scriptedprompter.h"
#include "support/testenvironment.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>

using namespace SettingsCatalogue;

namespace {
// What "设置" holds, key by key, as stored text.
QStringList storedOptions()
{
    // The order matters: the tests compare this list with literal lists by position. An untouched
    // store gives "2", "0", "", "", "1", "10", so readText answers with the default where nothing
    // is stored.
    return {readText(DownloadMethod),
            readText(ProxyEnabled),
            readText(ProxyAddress),
            readText(ProxyPort),
            readText(PromptSaveFolderOnHarvest),
            readText(MaxFileSizeMB)};
}

// Each value differs from its default (method 1 against 2, size 2.5 against 10, and so on). A save
// that drops an option, or a refused save that still writes one, therefore shows in the
// comparison.
ProgramOptions sample()
{
    ProgramOptions options;
    options.downloadMethod = 1;
    options.proxyEnabled = true;
    options.proxyAddress = QStringLiteral("127.0.0.1");
    options.proxyPort = QStringLiteral("3128");
    options.promptSaveFolderOnHarvest = false;
    options.maxFileSize = QStringLiteral("2.5");
    options.ieEmulationName = QStringLiteral("IE9");
    return options;
}
} // namespace

class TestProgramOptions : public QObject
{
    Q_OBJECT

    std::unique_ptr<DownloadEngine> m_engine;
    // Handed to save(), which writes the chosen emulation name back into it. The tests change no
    // other field, so init() resets just that name.
    SystemFacts m_facts{QStringLiteral("64"), QStringLiteral("Linux[64位]"),
                        QStringLiteral("IE默认")};

private slots:
    void init()
    {
        // The file goes before the reload; the other way round, the store would read the last
        // test's values again.
        QFile::remove(UserPaths::settingsFile());
        SettingsStore::reload();
        // Both removals are needed. save_registryStoreNotWritable_isSilent leaves a folder at this
        // path, which QFile::remove cannot delete, while removeRecursively does nothing when the
        // path is a plain file.
        QDir(RegistryStore::filePath()).removeRecursively();
        QFile::remove(RegistryStore::filePath());
        RegistryStore::reload();
        // Built after the stores are emptied, because an engine takes its options from the
        // settings when it is made.
        m_engine = std::make_unique<DownloadEngine>();
        m_facts.ieEmulationName = QStringLiteral("IE默认");
    }

    void cleanup() { m_engine.reset(); }

    void current_freshStore_showsDefaults()
    {
        // The emulation name comes from the facts; the other values come from the engine's
        // options.
        const ProgramOptions shown = ProgramOptions::current(m_engine->options(), m_facts);
        QCOMPARE(shown.downloadMethod, 2);
        QVERIFY(!shown.proxyEnabled);
        QVERIFY(shown.proxyAddress.isEmpty());
        QVERIFY(shown.proxyPort.isEmpty());
        QVERIFY(shown.promptSaveFolderOnHarvest);
        QCOMPARE(shown.maxFileSize, QStringLiteral("10"));
        // "IE默认" is no version choice: the dialog keeps "默认".
        QVERIFY(shown.ieEmulationName.isEmpty());
    }

    void current_showsStoredValuesAsTheEngineReadThem()
    {
        // These writes come before the local engine is made. m_engine already holds its own copy
        // of the defaults and would not show them.
        write(DownloadMethod, QStringLiteral("1"));
        write(ProxyEnabled, QStringLiteral("1"));
        write(ProxyAddress, QStringLiteral("proxy.test"));
        write(ProxyPort, QStringLiteral("8080"));
        write(PromptSaveFolderOnHarvest, QStringLiteral("0"));
        write(MaxFileSizeMB, QStringLiteral("0.75"));
        DownloadEngine engine;
        m_facts.ieEmulationName = QStringLiteral("IE10");
        const ProgramOptions shown = ProgramOptions::current(engine.options(), m_facts);
        QCOMPARE(shown.downloadMethod, 1);
        QVERIFY(shown.proxyEnabled);
        QCOMPARE(shown.proxyAddress, QStringLiteral("proxy.test"));
        QCOMPARE(shown.proxyPort, QStringLiteral("8080"));
        QVERIFY(!shown.promptSaveFolderOnHarvest);
        // The engine holds the size as a number, so the text goes to a double and back: "0.75"
        // must not come out with extra digits.
        QCOMPARE(shown.maxFileSize, QStringLiteral("0.75"));
        QCOMPARE(shown.ieEmulationName, QStringLiteral("IE10"));
    }

    void save_storesEveryOptionUnderItsKey_andHandsItOn()
    {
        ScriptedPrompter prompter; // no dialog expected
        // The spy must be connected before the save. The test asks for at least one signal, not
        // for an exact count.
        QSignalSpy changed(m_engine.get(), &DownloadEngine::optionsChanged);
        QVERIFY(ProgramOptions::save(sample(), *m_engine, m_facts));
        QCOMPARE(storedOptions(), (QStringList{"1", "1", "127.0.0.1", "3128", "0", "2.5"}));
        const DownloadOptions& options = m_engine->options();
        QCOMPARE(options.method, 1);
        QVERIFY(options.proxyEnabled);
        QCOMPARE(options.proxyAddress, QStringLiteral("127.0.0.1"));
        QCOMPARE(options.proxyPort, QStringLiteral("3128"));
        QVERIFY(!options.promptSaveFolderOnHarvest);
        QCOMPARE(options.maxFileSizeMB, 2.5);
        QVERIFY(!changed.isEmpty());
        // The facts follow the save at once, so a dialog opened again in this run shows the new
        // choice.
        QCOMPARE(m_facts.ieEmulationName, QStringLiteral("IE9"));

        // The next run reads the same values back.
        SettingsStore::reload();
        // Built from the reloaded settings and not from the engine, whose copy would pass even if
        // nothing had reached the file.
        const DownloadOptions next = DownloadOptions::fromSettings();
        QCOMPARE(next.method, 1);
        QVERIFY(next.proxyEnabled);
        QCOMPARE(next.maxFileSizeMB, 2.5);
        QVERIFY(!next.promptSaveFolderOnHarvest);
    }

    // The address typed as user:password@host splits on saving: the settings get the bare host,
    // the engine keeps the full text for its transfers.
    void save_proxyLogin_servesTheRunButIsNeverStored()
    {
        ScriptedPrompter prompter;
        ProgramOptions edited = sample();
        edited.proxyAddress = QStringLiteral("tester:s3cret@proxy.test");
        edited.proxyPort = QStringLiteral("8080");
        QVERIFY(ProgramOptions::save(edited, *m_engine, m_facts));
        QCOMPARE(readText(ProxyAddress), QStringLiteral("proxy.test"));
        QCOMPARE(m_engine->options().proxyAddress, QStringLiteral("tester:s3cret@proxy.test"));
        // The engine's options still contain the login, so storing them directly is a second way
        // it could reach the file. This path has to strip it as well.
        m_engine->options().store();
        SettingsStore::reload();
        QCOMPARE(readText(ProxyAddress), QStringLiteral("proxy.test"));

        // Read back without it, the proxy still gets the login of this run.
        const HttpProxy proxy = ProxyText::parse(readText(ProxyAddress), readText(ProxyPort));
        QCOMPARE(proxy.host, QStringLiteral("proxy.test"));
        QCOMPARE(proxy.port, 8080);
        // The text given to parse() is just "proxy.test", and the store was reloaded before. User
        // and password can thus come from nothing but what the process still remembers.
        QCOMPARE(proxy.user, QStringLiteral("tester"));
        QCOMPARE(proxy.password, QStringLiteral("s3cret"));
    }

    void save_method2_showsOneTransferAgain()
    {
        // A copy is edited and handed back through setOptions(), so the engine takes the four
        // threads as a regular change.
        DownloadOptions options = m_engine->options();
        options.threadCount = 4;
        m_engine->setOptions(options);
        ProgramOptions edited = ProgramOptions::current(m_engine->options(), m_facts);
        // Method 2 is already the default here. The thread count must fall from 4 to 1 even though
        // the method itself does not change.
        edited.downloadMethod = 2;
        QVERIFY(ProgramOptions::save(edited, *m_engine, m_facts));
        QCOMPARE(m_engine->options().method, 2);
        QCOMPARE(m_engine->options().threadCount, 1);
        QCOMPARE(readText(DownloadMethod), QStringLiteral("2"));
    }

    void save_sizeNotANumber_showsMessageAndSavesNothing_data()
    {
        QTest::addColumn<QString>("size");
        QTest::newRow("letters") << "abc";
        QTest::newRow("empty") << "";
        QTest::newRow("blanks") << "   ";
        // Well formed, but a double ends near 1.8e308, so the conversion fails instead of giving a
        // usable limit.
        QTest::newRow("beyond double") << "1e400";
        // This is a number, yet it is refused with the same message; zero is accepted in
        // save_sizeAccepted.
        QTest::newRow("negative") << "-5";
        // Text after the digits makes the whole entry invalid; the leading 10 is not picked out.
        QTest::newRow("number and unit") << "10MB";
    }

    // The size has to be checked before anything is written. The other values of the sample are
    // valid and differ from the defaults, so a save that stored them first and then stopped would
    // be noticed.
    void save_sizeNotANumber_showsMessageAndSavesNothing()
    {
        QFETCH(QString, size);
        ProgramOptions edited = sample();
        edited.maxFileSize = size;
        ScriptedPrompter prompter;
        prompter.expectMessage(ProgramOptions::SizeNotNumericMessage);
        QSignalSpy changed(m_engine.get(), &DownloadEngine::optionsChanged);
        QVERIFY(!ProgramOptions::save(edited, *m_engine, m_facts));
        QVERIFY(prompter.allAnswered());
        // An entry is the kind of message, a bar and the text, so this also fixes that it is shown
        // as an error. value(0) gives an empty string when nothing was shown, and the test fails
        // instead of stopping on a bad index.
        QCOMPARE(prompter.shownMessages().value(0),
                 QStringLiteral("error|") + ProgramOptions::SizeNotNumericMessage);
        QCOMPARE(storedOptions(), (QStringList{"2", "0", "", "", "1", "10"}));
        QVERIFY(changed.isEmpty());
        QCOMPARE(m_facts.ieEmulationName, QStringLiteral("IE默认"));
        int mode = 0;
        // The registry side is untouched too: it still answers as the emptied store did.
        QCOMPARE(BrowserEmulation::storedBrowserEmulation(64, &mode), QStringLiteral("IE默认"));
    }

    void save_sizeAccepted_data()
    {
        QTest::addColumn<QString>("size");
        QTest::addColumn<QString>("stored");
        QTest::newRow("blanks around") << " 20 "
                                       << "20";
        QTest::newRow("decimal") << "0.5"
                                 << "0.5";
        // What is stored is the number written out again, not the typed text: "1e3" becomes 1000.
        QTest::newRow("exponent") << "1e3"
                                  << "1000";
        // Zero is the lowest size accepted.
        QTest::newRow("zero") << "0"
                              << "0";
    }

    void save_sizeAccepted()
    {
        QFETCH(QString, size);
        // Starts from the shown defaults, so the size is the one value that differs.
        ProgramOptions edited = ProgramOptions::current(m_engine->options(), m_facts);
        edited.maxFileSize = size;
        QVERIFY(ProgramOptions::save(edited, *m_engine, m_facts));
        QTEST(readText(MaxFileSizeMB), "stored");
    }

    void save_proxy_trimsAndWarnsAfterStoring_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("storedAddress");
        QTest::addColumn<QString>("storedPort");
        QTest::addColumn<bool>("warned");
        // Tabs count as blanks too, and the trimming comes before the check, so this row brings no
        // warning.
        QTest::newRow("blanks around are trimmed") << true << "  proxy.test \t"
                                                   << " 3128 "
                                                   << "proxy.test"
                                                   << "3128" << false;
        QTest::newRow("port with a letter") << true << "proxy.test"
                                            << "80a"
                                            << "proxy.test"
                                            << "80a" << true;
        QTest::newRow("empty address") << true << ""
                                       << "80"
                                       << ""
                                       << "80" << true;
        // Blanks are cut at the ends alone. One inside stays in the stored text and makes the
        // address bad.
        QTest::newRow("blank inside the address") << true << "proxy test"
                                                  << "80"
                                                  << "proxy test"
                                                  << "80" << true;
        // The digits are fine, but a port ends at 65535.
        QTest::newRow("port out of range") << true << "10.0.0.1"
                                           << "70000"
                                           << "10.0.0.1"
                                           << "70000" << true;
        // The same kind of bad values as above, but with the proxy off they are stored without a
        // question.
        QTest::newRow("disabled: no warning") << false << ""
                                              << "80a"
                                              << ""
                                              << "80a" << false;
    }

    void save_proxy_trimsAndWarnsAfterStoring()
    {
        QFETCH(bool, enabled);
        QFETCH(QString, address);
        QFETCH(QString, port);
        QFETCH(bool, warned);
        ProgramOptions edited = ProgramOptions::current(m_engine->options(), m_facts);
        edited.proxyEnabled = enabled;
        edited.proxyAddress = address;
        edited.proxyPort = port;
        ScriptedPrompter prompter;
        if (warned)
            prompter.expectMessage(ProgramOptions::BadProxyMessage);
        // A warning does not stop the saving: the values stay stored as typed.
        QVERIFY(ProgramOptions::save(edited, *m_engine, m_facts));
        QVERIFY(prompter.allAnswered());
        QTEST(readText(ProxyAddress), "storedAddress");
        QTEST(readText(ProxyPort), "storedPort");
        // The engine must get the trimmed address as well; otherwise this run and the next would
        // use different texts.
        QTEST(m_engine->options().proxyAddress, "storedAddress");
        QCOMPARE(readText(ProxyEnabled), enabled ? QStringLiteral("1") : QStringLiteral("0"));
    }

    void save_emulation_roundTrip_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("readBack");
        QTest::addColumn<QString>("value");
        // The value column is the registry number as text, the version times 1000: IE7 gives 7000,
        // IE11 gives 11000.
        QTest::newRow("IE7") << "IE7"
                             << "IE7"
                             << "7000";
        QTest::newRow("IE8") << "IE8"
                             << "IE8"
                             << "8000";
        QTest::newRow("IE9") << "IE9"
                             << "IE9"
                             << "9000";
        QTest::newRow("IE10") << "IE10"
                              << "IE10"
                              << "10000";
        QTest::newRow("IE11") << "IE11"
                              << "IE11"
                              << "11000";
        // An empty name is the dialog's "默认". The value is then deleted, and readRegDword answers
        // "Error" for a value that does not exist.
        QTest::newRow("默认 removes the value") << ""
                                                << "IE默认"
                                                << "Error";
    }

    void save_emulation_roundTrip()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, readBack);
        // An earlier choice is replaced (or, for "默认", removed).
        BrowserEmulation::setBrowserEmulation(QStringLiteral("IE8"), 2, 64);
        ProgramOptions edited = ProgramOptions::current(m_engine->options(), m_facts);
        edited.ieEmulationName = chosen;
        QVERIFY(ProgramOptions::save(edited, *m_engine, m_facts));
        QCOMPARE(m_facts.ieEmulationName, readBack);
        // Both views of a 64-bit machine, as the next start reads them.
        RegistryStore::reload();
        int mode = 0;
        QCOMPARE(BrowserEmulation::storedBrowserEmulation(64, &mode), readBack);
        // mode starts at 0, so the 1 was set by the call, also in the row where the value was
        // removed.
        QCOMPARE(mode, 1);
        QCOMPARE(SystemFacts::read().ieEmulationName, readBack);
        // The value is read from each view on its own, since a save that wrote one view could
        // still satisfy the checks above.
        for (const char* view : {"32", "64"}) {
            QTEST(Registry::readRegDword(BrowserEmulation::featureKeyPath(),
                                         BrowserEmulation::valueName(), QLatin1String(view)),
                  "value");
        }
    }

    void save_registryStoreNotWritable_isSilent()
    {
        // A folder where the store's file should be: it can be neither read nor written.
        QVERIFY(QDir().mkpath(RegistryStore::filePath()));
        // Without this reload the store would go on with what init() read, and would not meet the
        // folder.
        RegistryStore::reload();
        ScriptedPrompter prompter; // no dialog expected
        ProgramOptions edited = sample();
        // The save still reports success: a lost emulation choice must not hold back the other
        // options.
        QVERIFY(ProgramOptions::save(edited, *m_engine, m_facts));
        QVERIFY(prompter.shownMessages().isEmpty());
        // The settings live in a file of their own, so they are stored although the registry store
        // is blocked.
        QCOMPARE(readText(DownloadMethod), QStringLiteral("1"));
        int mode = 0;
        // IE9 was chosen but could not be kept, so reading gives the default name again.
        QCOMPARE(BrowserEmulation::storedBrowserEmulation(64, &mode), QStringLiteral("IE默认"));
    }
};

// The moc include below is needed because a class with Q_OBJECT is declared in a .cpp file.
ZIYUAN_CORE_TEST_MAIN(TestProgramOptions)
#include "test_programoptions.moc"
