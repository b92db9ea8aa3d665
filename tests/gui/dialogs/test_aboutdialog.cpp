/*
 * Checks the about dialog's texts, which vendor lines it shows, the line drawn under a hovered
 * link, the addresses its links open, and what its buttons set off. The vendor site comes from
 * AppConfig and the mail address from an environment variable, and both are set before a dialog is
 * built. cleanup() clears the site after each test, while the tests that set the mail variable
 * unset it themselves. Controls are found by object name, and recorders take the place of the
 * browser and the message boxes.
 */
#include "core/base/appconfig.h"
#include "core/base/registrystore.h"
#include "core/base/systeminfo.h"
#include "gui/cover/coverwindow.h"
#include "gui/dialogs/aboutdialog.h"
#include "support/guitestmain.h"
#include "support/recordinglauncher.h"
#include "support/scriptedprompter.h"

#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>

class TestAboutDialog : public QObject
{
    Q_OBJECT

    template <class T> static T* control(QWidget* parent, const char* name)
    {
        // The search covers nested children and needs both name and type to match. qFatal() ends
        // the program on a miss, so callers use the result without a null check.
        T* found = parent->findChild<T*>(QString::fromLatin1(name));
        if (!found)
            qFatal("no control %s", name);
        return found;
    }

    static void sendEvent(QWidget* widget, QEvent::Type type)
    {
        // sendEvent() delivers at once and does not take ownership, so the event can live on the
        // stack and its effect can be checked on the next line.
        QEvent event(type);
        QCoreApplication::sendEvent(widget, &event);
    }

private slots:
    void cleanup() { AppConfig::setVendorSiteAddress(QString()); }

    void versionText_data()
    {
        QTest::addColumn<int>("major");
        QTest::addColumn<int>("minor");
        QTest::addColumn<int>("revision");
        QTest::addColumn<QString>("text");
        QTest::newRow("1.2.3") << 1 << 2 << 3 << "版本 1.2.3";
        QTest::newRow("no leading zeros") << 2 << 0 << 10 << "版本 2.0.10";
    }

    void versionText()
    {
        QFETCH(int, major);
        QFETCH(int, minor);
        QFETCH(int, revision);
        // QTEST fetches the "text" column itself, which is why it is not among the QFETCH lines
        // above.
        QTEST(AboutDialog::versionText(major, minor, revision), "text");
    }

    void load_showsTitleVersionAndStatus_data()
    {
        QTest::addColumn<QString>("newest");
        QTest::addColumn<QString>("status");
        // An empty newest version, as before a check has finished, reads the same as being up to
        // date.
        QTest::newRow("no finished check") << ""
                                           << "[已经是最新版本]";
        QTest::newRow("newer version found") << "1.2.4"
                                             << "[有最新版本可以升级：1.2.4]";
    }

    void load_showsTitleVersionAndStatus()
    {
        QFETCH(QString, newest);
        AboutDialog dialog(newest);
        // The caption ends in a space, and the comparison includes it.
        QCOMPARE(dialog.windowTitle(), QStringLiteral("关于『澄岚资源助手』 "));
        QCOMPARE(control<QLabel>(&dialog, "titleLabel")->text(), QStringLiteral("澄岚资源助手"));
        QCOMPARE(control<QLabel>(&dialog, "versionLabel")->text(),
                 QStringLiteral("版本 ") + AppConfig::versionText());
        QCOMPARE(control<QLabel>(&dialog, "makerLabel")->text(),
                 QStringLiteral("软件制作：澄岚软件"));
        QTEST(control<QLabel>(&dialog, "newestVersionLink")->text(), "status");
        QCOMPARE(control<QLabel>(&dialog, "newestVersionLink")->toolTip(),
                 QStringLiteral("点击打开查看"));
        QCOMPARE(control<QPushButton>(&dialog, "sysInfoButton")->text(),
                 QStringLiteral("系统信息(&S)..."));
    }

    void hover_underlinesTheLinkUnderTheMouse()
    {
        // Vendor lines without an address are hidden, so site and mail both need a value before
        // the three links can be hovered.
        AppConfig::setVendorSiteAddress(QStringLiteral("http://127.0.0.1:9/"));
        qputenv("ZIYUAN_VENDOR_MAIL", "maker@example.test");
        AboutDialog dialog{QString()};
        // The dialog has taken the mail address in its constructor. Unsetting the variable before
        // the first check matters, because a failing check returns from the function and would
        // leave it set for later tests.
        qunsetenv("ZIYUAN_VENDOR_MAIL");
        dialog.show();
        // Positions are compared below, so the window has to be on screen and laid out first.
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const QFrame* line = dialog.hoverLine();
        QVERIFY(!line->isVisible());
        // No Leave is sent between the links, so each Enter alone must move the line from the
        // previous link to the new one.
        for (const char* name : {"newestVersionLink", "firstSiteLink", "mailLink"}) {
            auto* link = control<QLabel>(&dialog, name);
            sendEvent(link, QEvent::Enter);
            QVERIFY(line->isVisible());
            QCOMPARE(line->x(), link->x());
            QCOMPARE(line->width(), link->width());
            // QRect::bottom() is the last row inside the label. With a top of 20 and a height of
            // 15 it is 34, and the line sits at 35, directly below.
            QCOMPARE(line->y(), link->geometry().bottom() + 1);
        }
        sendEvent(control<QLabel>(&dialog, "mailLink"), QEvent::Leave);
        QVERIFY(!line->isVisible());
    }

    void links_openTheMakersPages()
    {
        AppConfig::setVendorSiteAddress(QStringLiteral("http://127.0.0.1:9/"));
        RecordingLauncher launcher;
        AboutDialog dialog(QStringLiteral("9.9.9"));
        // The label passed in selects the address. The first one is the site plus the executable
        // name, without a slash at the end.
        dialog.openLink(control<QLabel>(&dialog, "newestVersionLink"));
        dialog.openLink(control<QLabel>(&dialog, "firstSiteLink"));
        dialog.openLink(control<QLabel>(&dialog, "secondSiteLink"));
        QCOMPARE(launcher.opened,
                 (QStringList{QStringLiteral("http://127.0.0.1:9/") + AppConfig::executableName(),
                              AppConfig::vendorPage(AppConfig::VendorPage::Home1),
                              AppConfig::vendorPage(AppConfig::VendorPage::Home2)}));
    }

    void links_withoutVendorSite_openNothing()
    {
        AppConfig::setVendorSiteAddress(QString());
        RecordingLauncher launcher;
        AboutDialog dialog{QString()};
        // The labels exist even while they are hidden, so openLink() is called directly instead of
        // through a click.
        for (const char* name : {"newestVersionLink", "firstSiteLink", "secondSiteLink"})
            dialog.openLink(control<QLabel>(&dialog, name));
        QVERIFY(launcher.opened.isEmpty());
    }

    // Without the maker's addresses their lines would read "澄岚软件：" and nothing more.
    void emptyVendorLines_areHidden_data()
    {
        QTest::addColumn<QString>("site");
        QTest::addColumn<QByteArray>("mail");
        QTest::addColumn<bool>("sitesShown");
        QTest::addColumn<bool>("mailShown");
        // An empty mail value means the variable is set but empty while the dialog is built, and
        // this must hide the line as well.
        QTest::newRow("nothing configured") << QString() << QByteArray() << false << false;
        QTest::newRow("site only") << "http://127.0.0.1:9/" << QByteArray() << true << false;
        QTest::newRow("both") << "http://127.0.0.1:9/" << QByteArray("m@example.test") << true
                              << true;
    }

    void emptyVendorLines_areHidden()
    {
        QFETCH(QString, site);
        QFETCH(QByteArray, mail);
        QFETCH(bool, sitesShown);
        QFETCH(bool, mailShown);
        AppConfig::setVendorSiteAddress(site);
        qputenv("ZIYUAN_VENDOR_MAIL", mail);
        AboutDialog dialog{QString()};
        qunsetenv("ZIYUAN_VENDOR_MAIL");
        // The dialog is not shown here, so isVisibleTo() is needed: isVisible() would be false for
        // every label.
        QCOMPARE(control<QLabel>(&dialog, "firstSiteLink")->isVisibleTo(&dialog), sitesShown);
        QCOMPARE(control<QLabel>(&dialog, "secondSiteLink")->isVisibleTo(&dialog), sitesShown);
        QCOMPARE(control<QLabel>(&dialog, "mailLink")->isVisibleTo(&dialog), mailShown);
        // The version line stays in each row, which shows that hiding is limited to the vendor
        // lines.
        QVERIFY(control<QLabel>(&dialog, "versionLabel")->isVisibleTo(&dialog));
    }

    void sysInfo_withoutProgram_saysUnavailable()
    {
        // The file is removed before reload(), so that the store does not keep entries read
        // earlier.
        QFile::remove(RegistryStore::filePath());
        RegistryStore::reload();
        QTemporaryDir empty;
        // PATH is pointed at an empty folder for the click and put back before the first check,
        // since a failing check would otherwise leave later tests without it.
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", empty.path().toLocal8Bit());
        ScriptedPrompter prompter;
        prompter.expectMessage(QStringLiteral("此时系统信息不可用"));
        AboutDialog dialog{QString()};
        control<QPushButton>(&dialog, "sysInfoButton")->click();
        qputenv("PATH", path);
        QVERIFY(prompter.allAnswered());
        // value(0) gives an empty string on an empty list, where first() would not be allowed, so
        // a missing message shows up as a failed comparison.
        QCOMPARE(prompter.shownMessages().value(0).section(QLatin1Char('|'), 0, 0),
                 QStringLiteral("plain"));
    }

    void close_runsTheUpdateCheckAgain()
    {
        // As the program wires it: the cover's start-up timer is armed once more.
        CoverWindow cover;
        QSignalSpy due(&cover, &CoverWindow::updateCheckDue);
        // The first round leaves through the OK button, the second through close(). Both have to
        // emit finished().
        for (const bool closeBox : {false, true}) {
            AboutDialog dialog{QString()};
            connect(&dialog, &QDialog::finished, &cover, &CoverWindow::scheduleUpdateCheck);
            // Needed for the close() round: QDialog turns a close into a rejection, and so into
            // finished(), only while it is visible.
            dialog.show();
            if (closeBox)
                dialog.close();
            else
                control<QPushButton>(&dialog, "okButton")->click();
            // Waits for a new signal in each round, so the cover's timer has to be armed again and
            // run out within 5 seconds.
            QVERIFY(due.wait(5000));
        }
        // One signal per closed dialog: the timer fires once for each time it is armed.
        QCOMPARE(due.size(), 2);
    }
};

ZIYUAN_TEST_MAIN(TestAboutDialog)
#include "test_aboutdialog.moc"
