#include "gui/platform/windowregistry.h"
#include "core/base/settingsstore.h"
#include "core/base/appstate.h"
#include "core/base/exitsequence.h"
#include "gui/cover/coverwindow.h"
#include "core/base/settingscatalogue.h"
#include "support/scriptedprompter.h"
#include "support/guitestmain.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>

using namespace SettingsCatalogue;

class TestCover : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        resetAppState();
        QFile::remove(UserPathsSettingsFile());
        SettingsStore::reload();
    }

    void emptyStore_catalogueGivesDefaults_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("expected");
        const QStringList expected{QDir::homePath() + QStringLiteral("/12345/"),
                                   "10",
                                   "1",
                                   "2",
                                   "0",
                                   "",
                                   "",
                                   "2",
                                   "重命名",
                                   "20",
                                   "1",
                                   "1",
                                   "4"};
        for (int i = 0; i < expected.size(); ++i)
            QTest::newRow(keys()[i].key) << i << expected[i];
    }

    void emptyStore_catalogueGivesDefaults()
    {
        QFETCH(int, index);
        QFETCH(QString, expected);
        QCOMPARE(readText(keys()[index]), expected);
    }

    void numbers_nonNumericTextGivesDefault_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<double>("decimal");
        QTest::addColumn<int>("whole");
        QTest::newRow("abc") << "abc" << 10.0 << 10;
        QTest::newRow("empty") << "" << 10.0 << 10;
        QTest::newRow("decimal") << "12.75" << 12.75 << 12;
        QTest::newRow("spaces") << " 7 " << 7.0 << 7;
        QTest::newRow("huge") << "1e300" << 1e300 << 10;
        QTest::newRow("nan") << "nan" << 10.0 << 10;
    }

    void numbers_nonNumericTextGivesDefault()
    {
        QFETCH(QString, stored);
        QFETCH(double, decimal);
        QFETCH(int, whole);
        write(MaxFileSizeMB, stored);
        QCOMPARE(readDecimal(MaxFileSizeMB), decimal);
        QCOMPARE(readWholeNumber(MaxFileSizeMB), whole);
    }

    void corruptSettingsFile_readsDefaultsAndKeepsCopy()
    {
        const QString path = UserPathsSettingsFile();
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("\x00\xff\xfe[\x01 garbage\n=\n[", 14));
        file.close();
        SettingsStore::reload();
        QCOMPARE(readText(DuplicateNamePolicy), QStringLiteral("重命名"));
        QCOMPARE(readDecimal(MaxFileSizeMB), 10.0);
    }

    void startup_emptyStore_fillsStateAndEnablesRoads()
    {
        fCover cover;
        cover.load();
        QCOMPARE(cover.windowTitle(), QStringLiteral("澄岚资源助手"));
        QCOMPARE(cover.Label2->text(), QStringLiteral("版本:") + QStringLiteral(ZIYUAN_VERSION));
        QVERIFY(cover.Command1->isEnabled());
        QVERIFY(cover.Command2->isEnabled());
        QVERIFY(cover.Command3->isEnabled());
        QVERIFY(cover.Label1->isHidden());
        QVERIFY(cover.Label3->isHidden());
        QVERIFY(!cover.Image1->pixmap().isNull());
        cover.resize(100, cover.height());
        QCOMPARE(cover.width(), cover.Image1->pixmap().width() + 14); // 150 twips + insets
        QCOMPARE(appState().saveFolder, QDir::homePath() + QStringLiteral("/12345/"));
        QCOMPARE(appState().maxFileSizeMB, 10.0);
        QVERIFY(appState().osBitness == QLatin1String("64") ||
                appState().osBitness == QLatin1String("32"));
        QVERIFY(appState().osDescription.endsWith(appState().osBitness + QStringLiteral("位]")));
        QCOMPARE(appState().ieEmulationName, QStringLiteral("IE默认"));
        QSignalSpy due(&cover, &fCover::updateCheckDue);
        QVERIFY(due.wait(2000));
        QVERIFY(!cover.Timer1->isActive());
    }

    void returnRule_coverComesBackOnlyAfterLastWorkWindow()
    {
        fCover cover;
        cover.load();
        cover.hide();
        auto* search = new QWidget;
        search->setObjectName(QStringLiteral("fWebSearch"));
        auto* download = new QWidget;
        download->setObjectName(QStringLiteral("fFileDownload"));
        download->hide(); // hidden still counts as loaded

        // Closing the search window while the (hidden) download window is loaded.
        WindowRegistry::workWindowClosed(WindowKey::Search);
        QVERIFY(cover.isHidden());
        WindowRegistry::markUnloaded(search);
        delete search;

        WindowRegistry::workWindowClosed(WindowKey::Download);
        QVERIFY(!cover.isHidden());
        delete download;
    }

    void exit_closeBoxRunsCleanupThenEnds()
    {
        QStringList steps;
        ExitSequence::addCleanupStep([&] { steps << QStringLiteral("cache"); });
        ExitSequence::setTerminator([&] { steps << QStringLiteral("end"); });
        fCover cover;
        cover.load();
        cover.close();
        QCOMPARE(steps, (QStringList{QStringLiteral("cache"), QStringLiteral("end")}));
        QVERIFY(cover.isHidden());
    }

private:
    static QString UserPathsSettingsFile();
    static const std::vector<SettingKey>& keys()
    {
        static const std::vector<SettingKey> all{SaveFolder,
                                                 MaxFileSizeMB,
                                                 PromptSaveFolderOnHarvest,
                                                 DownloadMethod,
                                                 ProxyEnabled,
                                                 ProxyAddress,
                                                 ProxyPort,
                                                 ThreadCount,
                                                 DuplicateNamePolicy,
                                                 SearchRateLimit,
                                                 SearchRemoveTitleSpaces,
                                                 SearchOnlyFreeFiles,
                                                 CopyOpIndex};
        return all;
    }
};

#include "core/base/userpaths.h"
QString TestCover::UserPathsSettingsFile()
{
    return UserPaths::settingsFile();
}

ZIYUAN_TEST_MAIN(TestCover)
#include "test_coverwindow.moc"
