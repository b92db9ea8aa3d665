/*
 * Checks the registry functions that work on text paths, and the browser emulation setting built
 * on them. All of it runs on a RegistryStore file that init deletes before each test, so no value
 * carries over. Views are named "32", the store's default view, and "64"; reads give the value as
 * text, or "Error" when it cannot be had. The functions do not create keys, so tests make them
 * through RegistryStore first.
 */
#include "core/base/appconfig.h"
#include "core/base/browseremulation.h"
#include "core/base/osinfo.h"
#include "core/base/registry.h"
#include "core/base/registrystore.h"
#include "support/testenvironment.h"

#include <QFile>

using namespace Registry;
using Root = RegistryStore::Root;
using View = RegistryStore::View;

// The tables keep their cells as QVariant, so the enum has to be declared as a meta type.
Q_DECLARE_METATYPE(Root)

namespace {
// The Registry functions take the root as part of the path, while RegistryStore takes it apart
// from the sub-key "Software\Test".
const QString kKey = QStringLiteral("HKEY_CURRENT_USER\\Software\\Test");

void createTestKey(View view)
{
    QVERIFY(RegistryStore::createKey(view, Root::CurrentUser, QStringLiteral("Software\\Test")));
}

// Stores an emulation value in one view; an empty text stores nothing, so a table row can stand
// for a missing value. No key is created first, so the write relies on a fresh store already
// having the feature key.
void storeEmulation(const QString& view, const QString& value)
{
    if (!value.isEmpty())
        QVERIFY(writeRegDword(BrowserEmulation::featureKeyPath(), BrowserEmulation::valueName(),
                              value.toInt(), view));
}

QString emulationValue(const QString& view)
{
    return readRegDword(BrowserEmulation::featureKeyPath(), BrowserEmulation::valueName(), view);
}
} // namespace

class TestRegistry : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // The file has to go before the reload, which would otherwise read the previous test's
        // values back in.
        QFile::remove(RegistryStore::filePath());
        RegistryStore::reload();
    }

    void rootKey_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<Root>("root");
        QTest::newRow("current user") << "HKEY_CURRENT_USER" << Root::CurrentUser;
        QTest::newRow("trimmed, any case") << "  hkey_local_machine " << Root::LocalMachine;
        QTest::newRow("dynamic data") << "HKEY_DYN_DATA" << Root::DynData;
        // Abbreviations are not known; the full name is needed, though its case and outer blanks
        // do not matter.
        QTest::newRow("short form") << "HKCU" << Root::None;
        QTest::newRow("empty") << "" << Root::None;
    }

    void rootKey()
    {
        QFETCH(QString, name);
        QTEST(rootKeyOf(name), "root");
    }

    void splitRegPath_cases_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<Root>("root");
        QTest::addColumn<QString>("rest"); // the path afterwards
        QTest::newRow("root alone") << "HKEY_CURRENT_USER" << Root::CurrentUser << "";
        // On success the path loses the root, the backslash after it and the outer blanks.
        QTest::newRow("sub-key") << " hkey_local_machine\\SOFTWARE\\A " << Root::LocalMachine
                                 << "SOFTWARE\\A";
        QTest::newRow("no root") << "Software\\X" << Root::None << "Software\\X";
        // A backslash at the end is not cut off: the whole path is refused and stays as it was.
        QTest::newRow("trailing backslash")
            << "HKEY_CURRENT_USER\\Software\\" << Root::None << "HKEY_CURRENT_USER\\Software\\";
        QTest::newRow("unknown root") << "HKEY_NOPE\\X" << Root::None << "HKEY_NOPE\\X";
        QTest::newRow("empty") << "" << Root::None << "";
    }

    void splitRegPath_cases()
    {
        QFETCH(QString, path);
        // The call changes path as well as returning the root, so it must come before the check of
        // "rest".
        QTEST(splitRegPath(path), "root");
        QTEST(path, "rest");
    }

    void missingKey_isNeverCreated()
    {
        QCOMPARE(readRegDword(kKey, "v", "32"), QStringLiteral("Error"));
        QCOMPARE(readRegString(kKey, "v", "32"), QStringLiteral("Error"));
        QVERIFY(!writeRegDword(kKey, "v", 1, "32"));
        QVERIFY(!deleteRegValue(kKey, "v", "32"));
        // Neither the reads nor the refused write and delete may have left the key behind.
        QVERIFY(!RegistryStore::keyExists(View::Default, Root::CurrentUser, "Software\\Test"));
        // A path without a root name is refused too.
        QVERIFY(!writeRegDword("Software\\Test", "v", 1, "32"));
    }

    void dwordValues_writeReadDelete()
    {
        createTestKey(View::Default);
        // Numbers are signed: -5 reads back as "-5", not as 4294967291. Key and value names are
        // found in whatever case they are asked for.
        QVERIFY(writeRegDword(kKey, "Level", -5, "32"));
        QCOMPARE(readRegDword(kKey, "level", "32"), QStringLiteral("-5"));
        QCOMPARE(readRegDword(kKey.toLower(), "LEVEL", "32"), QStringLiteral("-5"));
        QCOMPARE(readRegString(kKey, "Level", "32"), QStringLiteral("Error")); // other type
        QCOMPARE(readRegDword(kKey, "Level", "64"), QStringLiteral("Error"));  // other view
        QVERIFY(writeRegDword(kKey, "Level", 2147483647, "32"));
        QCOMPARE(readRegDword(kKey, "Level", "32"), QStringLiteral("2147483647"));

        RegistryStore::reload(); // kept in the file
        QCOMPARE(readRegDword(kKey, "Level", "32"), QStringLiteral("2147483647"));

        QVERIFY(deleteRegValue(kKey, "Level", "32"));
        QCOMPARE(readRegDword(kKey, "Level", "32"), QStringLiteral("Error"));
        // Deleting succeeds as long as the key exists; missingKey_isNeverCreated shows the failure
        // without one.
        QVERIFY(deleteRegValue(kKey, "Level", "32")); // key opened, value already gone
    }

    void stringValues_cutAtNulAndTrimmed_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("read");
        QTest::newRow("trimmed") << "  Debian  "
                                 << "Debian";
        // The length of 5 is given so that the text really holds the zero character and the "cd"
        // after it.
        QTest::newRow("NUL ends the text") << QString::fromUtf16(u"ab\0cd", 5) << "ab";
        // A text that is too long gives "Error" rather than its first part.
        QTest::newRow("longer than the buffer") << QString(300, 'x') << "Error";
    }

    void stringValues_cutAtNulAndTrimmed()
    {
        createTestKey(View::Default);
        // Goes to the store directly, with just the text set; a new Value is of the string type
        // unless told otherwise.
        RegistryStore::Value value;
        QFETCH(QString, stored);
        value.text = stored;
        QVERIFY(RegistryStore::writeValue(View::Default, Root::CurrentUser, "Software\\Test",
                                          "Name", value));
        QTEST(readRegString(kKey, "Name", "32"), "read");
    }

    void emptyView_usesMachineBitness()
    {
        const QString bits = machineBitness();
        const QString expected =
            OsInfo::is64BitOS() == QLatin1String("64") || OsInfo::isWow64Process()
                ? QStringLiteral("64")
                : QStringLiteral("32");
        QCOMPARE(bits, expected);
        const QString otherBits = bits == QLatin1String("64") ? QStringLiteral("32") : "64";
        // The key exists in both views, so the "Error" for the other view below means a missing
        // value, not a missing key.
        createTestKey(View::Default);
        createTestKey(View::Bits64);

        QVERIFY(writeRegDword(kKey, "v", 7));
        QCOMPARE(readRegDword(kKey, "v", bits), QStringLiteral("7"));
        QCOMPARE(readRegDword(kKey, "v"), QStringLiteral("7"));
        QCOMPARE(readRegDword(kKey, "v", otherBits), QStringLiteral("Error"));
        QCOMPARE(machineBitness(), bits); // asked once, the same all run
    }

    void getBrowserEmulation_data()
    {
        QTest::addColumn<QString>("defaultView"); // stored value, empty: none
        QTest::addColumn<QString>("view64");
        QTest::addColumn<int>("bits");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("mode");
        // A round thousand reads as mode 1, and the other known number of the same version as mode
        // 2: 11000 gives 1, 11001 gives 2.
        QTest::newRow("11001") << "11001"
                               << "" << 32 << "IE11" << 2;
        QTest::newRow("11000") << "11000"
                               << "" << 32 << "IE11" << 1;
        QTest::newRow("9999") << "9999"
                              << "" << 32 << "IE9" << 2;
        QTest::newRow("8888") << "8888"
                              << "" << 32 << "IE8" << 2;
        QTest::newRow("7000") << "7000"
                              << "" << 32 << "IE7" << 1;
        QTest::newRow("nothing") << ""
                                 << "" << 64 << "IE默认" << 1;
        // A number outside the known ones is treated like no value at all.
        QTest::newRow("unknown number") << "12345"
                                        << "" << 32 << "IE默认" << 1;
        // The 64-bit view is asked when the default view holds nothing, and just on 64 bits; the
        // next row has the same value and ignores it.
        QTest::newRow("64-bit view on 64") << ""
                                           << "10001" << 64 << "IE10" << 2;
        QTest::newRow("64-bit view ignored on 32") << ""
                                                   << "10001" << 32 << "IE默认" << 1;
        // Both views hold a value here: 8000 from the default view wins over 10001.
        QTest::newRow("default view first") << "8000"
                                            << "10001" << 64 << "IE8" << 1;
    }

    void getBrowserEmulation()
    {
        QFETCH(QString, defaultView);
        QFETCH(QString, view64);
        QFETCH(int, bits);
        storeEmulation("32", defaultView);
        storeEmulation("64", view64);
        // No row expects 0, so a mode that was not filled in fails the check.
        int mode = 0;
        QTEST(BrowserEmulation::storedBrowserEmulation(bits, &mode), "name");
        QTEST(mode, "mode");
    }

    void setBrowserEmulation_cases_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("bits");
        QTest::addColumn<QString>("defaultView");
        QTest::addColumn<QString>("view64");
        // On 32 bits the 64-bit view is left alone and keeps its 555.
        QTest::newRow("IE10 on 32") << "IE10" << 1 << 32 << "10000"
                                    << "555";
        // The name is matched in any case, and on 64 bits both views are written. IE9 in mode 2
        // gives 9999.
        QTest::newRow("ie9 mode 2 on 64") << "ie9" << 2 << 64 << "9999"
                                          << "9999";
        QTest::newRow("IE11 on 64") << "IE11" << 1 << 64 << "11000"
                                    << "11000";
        // An empty name writes nothing, but the old values are still deleted, in both views on 64
        // bits.
        QTest::newRow("default choice only deletes") << "" << 1 << 64 << "Error"
                                                     << "Error";
        // Same deletion on 32 bits, where it reaches the default view alone.
        QTest::newRow("unknown name only deletes") << "IE默认" << 1 << 32 << "Error"
                                                   << "555";
    }

    void setBrowserEmulation_cases()
    {
        QFETCH(QString, name);
        QFETCH(int, mode);
        QFETCH(int, bits);
        // 555 is not a value any of these rows would set, so finding it afterwards means the view
        // was not touched.
        storeEmulation("32", "555");
        storeEmulation("64", "555");
        BrowserEmulation::setBrowserEmulation(name, mode, bits);
        QTEST(emulationValue("32"), "defaultView");
        QTEST(emulationValue("64"), "view64");
    }

    void browserEmulation_valueIsNamedAfterTheExecutable()
    {
        QCOMPARE(BrowserEmulation::valueName(), AppConfig::executableName() + ".exe");
        BrowserEmulation::setBrowserEmulation("IE8", 1, 32);
        // Reads through an upper-case spelling of the name, which must find the same value: IE8 in
        // mode 1 is 8000.
        QCOMPARE(readRegDword(BrowserEmulation::featureKeyPath(),
                              AppConfig::executableName().toUpper() + ".EXE", "32"),
                 QStringLiteral("8000"));
    }
};

ZIYUAN_CORE_TEST_MAIN(TestRegistry)
#include "test_registry.moc"
