/*
 * Checks the registry store behind its text-path functions: keys, views, typed values, and what
 * happens when its file is damaged, unreadable or cannot be replaced. Changes reach the file
 * without a separate save call, and reload makes the store read it again. Tests therefore put
 * something at filePath(), reload, and look at what the store makes of it.
 */
#include "core/base/registrystore.h"
#include "support/testenvironment.h"

#include <QDir>
#include <QFile>

using namespace RegistryStore;

namespace {
const QString kSubKey = QStringLiteral("Software\\Test");

void writeStoreFile(const QByteArray& content)
{
    QFile file(filePath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// Writes a number below kSubKey in the default view. The result is handed back instead of checked,
// because some tests expect the write to fail.
bool writeNumber(const QString& name, qint32 number)
{
    Value value;
    value.type = Value::Type::Dword;
    value.number = number;
    return writeValue(View::Default, Root::CurrentUser, kSubKey, name, value);
}
} // namespace

class TestRegistryStore : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // Some tests put a folder where the file belongs, which QFile::remove cannot delete. The
        // ".bad" copy must go as well, or a leftover would satisfy the corrupt file test.
        QDir(filePath()).removeRecursively();
        QFile::remove(filePath());
        QFile::remove(filePath() + ".bad");
        reload();
    }

    void keys_createdWithParentsAndPerView()
    {
        QVERIFY(keyExists(View::Default, Root::LocalMachine, QString())); // a root always
        QVERIFY(!keyExists(View::Default, Root::CurrentUser, kSubKey));
        QVERIFY(createKey(View::Default, Root::CurrentUser, kSubKey));
        // "Software" was not created by name; it came with "Software\Test".
        QVERIFY(keyExists(View::Default, Root::CurrentUser, "SOFTWARE"));
        QVERIFY(keyExists(View::Default, Root::CurrentUser, "software\\TEST"));
        QVERIFY(!keyExists(View::Bits64, Root::CurrentUser, kSubKey));
        QVERIFY(!keyExists(View::Default, Root::LocalMachine, kSubKey));
    }

    void keys_malformedPathsRefused_data()
    {
        QTest::addColumn<QString>("subKey");
        // Without the C++ escapes this is Software\\Test, with nothing between the two
        // backslashes.
        QTest::newRow("empty segment") << "Software\\\\Test";
        QTest::newRow("leading backslash") << "\\Software";
        QTest::newRow("NUL") << QString::fromUtf16(u"a\0b", 3);
    }

    void keys_malformedPathsRefused()
    {
        QFETCH(QString, subKey);
        QVERIFY(!createKey(View::Default, Root::CurrentUser, subKey));
        // Without a root even a well-formed sub-key is refused.
        QVERIFY(!createKey(View::Default, Root::None, QStringLiteral("x")));
    }

    void presetFeatureKey_existsInBothViews()
    {
        const QString key = QStringLiteral("SOFTWARE\\Microsoft\\Internet Explorer\\MAIN\\"
                                           "FeatureControl\\FEATURE_BROWSER_EMULATION");
        // No test step creates this key: a store without a file already has it.
        QVERIFY(keyExists(View::Default, Root::LocalMachine, key));
        QVERIFY(keyExists(View::Bits64, Root::LocalMachine, key));
    }

    void corruptFile_startsEmptyAndKeepsCopy()
    {
        writeStoreFile("{ not json \x01\xff");
        reload();
        QVERIFY(!readValue(View::Default, Root::CurrentUser, kSubKey, "v"));
        // The unreadable content is kept under this name before new data takes its place.
        QVERIFY(QFile::exists(filePath() + ".bad"));
        QVERIFY(createKey(View::Default, Root::CurrentUser, kSubKey));
        QVERIFY(writeNumber("v", 3));
        reload();
        QCOMPARE(readValue(View::Default, Root::CurrentUser, kSubKey, "v")->number, 3);
    }

    void wrongTypesInFile_areIgnored()
    {
        // In the raw string the double backslash belongs to the JSON and means a single one. "64"
        // is a list where an object is expected, which must not spoil the entries of "default".
        writeStoreFile(R"({"default": {"HKEY_CURRENT_USER\\Software\\Test": {
            "good": {"type": "dword", "value": 9},
            "text": {"type": "string", "value": "x"},
            "bad": {"type": "dword", "value": "nine"},
            "odd": {"type": "binary", "value": 1}}}, "64": []})");
        reload();
        QCOMPARE(readValue(View::Default, Root::CurrentUser, kSubKey, "GOOD")->number, 9);
        QCOMPARE(readValue(View::Default, Root::CurrentUser, kSubKey, "text")->text, "x");
        QVERIFY(!readValue(View::Default, Root::CurrentUser, kSubKey, "bad"));
        QVERIFY(!readValue(View::Default, Root::CurrentUser, kSubKey, "odd"));
    }

    void unreadableFile_isNeverOverwritten()
    {
        QVERIFY(QDir().mkpath(filePath())); // a folder where the file should be
        reload();
        // Unlike corrupt content, a file that cannot be read does not lead to a new store: changes
        // are refused.
        QVERIFY(!createKey(View::Default, Root::CurrentUser, kSubKey));
        QVERIFY(!writeNumber("v", 1));
        QVERIFY(QFileInfo(filePath()).isDir());
    }

    void failedWrite_leavesNoValueBehind()
    {
        QVERIFY(createKey(View::Default, Root::CurrentUser, kSubKey));
        // The key is created while saving still works, so the write below fails at the save and
        // not for want of a key.
        QVERIFY(QFile::remove(filePath()));
        QVERIFY(QDir().mkpath(filePath())); // the next save cannot replace it
        QVERIFY(!writeNumber("v", 1));
        // The value must be gone from memory too, or readers would see something the file does not
        // hold.
        QVERIFY(!readValue(View::Default, Root::CurrentUser, kSubKey, "v"));
    }
};

ZIYUAN_CORE_TEST_MAIN(TestRegistryStore)
#include "test_registrystore.moc"
