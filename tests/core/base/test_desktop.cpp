/*
 * Runs the Shell functions against a launcher that records each request instead of starting a
 * program. init installs the recorder, each test calls Shell and compares m_launched with what
 * should have been started, and cleanup takes the recorder out again. Dialogs are answered by a
 * ScriptedPrompter, whose expected answers must be queued before the call that asks for them.
 */
#include "core/base/userpaths.h"
#include "core/base/desktop.h"
#include "support/scriptedprompter.h"
#include "support/testenvironment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

class TestShell : public QObject
{
    Q_OBJECT

    QList<QPair<Shell::Action, QString>> m_launched;

private slots:
    void init()
    {
        m_launched.clear();
        // The launcher reports success each time, so a false result in these tests comes from
        // Shell's own checks. It captures this, which is why cleanup must replace it.
        Shell::setLauncher([this](Shell::Action action, const QString& target) {
            m_launched.append({action, target});
            return true;
        });
    }

    void cleanup() { Shell::setLauncher(nullptr); }

    void openFile_missingFile_showsMessageAndStartsNothing()
    {
        ScriptedPrompter prompter;
        prompter.expectMessage(QStringLiteral("文件不存在！"));
        Shell::openFile(QDir::homePath() + QStringLiteral("/nothing-here.doc"));
        QVERIFY(prompter.allAnswered());
        QVERIFY(m_launched.isEmpty());
        QCOMPARE(prompter.shownMessages().value(0), QStringLiteral("error|文件不存在！"));
    }

    void openFolderAndSelect_onlyForExistingFiles()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("a b.doc"));
        QFile(file).open(QIODevice::WriteOnly);
        // Blanks around the path are cut before the file is looked up, while the one inside "a
        // b.doc" stays.
        QVERIFY(Shell::openFolderAndSelect(QStringLiteral("  ") + file + QStringLiteral(" ")));
        QVERIFY(!Shell::openFolderAndSelect(dir.path())); // a folder is no file
        QVERIFY(!Shell::openFolderAndSelect(file + QStringLiteral(".missing")));
        QCOMPARE(m_launched.size(), 1);
        QCOMPARE(m_launched[0].second, file);
    }

    void openUrl_emptyAddressDoesNothing()
    {
        Shell::openUrl(QStringLiteral("   "));
        QVERIFY(m_launched.isEmpty());
        Shell::openUrl(QStringLiteral("http://127.0.0.1/x"), true);
        QCOMPARE(m_launched.size(), 1);
    }

    void browseForFolder_startsOnParentAndCancelReturnsInitial()
    {
        QTemporaryDir dir;
        const QString downloads = dir.path() + QStringLiteral("/Downloads/");
        QDir().mkpath(downloads);
        ScriptedPrompter prompter;
        // A null string plays the cancelled dialog.
        prompter.expectFolder(QString()); // cancelled
        QCOMPARE(Shell::browseForFolder(downloads, QStringLiteral("选择")), downloads);
        prompter.expectFolder(dir.path());
        QCOMPARE(Shell::browseForFolder(downloads, QStringLiteral("选择")),
                 dir.path() + QLatin1Char('/'));
        QVERIFY(prompter.allAnswered());
    }

    void playSound_writesFileOnce()
    {
        const QString path = UserPaths::dataFolder() + QStringLiteral("/102.wav");
        // A file left by an earlier run would make the existence check below meaningless.
        QFile::remove(path);
        Shell::playSoundResource(102);
        QVERIFY(QFile::exists(path));
        const qint64 size = QFileInfo(path).size();
        QVERIFY(size > 12000 && size < 16500);
        QFile marker(path);
        // The extra byte marks the file: writing it anew would bring back the old size, so size +
        // 1 proves that the second call reused it.
        QVERIFY(marker.open(QIODevice::Append));
        marker.write("x");
        marker.close();
        Shell::playSoundResource(102);
        QCOMPARE(QFileInfo(path).size(), size + 1); // not rewritten
        // Both calls start playback, although the file is written once.
        QCOMPARE(m_launched.size(), 2);
        QCOMPARE(m_launched[1].first, Shell::Action::PlaySound);
    }
};

ZIYUAN_CORE_TEST_MAIN(TestShell)
#include "test_desktop.moc"
