/*
 * Checks how the Exec line of a desktop entry becomes a program with arguments, and in which order
 * a text editor is looked for. Entries and lists are written to a temporary folder, and
 * initTestCase points the search variables there. The editor test adds its sources from the
 * weakest to the strongest, each one outranking those already present, so its steps must keep
 * their order.
 */
#include "core/base/desktopentry.h"
#include "support/testenvironment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

class TestDesktopEntry : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // PATH as it was before initTestCase replaced it for the whole process; cleanupTestCase puts
    // it back.
    QByteArray m_path;

    // Writes a file below m_dir, creating missing parent folders and replacing an earlier file of
    // that name. Gives the full path, or an empty one when the file cannot be opened.
    QString write(const QString& relative, const QByteArray& text,
                  QFileDevice::Permissions permissions = {})
    {
        const QString path = m_dir.filePath(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return {};
        file.write(text);
        file.close();
        // Empty flags keep the permissions the file was created with.
        if (permissions)
            file.setPermissions(permissions);
        return path;
    }

private slots:
    void initTestCase()
    {
        m_path = qgetenv("PATH");
        // Only this test's folders are searched.
        qputenv("XDG_DATA_DIRS", m_dir.filePath("data").toLocal8Bit());
        qputenv("XDG_CONFIG_DIRS", m_dir.filePath("config").toLocal8Bit());
        // With PATH reduced to this folder, programs outside it need an absolute path, as in the
        // /bin/true entries below.
        qputenv("PATH", m_dir.filePath("bin").toLocal8Bit());
    }

    void cleanupTestCase() { qputenv("PATH", m_path); }

    void splitExec_data()
    {
        QTest::addColumn<QString>("exec");
        QTest::addColumn<QStringList>("parts");
        QTest::newRow("plain") << "gedit --new-window %U"
                               << QStringList{"gedit", "--new-window", "%U"};
        // Without the C++ escapes the line reads "/opt/my editor/run" "a \"b\"" c. Quotes hold
        // words with blanks together, and an escaped quote inside them becomes a plain one.
        QTest::newRow("quoted with escapes") << "\"/opt/my editor/run\" \"a \\\"b\\\"\" c"
                                             << QStringList{"/opt/my editor/run", "a \"b\"", "c"};
        QTest::newRow("extra spaces") << "  a   b  " << QStringList{"a", "b"};
        // An unclosed quote voids the whole line: not even the complete part "a" is returned.
        QTest::newRow("unclosed quote") << "a \"b" << QStringList{};
        QTest::newRow("empty") << "" << QStringList{};
    }

    void splitExec()
    {
        QFETCH(QString, exec);
        QFETCH(QStringList, parts);
        QCOMPARE(DesktopEntry::splitExec(exec), parts);
    }

    void commandFor_data()
    {
        QTest::addColumn<QByteArray>("entry");
        QTest::addColumn<QStringList>("command");
        const QString file = QStringLiteral("/d/a b;$(x).htm");
        // %F is replaced by the file, %i vanishes without leaving an empty argument, and 100%%
        // arrives as 100%.
        QTest::newRow("file code replaced, others dropped")
            << QByteArray("[Desktop Entry]\nType=Application\nName=E\n"
                          "Exec=/bin/true --icon %i %F 100%%\n")
            << QStringList{"/bin/true", "--icon", file, "100%"};
        QTest::newRow("no file code: appended")
            << QByteArray("[Desktop Entry]\nExec=/bin/true\n") << QStringList{"/bin/true", file};
        // The action's Exec stands first in the file, so /bin/false would turn up in the result if
        // groups were not told apart.
        QTest::newRow("other group ignored")
            << QByteArray("[Desktop Action new]\nExec=/bin/false %f\n[Desktop Entry]\n"
                          "Exec=/bin/true %f\n")
            << QStringList{"/bin/true", file};
        // An empty command means the entry cannot be used.
        QTest::newRow("terminal program")
            << QByteArray("[Desktop Entry]\nExec=/bin/true %F\nTerminal=true\n") << QStringList{};
        QTest::newRow("hidden") << QByteArray("[Desktop Entry]\nExec=/bin/true\nHidden=true\n")
                                << QStringList{};
        // The program has to exist, which is why the accepted rows name /bin/true.
        QTest::newRow("program missing")
            << QByteArray("[Desktop Entry]\nExec=/no/such/editor %f\n") << QStringList{};
        QTest::newRow("link entry")
            << QByteArray("[Desktop Entry]\nType=Link\nExec=/bin/true\n") << QStringList{};
    }

    void commandFor()
    {
        QFETCH(QByteArray, entry);
        QFETCH(QStringList, command);
        const QString path = write(QStringLiteral("entries/e.desktop"), entry);
        // The path is one argument, whatever characters it holds.
        QCOMPARE(DesktopEntry::commandFor(path, QStringLiteral("/d/a b;$(x).htm")), command);
    }

    void textEditor_defaultThenCacheThenPath()
    {
        const QString file = QStringLiteral("/d/x.txt");
        // With no list and no program to be found, the result is an empty list, not one holding
        // just the file.
        QCOMPARE(DesktopEntry::textEditorCommand(file), QStringList{});

        // An editor on the PATH is the last resort.
        const QString fallback =
            write(QStringLiteral("bin/mousepad"), "#!/bin/sh\n",
                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QCOMPARE(DesktopEntry::textEditorCommand(file), (QStringList{fallback, file}));

        // The applications' MIME cache: a terminal editor is passed over.
        write(QStringLiteral("data/applications/vi.desktop"),
              "[Desktop Entry]\nExec=/bin/true vi %F\nTerminal=true\n");
        write(QStringLiteral("data/applications/pad.desktop"),
              "[Desktop Entry]\nExec=/bin/true pad %F\n");
        write(QStringLiteral("data/applications/mimeinfo.cache"),
              "[MIME Cache]\ntext/html=other.desktop;\ntext/plain=vi.desktop;pad.desktop;\n");
        // vi.desktop is listed first but yields no command because of Terminal=true, so the next
        // name for text/plain answers. The mousepad from the step before is still on the PATH and
        // loses.
        QCOMPARE(DesktopEntry::textEditorCommand(file), (QStringList{"/bin/true", "pad", file}));

        // The user's default comes first.
        write(QStringLiteral("data/applications/mine.desktop"),
              "[Desktop Entry]\nExec=/bin/true mine %f\n");
        write(QStringLiteral("config/mimeapps.list"),
              "[Default Applications]\ntext/plain=missing.desktop;mine.desktop\n");
        // missing.desktop has no entry file and is skipped. mine.desktop then wins over the cache,
        // which still names pad.desktop.
        QCOMPARE(DesktopEntry::textEditorCommand(file), (QStringList{"/bin/true", "mine", file}));
    }
};

ZIYUAN_CORE_TEST_MAIN(TestDesktopEntry)
#include "test_desktopentry.moc"
