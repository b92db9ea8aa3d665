/*
 * Checks how an answer about the newest version is judged and what follows from it: a signal, a
 * message, a remembered version and an opened page. init() points AppConfig at the fake site and
 * installs a launcher that records addresses instead of opening them, so a test that needs another
 * address sets it afterwards. The table rows go straight into handleAnswer(), while the cover and
 * failing status tests send a request to the fake site and wait for its effect. Site address and
 * launcher are shared static state, which cleanup() resets.
 */
#include "core/base/appconfig.h"
#include "core/base/desktop.h"
#include "core/net/updatecheck.h"
#include "core/net/uxmlhttp.h"
#include "gui/cover/coverwindow.h"
#include "support/fakesiteprocess.h"
#include "support/guitestmain.h"
#include "support/scriptedprompter.h"

#include <QLabel>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTimer>

class TestUpdateCheck : public QObject
{
    Q_OBJECT

    FakeSiteProcess m_site;
    // Addresses the desktop was asked to open.
    QStringList m_opened;

private slots:
    // One site process serves the whole class. If it does not start, this check fails and Qt Test
    // runs none of the test functions.
    void initTestCase() { QVERIFY(m_site.start()); }

    void init()
    {
        // Qt Test calls init() before each data row too, so a row starts with an empty list and
        // can compare it exactly.
        m_opened.clear();
        // Other actions also report success but leave no entry in m_opened. The lambda captures
        // this, so cleanup() has to take it out again.
        Shell::setLauncher([this](Shell::Action action, const QString& target) {
            if (action == Shell::Action::OpenAddress)
                m_opened << target;
            return true;
        });
        AppConfig::setVendorSiteAddress(m_site.url(QStringLiteral("/vendor/")));
    }

    void cleanup()
    {
        AppConfig::setVendorSiteAddress({});
        Shell::setLauncher(nullptr);
    }

    // An accepted answer has, after trimming, exactly three parts of plain digits, at most 20
    // characters, and a value above the local version.
    void answer_announcedOnlyWhenNewer_data()
    {
        QTest::addColumn<QString>("local");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("newer");
        QTest::newRow("next revision, line break") << "1.2.3"
                                                   << "1.2.4\r\n"
                                                   << true;
        QTest::newRow("same") << "1.2.3"
                              << "1.2.3" << false;
        QTest::newRow("older") << "1.2.3"
                               << "1.1.999" << false;
        // Parts compare as numbers: 10 beats 9 in the middle part, whatever follows. A text
        // comparison would put "2.10.0" before "2.9.999", because '1' sorts before '9'.
        QTest::newRow("weighted, not text") << "2.9.999"
                                            << "2.10.0" << true;
        QTest::newRow("text order would say newer") << "2.10.0"
                                                    << "2.9.999" << false;
        QTest::newRow("spaces around") << "1.2.3"
                                       << "  1.3.0 " << true;
        // With a missing part read as zero, 3.0 would be newer than 1.2.3. The expected false
        // shows that the number of parts is checked first.
        QTest::newRow("two parts") << "1.2.3"
                                   << "3.0" << false;
        QTest::newRow("four parts") << "1.2.3"
                                    << "9.0.0.1" << false;
        QTest::newRow("part not numeric") << "1.2.3"
                                          << "1.2.x" << false;
        QTest::newRow("empty part") << "1.2.3"
                                    << "9..1" << false;
        QTest::newRow("signed part") << "1.2.3"
                                     << "+9.0.0" << false;
        QTest::newRow("empty") << "1.2.3"
                               << "" << false;
        // Length alone separates this row from the next. Here 9+1+7+1+3 makes 21 characters, there
        // 8+1+7+1+3 makes 20, and both are far above 1.2.3 in value.
        QTest::newRow("21 characters") << "1.2.3"
                                       << "900000000.0000000.001" << false;
        QTest::newRow("20 characters") << "1.2.3"
                                       << "90000000.0000000.001" << true;
        QTest::newRow("html error page") << "1.2.3"
                                         << "<html><body>Not Found</body></html>" << false;
    }

    void answer_announcedOnlyWhenNewer()
    {
        QFETCH(QString, local);
        QFETCH(QString, answer);
        QFETCH(bool, newer);
        // The local column must hold three numeric parts, since they are indexed without a check.
        const QStringList parts = local.split('.');
        UpdateCheck check;
        check.setLocalVersion(parts[0].toInt(), parts[1].toInt(), parts[2].toInt());
        QSignalSpy found(&check, &UpdateCheck::newerVersionFound);
        ScriptedPrompter prompter;
        if (newer)
            prompter.expectMessage(QStringLiteral("有最新版本可以升级，请下载安装！"));

        check.handleAnswer(answer);

        QCOMPARE(found.count(), newer ? 1 : 0);
        // The kept version is the trimmed text, so "1.2.4\r\n" is stored as "1.2.4". A refused
        // answer leaves it empty.
        QCOMPARE(check.newestVersion(), newer ? answer.trimmed() : QString());
        QCOMPARE(m_opened, newer ? QStringList{UpdateCheck::programPageAddress()} : QStringList());
        QVERIFY(prompter.allAnswered());
        // Rows without a message have no first entry to read. An entry is split at '|', and its
        // first field is the kind of message.
        if (newer)
            QCOMPARE(prompter.shownMessages().first().section('|', 0, 0), QStringLiteral("info"));
    }

    void addresses_followVendorSite()
    {
        const QString page =
            m_site.url(QStringLiteral("/vendor/")) + AppConfig::executableName() + QLatin1Char('/');
        QCOMPARE(UpdateCheck::programPageAddress(), page);
        QCOMPARE(UpdateCheck::versionFileAddress(), page + QStringLiteral("newver.txt"));
    }

    void emptyVendorSite_sendsNothing()
    {
        // init() has set an address, so it is cleared here and in the environment before the check
        // is built.
        AppConfig::setVendorSiteAddress({});
        qputenv("ZIYUAN_VENDOR_SITE", QByteArray());
        UpdateCheck check;
        check.start();
        // Looked at directly after start(), with no event loop in between: without an address no
        // request may have begun.
        QVERIFY(!check.request().polling());
        check.openProgramPage();
        QVERIFY(m_opened.isEmpty());
    }

    void cover_showsNewerVersionInNoticeAndOpensPageOnClick()
    {
        AppConfig::setVendorSiteAddress(m_site.url(QStringLiteral("/parallel/ver/9.0.0/")));
        ScriptedPrompter prompter;
        prompter.expectMessage(QStringLiteral("有最新版本可以升级，请下载安装！"));
        CoverWindow cover;
        auto* newVersionLabel = cover.findChild<QLabel*>(QStringLiteral("newVersionLabel"));
        QVERIFY(newVersionLabel);
        // The cover is not shown in this test, so isVisibleTo() asks whether the label would
        // appear along with it.
        QVERIFY(!newVersionLabel->isVisibleTo(&cover));

        // Emitting the signal by hand replaces the wait for the cover's own timer.
        emit cover.updateCheckDue();

        QTRY_VERIFY_WITH_TIMEOUT(newVersionLabel->isVisibleTo(&cover), 5000);
        QCOMPARE(newVersionLabel->text(), QStringLiteral("有最新版本：V9.0.0可以下载升级。"));
        QCOMPARE(cover.updateCheck().newestVersion(), QStringLiteral("9.0.0"));
        // The check itself opens the page once when it finds the version. The click below must add
        // a second opening.
        QCOMPARE(m_opened.size(), 1);
        QTest::mouseClick(newVersionLabel, Qt::LeftButton);
        QCOMPARE(m_opened.size(), 2);
        QCOMPARE(m_opened.last(), UpdateCheck::programPageAddress());
        QVERIFY(prompter.allAnswered());
    }

    void failingStatus_showsNetworkMessage()
    {
        AppConfig::setVendorSiteAddress(m_site.url(QStringLiteral("/parallel/status/503/")));
        ScriptedPrompter prompter;
        prompter.expectMessage(QStringLiteral("请保持网络畅通！"));
        UpdateCheck check;
        check.start();
        // start() returns before the site has answered. The macro keeps events running until the
        // message has come, for up to 5 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(prompter.allAnswered(), 5000);
        QCOMPARE(prompter.shownMessages().first().section('|', 0, 0), QStringLiteral("error"));
        QVERIFY(check.newestVersion().isEmpty());
    }
};

ZIYUAN_TEST_MAIN(TestUpdateCheck)
#include "test_updatecheck.moc"
