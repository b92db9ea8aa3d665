/*
 * Runs the functions that look up, create, name and list files and folders against the real disk.
 * init gives each test function and each data row a new empty folder, with its path in m_root, so
 * nothing carries over. The _data functions run before init and cannot know that folder, so their
 * rows hold the placeholder {root} or bare names, and the test body puts in the real path before
 * it calls the code.
 */
#include "core/files/fileutils.h"
#include "support/scriptedprompter.h"
#include "support/testenvironment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace FileUtils;

namespace {
const QString kBadFolder = QStringLiteral("文件夹名称有误！不能创建文件夹！");

// Creates the parent folders too, so one call can build a whole branch. A failed QVERIFY returns
// from this helper only: the failure is recorded, but the calling test goes on.
void touch(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
}
} // namespace

class TestFileUtils : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // emplace destroys the previous QTemporaryDir, which deletes its folder, and creates a new
        // one. m_root has to be set again afterwards, or it would name the deleted folder.
        m_dir.emplace();
        QVERIFY(m_dir->isValid());
        m_root = m_dir->path();
    }

    void existence_data()
    {
        QTest::addColumn<QString>("path"); // "{root}" stands for the test folder
        QTest::addColumn<bool>("file");
        QTest::addColumn<bool>("folder");
        QTest::newRow("file") << "{root}/f.txt" << true << false;
        QTest::newRow("folder") << "{root}/sub" << false << true;
        QTest::newRow("missing") << "{root}/none" << false << false;
        QTest::newRow("file address") << "file://{root}/f.txt" << true << false;
        QTest::newRow("FILE address") << "FILE://{root}/f.txt" << true << false;
        QTest::newRow("backslashes") << "{root}\\sub\\g.txt" << true << false;
        QTest::newRow("surrounding spaces") << "  {root}/sub  " << false << true;
        QTest::newRow("empty") << "" << false << false;
        QTest::newRow("blank") << "   " << false << false;
        // The length 14 is 12 characters up to the end of "f.txt", the NUL and the "x". Cut at the
        // NUL, the path would name an existing file, so the row expects false to show that it is
        // not cut.
        QTest::newRow("NUL inside") << QString::fromUtf16(u"{root}/f.txt\0x", 14) << false << false;
        QTest::newRow("floppy root means nothing here") << "A:\\" << false << false;
    }

    void existence()
    {
        QFETCH(QString, path);
        touch(m_root + "/f.txt");
        // Also creates the folder sub, which the folder rows look for.
        touch(m_root + "/sub/g.txt");
        path.replace("{root}", m_root);
        QTEST(fileExists(path), "file");
        QTEST(folderExists(path), "folder");
    }

    // The function returns the folder reached, with slashes and no closing separator, or an empty
    // string on failure. A level of dots and a server path fail with a message, while an empty
    // path fails without one.
    void createFolderPath_cases_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("message");
        QTest::newRow("trailing separator") << "{root}/a/b/"
                                            << "{root}/a/b" << false;
        QTest::newRow("backslashes") << "{root}\\c\\d"
                                     << "{root}/c/d" << false;
        QTest::newRow("levels legal here kept as given") << "{root}/e:f/g?h/a|b/.hidden"
                                                         << "{root}/e:f/g?h/a|b/.hidden" << false;
        QTest::newRow("chinese levels") << QStringLiteral("{root}/中文 资料/第1章/")
                                        << QStringLiteral("{root}/中文 资料/第1章") << false;
        QTest::newRow("existing") << "{root}"
                                  << "{root}" << false;
        // An empty level ends the work without a message: x is created and returned, and y is not.
        QTest::newRow("empty level stops quietly") << "{root}/x//y"
                                                   << "{root}/x" << false;
        QTest::newRow("level of dots only") << "{root}/x/.../y"
                                            << "" << true;
        QTest::newRow("parent level") << "{root}/x/../y"
                                      << "" << true;
        QTest::newRow("empty server") << "\\\\\\share"
                                      << "" << true;
        QTest::newRow("server path") << "\\\\server\\share\\a"
                                     << "" << true;
        QTest::newRow("empty") << ""
                               << "" << false;
        // A level that is too long is shortened to 255 characters instead of being refused.
        QTest::newRow("1000-character level")
            << "{root}/" + QString(1000, 'x') << "{root}/" + QString(255, 'x') << false;
    }

    void createFolderPath_cases()
    {
        QFETCH(QString, path);
        QFETCH(QString, expected);
        QFETCH(bool, message);
        path.replace("{root}", m_root);
        expected.replace("{root}", m_root);
        ScriptedPrompter prompter;
        if (message)
            prompter.expectMessage(kBadFolder);
        QCOMPARE(createFolderPath(path), expected);
        // Asked after the call, because the expected message can only have been shown by then.
        QVERIFY(prompter.allAnswered());
        if (!expected.isEmpty())
            QVERIFY(QFileInfo(expected).isDir());
        QVERIFY(!QFileInfo::exists(m_root + "/y")); // ".." never leads out of a level
    }

    // A name already in use gets a four-digit counter in brackets before the extension, starting
    // at 0001 and moving on until a name is free. A counter already in the name is removed first,
    // so counters do not pile up.
    void uniqueFileName_cases_data()
    {
        QTest::addColumn<QStringList>("present"); // files; a trailing "/" makes a folder
        QTest::addColumn<QString>("asked");
        QTest::addColumn<QString>("expected");
        QTest::newRow("second counter") << QStringList{"a.doc", "a[0001].doc"} << "a.doc"
                                        << "a[0002].doc";
        QTest::newRow("first counter") << QStringList{"a.doc"} << "a.doc"
                                       << "a[0001].doc";
        QTest::newRow("free") << QStringList{} << "a.doc"
                              << "a.doc";
        QTest::newRow("bracketed non-number") << QStringList{"a[x].doc"} << "a[x].doc"
                                              << "a[x][0001].doc";
        // Without its counter the name is report.doc, which is free and is therefore returned as
        // it is.
        QTest::newRow("counter replaced, plain name free")
            << QStringList{"report[0003].doc"} << "report[0003].doc"
            << "report.doc";
        // Here report.doc is taken as well, so counting starts again at 0001 and not after 0003.
        QTest::newRow("counter replaced")
            << QStringList{"report.doc", "report[0003].doc"} << "report[0003].doc"
            << "report[0001].doc";
        QTest::newRow("no extension") << QStringList{"noext"} << "noext"
                                      << "noext[0001]";
        // While a counter is being searched, a folder blocks a name just as a file does. In the
        // row below, a folder under the name asked for does not, and that name comes back
        // unchanged.
        QTest::newRow("folder takes the name") << QStringList{"b.doc", "b[0001].doc/"} << "b.doc"
                                               << "b[0002].doc";
        QTest::newRow("asked for a folder") << QStringList{"d.doc/"} << "d.doc"
                                            << "d.doc";
        // The present name takes 83 * 3 + 4 = 253 bytes, and the 6 of "[0001]" would make 259.
        // With 81 characters it is 243 + 6 + 4 = 253, while 82 would give 256, more than the 255 a
        // name may have.
        QTest::newRow("long Chinese name still fits")
            << QStringList{QString(83, u'中') + ".doc"} << QString(83, u'中') + ".doc"
            << QString(81, u'中') + "[0001].doc";
    }

    void uniqueFileName_cases()
    {
        QFETCH(QStringList, present);
        QFETCH(QString, asked);
        QFETCH(QString, expected);
        for (const QString& name : present) {
            if (name.endsWith('/'))
                QVERIFY(QDir().mkpath(m_root + "/" + name));
            else
                touch(m_root + "/" + name);
        }
        const QString unique = uniqueFileName(m_root + "/" + asked);
        QCOMPARE(unique, m_root + "/" + expected);
        QVERIFY(QFileInfo(unique).fileName().toUtf8().size() <= kMaxNameBytes);
    }

    void uniqueFileName_backslashesGiveSlashes()
    {
        touch(m_root + "/a.doc");
        QString asked = m_root + "/a.doc";
        asked.replace('/', '\\');
        QCOMPARE(uniqueFileName(asked), m_root + "/a[0001].doc");
    }

    void walks()
    {
        // root: f1.txt, pagefile.sys, .hidden/, a/ (f2.txt, x/ (f3.txt)), b/, loop -> root
        touch(m_root + "/f1.txt");
        touch(m_root + "/pagefile.sys");
        touch(m_root + "/a/f2.txt");
        touch(m_root + "/a/x/f3.txt");
        QVERIFY(QDir().mkpath(m_root + "/b"));
        QVERIFY(QDir().mkpath(m_root + "/.hidden"));
        // The link points back to the root, so a walk that followed it would go round in circles.
        QVERIFY(QFile::link(m_root, m_root + "/loop"));

        QStringList folders{"kept"};
        listSubfolders(m_root, folders, false);
        // New entries are appended and "kept" stays in front. Hidden folders and the link are
        // listed, while files are not.
        QCOMPARE(folders, (QStringList{"kept", m_root + "/.hidden", m_root + "/a", m_root + "/b",
                                       m_root + "/loop"}));
        folders.clear();
        listSubfolders(m_root + "/", folders, true);
        // The walk goes level by level: a/x comes after all folders of the root. The link is
        // listed but not entered, and the closing slash passed in does not double the separator.
        QCOMPARE(folders, (QStringList{m_root + "/.hidden", m_root + "/a", m_root + "/b",
                                       m_root + "/loop", m_root + "/a/x"}));

        QStringList files;
        listFiles(m_root, files, true);
        // pagefile.sys is left out, and f1.txt appears once because the link is not followed.
        QCOMPARE(files,
                 (QStringList{m_root + "/f1.txt", m_root + "/a/f2.txt", m_root + "/a/x/f3.txt"}));
        files.clear();
        listFiles(m_root, files, false);
        QCOMPARE(files, QStringList{m_root + "/f1.txt"});
    }

    void walks_quietOnBadFolders_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::newRow("missing") << "{root}/none";
        QTest::newRow("a file") << "{root}/f1.txt";
        QTest::newRow("relative") << "relative/folder";
        QTest::newRow("empty") << "";
    }

    void walks_quietOnBadFolders()
    {
        QFETCH(QString, folder);
        touch(m_root + "/f1.txt");
        folder.replace("{root}", m_root);
        QStringList list{"kept"};
        listSubfolders(folder, list, true);
        listFiles(folder, list, true);
        // A folder that cannot be walked adds nothing and leaves the entries already in the list
        // alone.
        QCOMPARE(list, QStringList{"kept"});
        QVERIFY(!canListSubfolders(folder));
    }

    void canListSubfolders_existingFolder()
    {
        // The folder is still empty here, so true means that it can be listed, not that it has
        // subfolders.
        QVERIFY(canListSubfolders(m_root));
        QVERIFY(canListSubfolders(m_root + "/"));
    }

private:
    // Held in an optional so that init can replace the folder for each run. The last one is
    // deleted together with the test object.
    std::optional<QTemporaryDir> m_dir;
    QString m_root;
};

ZIYUAN_CORE_TEST_MAIN(TestFileUtils)
#include "test_fileutils.moc"
