/*
 * Tests reading registry values as text and starting a system information program. The registry
 * cases write a value through RegistryStore and read it back through Registry. The program cases
 * put small shell scripts in temporary folders, point the registry value or PATH at them, and read
 * what each script wrote about its own run. Before every case the registry file is removed and
 * PATH is cut down to the test's folder, so programs installed on the machine cannot be picked up.
 */
#include "core/base/registry.h"
#include "core/base/registrystore.h"
#include "core/base/systeminfo.h"
#include "support/scriptedprompter.h"
#include "support/testenvironment.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>

using Root = RegistryStore::Root;
using View = RegistryStore::View;

namespace {
const QString kToolKey = QStringLiteral("SOFTWARE\\Microsoft\\Shared Tools\\MSINFO");

// A program that writes its arguments into a file beside itself when it runs.
QString writeTool(const QString& folder, const QString& name)
{
    const QString path = folder + QLatin1Char('/') + name;
    QFile script(path);
    if (!script.open(QIODevice::WriteOnly))
        return {};
    // $0 is the script's own path, so the output lands in path + ".out", where outputOf() looks.
    // The script needs only /bin/sh and the shell's echo, because the tests replace PATH.
    script.write("#!/bin/sh\necho \"ran $*\" > \"$0.out\"\n");
    // Closed before anyone runs it: this flushes the text, and Linux refuses to execute a file
    // still open for writing.
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

// What the program wrote, once it has run (bounded wait).
QString outputOf(const QString& tool)
{
    // Polls for the file, since the started program runs beside the test and may not have written
    // yet.
    QFile out(tool + QStringLiteral(".out"));
    const QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        if (out.open(QIODevice::ReadOnly)) {
            const QByteArray text = out.readAll().trimmed();
            // The shell creates the file before echo fills it, so an empty file means "not yet"
            // and the loop goes on.
            if (!text.isEmpty())
                return QString::fromUtf8(text);
            out.close();
        }
        QTest::qWait(20);
    }
    // After ten seconds the result is empty, which fails the caller's comparison instead of
    // hanging the test.
    return {};
}

void storeToolPath(const QString& path)
{
    // The key is created first, then the value is written under it.
    QVERIFY(RegistryStore::createKey(View::Default, Root::LocalMachine, kToolKey));
    RegistryStore::Value value;
    value.text = path;
    QVERIFY(RegistryStore::writeValue(View::Default, Root::LocalMachine, kToolKey,
                                      QStringLiteral("PATH"), value));
}
} // namespace

class TestSystemInfo : public QObject
{
    Q_OBJECT

    QByteArray m_path;

private slots:
    // Kept because init() overwrites PATH before each case; cleanupTestCase() puts it back.
    void initTestCase() { m_path = qgetenv("PATH"); }

    void init()
    {
        // Runs before each case and each data row. The file goes first and the reload follows, so
        // the store starts without values of the case before.
        QFile::remove(RegistryStore::filePath());
        RegistryStore::reload();
        QVERIFY(m_tools.isValid());
        // Only the test's folder is searched for the well-known programs.
        qputenv("PATH", m_tools.path().toLocal8Bit());
    }

    void cleanupTestCase() { qputenv("PATH", m_path); }

    void getKeyValue_data()
    {
        QTest::addColumn<int>("type"); // 0 none, 1 string, 4 32-bit number
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("number");
        QTest::addColumn<bool>("found");
        QTest::addColumn<QString>("value");
        QTest::newRow("string") << 1 << "/usr/bin/tool" << 0 << true << "/usr/bin/tool";
        // The text is abc, NUL, x; reading stops at the NUL and gives "abc".
        QTest::newRow("string cut at NUL")
            << 1 << QStringLiteral("abc") + QChar(u'\0') + "x" << 0 << true << "abc";
        QTest::newRow("empty string") << 1 << "" << 0 << true << "";
        // Numbers come back as &h and eight hex digits padded with zeros: 0x1234 becomes
        // &h00001234. In the next row -1 has all 32 bits set and becomes &hFFFFFFFF, without a
        // sign.
        QTest::newRow("number") << 4 << "" << 0x1234 << true << "&h00001234";
        QTest::newRow("negative number") << 4 << "" << -1 << true << "&hFFFFFFFF";
        // 1100 letters exceed the 1024 bytes, so the read fails and gives an empty text, not a
        // shortened one.
        QTest::newRow("string beyond 1024 bytes")
            << 1 << QString(1100, QLatin1Char('a')) << 0 << false << "";
        QTest::newRow("missing value") << 0 << "" << 0 << false << "";
    }

    void getKeyValue()
    {
        QFETCH(int, type);
        QFETCH(QString, text);
        QFETCH(int, number);
        const QString key = QStringLiteral("SOFTWARE\\Test");
        // The key exists in every row, so the row of type 0 tests a missing value under a present
        // key.
        QVERIFY(RegistryStore::createKey(View::Default, Root::LocalMachine, key));
        if (type != 0) {
            RegistryStore::Value stored;
            stored.type =
                type == 4 ? RegistryStore::Value::Type::Dword : RegistryStore::Value::Type::String;
            stored.text = text;
            stored.number = number;
            QVERIFY(RegistryStore::writeValue(View::Default, Root::LocalMachine, key,
                                              QStringLiteral("v"), stored));
        }
        // Starts with a wrong text to show that a failed read empties the result and does not
        // leave the old content.
        QString value = QStringLiteral("stale");
        QTEST(Registry::getKeyValue(Root::LocalMachine, key, QStringLiteral("v"), value), "found");
        QTEST(value, "value");
    }

    void getKeyValue_missingKey_isFalse()
    {
        QString value = QStringLiteral("stale");
        QVERIFY(!Registry::getKeyValue(Root::LocalMachine, QStringLiteral("SOFTWARE\\Nothing"),
                                       QStringLiteral("PATH"), value));
        QVERIFY(value.isEmpty());
        QVERIFY(!Registry::getKeyValue(Root::None, QString(), QStringLiteral("PATH"), value));
    }

    void startSysInfo_programNamedInTheRegistry_runs()
    {
        const QString tool = writeTool(m_tools.path(), QStringLiteral("configured-tool"));
        // The spaces around the path must be dropped before the program is started, or no such
        // file would be found.
        storeToolPath(QStringLiteral(" ") + tool + QStringLiteral(" "));
        ScriptedPrompter prompter; // no message expected
        SystemInfo::startSysInfo();
        // The script got no arguments: "ran " is trimmed to "ran".
        QCOMPARE(outputOf(tool), QStringLiteral("ran"));
    }

    void startSysInfo_wellKnownProgramOnPath_runsWithItsArguments_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("output");
        QTest::newRow("hardinfo") << "hardinfo"
                                  << "ran";
        // This program is started with the argument info-overview, which the script echoes after
        // "ran".
        QTest::newRow("settings panel") << "gnome-control-center"
                                        << "ran info-overview";
    }

    void startSysInfo_wellKnownProgramOnPath_runsWithItsArguments()
    {
        QFETCH(QString, name);
        // A folder of its own for each row. A well-known name left in m_tools would be found later
        // by the case that expects no program.
        QTemporaryDir onPath;
        qputenv("PATH", onPath.path().toLocal8Bit());
        const QString tool = writeTool(onPath.path(), name);
        // A registry value naming a missing program is passed over.
        storeToolPath(m_tools.path() + QStringLiteral("/missing"));
        ScriptedPrompter prompter;
        SystemInfo::startSysInfo();
        QTEST(outputOf(tool), "output");
    }

    void startSysInfo_noProgram_showsPlainMessage()
    {
        ScriptedPrompter prompter;
        // Set up before the call, which shows the message through the prompter. The registry is
        // empty here, and m_tools holds at most configured-tool, which is not looked up by name.
        prompter.expectMessage(SystemInfo::UnavailableMessage);
        SystemInfo::startSysInfo();
        QVERIFY(prompter.allAnswered());
        // Comparing the whole list also rules out a second message.
        QCOMPARE(prompter.shownMessages(),
                 QStringList{QStringLiteral("plain|") + SystemInfo::UnavailableMessage});
    }

private:
    QTemporaryDir m_tools;
};

ZIYUAN_CORE_TEST_MAIN(TestSystemInfo)
#include "test_systeminfo.moc"
