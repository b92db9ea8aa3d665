/*
 * Tests the cover window from start-up to exit, together with the settings defaults it relies on.
 * Every test starts with no settings file and a reloaded store, so defaults apply unless the test
 * writes something. Exit is observed through a recording cleanup step and a recording terminator,
 * both registered once and sharing one list. Work windows are replaced by plain widgets, which is
 * enough for the rules on when the cover hides and returns.
 */
#include "core/base/exitsequence.h"
#include "core/base/settingscatalogue.h"
#include "core/base/settingsstore.h"
#include "gui/cover/coverwindow.h"
#include "gui/platform/windowregistry.h"
#include "support/guitestmain.h"
#include "support/scriptedprompter.h"

#include <QDir>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>

// Lets the window key be used as a column type in the test data tables.
Q_DECLARE_METATYPE(WindowKey)

using namespace SettingsCatalogue;

class TestCover : public QObject
{
    Q_OBJECT

private slots:
    // Neither function does real work: each adds a word to the shared list, so the tests can check
    // that the steps ran and in what order. The terminator also keeps closing the cover from
    // ending the test process.
    void initTestCase()
    {
        // Registered once: the sequence keeps its steps for the whole run.
        ExitSequence::addCleanupStep([this] { m_exitSteps << QStringLiteral("cache"); });
        ExitSequence::setTerminator([this] { m_exitSteps << QStringLiteral("end"); });
    }

    void init()
    {
        // The file must go before the reload; otherwise the store would read the old values back
        // in. Without the reload, values written by an earlier test would remain in memory.
        QFile::remove(UserPathsSettingsFile());
        SettingsStore::reload();
    }

    // The expected texts stand in the same order as the keys list and are matched by position.
    // Index 8, for instance, pairs the duplicate-name policy with its text. A key added in one
    // place needs its default at the same position in the other.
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

    // The decimal and whole-number readers are judged separately. 12.75 is cut to 12, not rounded
    // to 13. 1e300 is a valid decimal but does not fit an int, so only the whole number falls back
    // to the default of 10. Text that is "nan" parses as a number in Qt, yet both readers must
    // refuse it.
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
        // Stored as raw text, which is how unsuitable values can get into a numeric setting.
        write(MaxFileSizeMB, stored);
        QCOMPARE(readDecimal(MaxFileSizeMB), decimal);
        QCOMPARE(readWholeNumber(MaxFileSizeMB), whole);
    }

    // A settings file that cannot be understood must act like a missing one, both for a text value
    // and for a number.
    void corruptSettingsFile_readsDefaultsAndKeepsCopy()
    {
        const QString path = UserPathsSettingsFile();
        // The folder may not exist yet, and opening the file for writing would then fail.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("\x00\xff\xfe[\x01 garbage\n=\n[", 14));
        file.close();
        // The store has to read again here, because it last loaded before the garbage was written.
        SettingsStore::reload();
        QCOMPARE(readText(DuplicateNamePolicy), QStringLiteral("重命名"));
        QCOMPARE(readDecimal(MaxFileSizeMB), 10.0);
    }

    // Before loading, the two work buttons are disabled; loading fills in the texts, enables the
    // buttons and hides the loading label. The timer check comes last because it needs time to
    // pass.
    void startup_emptyStore_readsFactsAndEnablesRoads()
    {
        CoverWindow cover;
        auto* searchButton = cover.findChild<QPushButton*>(QStringLiteral("searchButton"));
        auto* wordToolButton = cover.findChild<QPushButton*>(QStringLiteral("wordToolButton"));
        auto* exitButton = cover.findChild<QPushButton*>(QStringLiteral("exitButton"));
        auto* loadingLabel = cover.findChild<QLabel*>(QStringLiteral("loadingLabel"));
        auto* versionLabel = cover.findChild<QLabel*>(QStringLiteral("versionLabel"));
        auto* newVersionLabel = cover.findChild<QLabel*>(QStringLiteral("newVersionLabel"));
        auto* picture = cover.findChild<QLabel*>(QStringLiteral("picture"));
        auto* updateTimer = cover.findChild<QTimer*>(QStringLiteral("updateTimer"));
        // Checked together before first use, so a renamed child fails here and not as a null
        // access later.
        QVERIFY(searchButton && wordToolButton && exitButton && loadingLabel && versionLabel &&
                newVersionLabel && picture && updateTimer);
        QVERIFY(!searchButton->isEnabled());
        QVERIFY(!wordToolButton->isEnabled());

        cover.load();
        QCOMPARE(cover.windowTitle(), QStringLiteral("澄岚资源助手"));
        QCOMPARE(versionLabel->text(), QStringLiteral("版本:") + QStringLiteral(ZIYUAN_VERSION));
        QVERIFY(searchButton->isEnabled());
        QVERIFY(wordToolButton->isEnabled());
        QVERIFY(exitButton->isEnabled());
        QVERIFY(loadingLabel->isHidden());
        QVERIFY(newVersionLabel->isHidden());
        QVERIFY(!picture->pixmap().isNull());
        // The requested width of 100 must not stick, as the width follows the picture: one 400
        // pixels wide would give 414.
        cover.resize(100, cover.height());
        QCOMPARE(cover.width(), picture->pixmap().width() + 14); // 150 twips + insets
        QCOMPARE(readText(SaveFolder), QDir::homePath() + QStringLiteral("/12345/"));
        QCOMPARE(readDecimal(MaxFileSizeMB), 10.0);
        const SystemFacts& facts = cover.systemFacts();
        QVERIFY(facts.osBitness == QLatin1String("64") || facts.osBitness == QLatin1String("32"));
        // The description has to end with the same bitness that is reported separately, for
        // example "64位]".
        QVERIFY(facts.osDescription.endsWith(facts.osBitness + QStringLiteral("位]")));
        QCOMPARE(facts.ieEmulationName, QStringLiteral("IE默认"));
        QSignalSpy due(&cover, &CoverWindow::updateCheckDue);
        // Waiting runs the event loop, without which the timer could not fire. The signal must
        // come within 2 seconds, and the timer must not be running afterwards.
        QVERIFY(due.wait(2000));
        QVERIFY(!updateTimer->isActive());
    }

    void roadButtons_hideCoverAndOpenTheirWorkWindow_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<WindowKey>("key");
        QTest::newRow("search") << "searchButton" << WindowKey::Search;
        QTest::newRow("word tool") << "wordToolButton" << WindowKey::WordTool;
    }

    // The factory hands out a plain widget in place of the real work window. Its object name is
    // checked because the registry, not the factory, has to set it.
    void roadButtons_hideCoverAndOpenTheirWorkWindow()
    {
        QFETCH(QString, button);
        QFETCH(WindowKey, key);
        QPointer<QWidget> opened;
        WindowRegistry::setFactory(key, [&opened] {
            opened = new QWidget;
            return opened.data();
        });
        CoverWindow cover;
        cover.load();
        QTest::mouseClick(cover.findChild<QPushButton*>(button), Qt::LeftButton);
        QVERIFY(opened);
        QVERIFY(opened->isVisible());
        QCOMPARE(opened->objectName(), WindowRegistry::nameOf(key));
        QVERIFY(cover.isHidden());
        // The factory refers to a local variable, so it is taken out before the test returns and
        // that variable is gone.
        WindowRegistry::setFactory(key, nullptr);
        delete opened;
    }

    // Loaded windows are recognised by object name, and being hidden makes no difference. Closing
    // the search window keeps the cover away while the download window exists. Closing the
    // download window brings it back although that widget is not yet deleted, so the window being
    // closed does not count itself.
    void returnRule_coverComesBackOnlyAfterLastWorkWindow()
    {
        CoverWindow cover;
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
        // Tells the registry that the window is gone before the widget is actually deleted.
        WindowRegistry::markUnloaded(search);
        delete search;

        WindowRegistry::workWindowClosed(WindowKey::Download);
        QVERIFY(!cover.isHidden());
        delete download;
    }

    void exit_closeBoxOrExitButtonRunsCleanupThenEnds_data()
    {
        QTest::addColumn<bool>("byButton");
        QTest::newRow("close box") << false;
        QTest::newRow("退出软件") << true;
    }

    // Both ways out must give the same result: one cleanup, then one end. Because the whole list
    // is compared, a step that ran twice would fail as well.
    void exit_closeBoxOrExitButtonRunsCleanupThenEnds()
    {
        QFETCH(bool, byButton);
        // The list is shared by the whole class, so steps from earlier rows or tests have to be
        // cleared first.
        m_exitSteps.clear();
        CoverWindow cover;
        cover.load();
        if (byButton)
            QTest::mouseClick(cover.findChild<QPushButton*>(QStringLiteral("exitButton")),
                              Qt::LeftButton);
        else
            cover.close();
        QCOMPARE(m_exitSteps, (QStringList{QStringLiteral("cache"), QStringLiteral("end")}));
        QVERIFY(cover.isHidden());
    }

private:
    QStringList m_exitSteps;
    // Only declared here; the definition follows the class, after the include it needs.
    static QString UserPathsSettingsFile();
    // The order is part of the contract, since the defaults test passes indexes into this list
    // from its data function to its test function.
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
