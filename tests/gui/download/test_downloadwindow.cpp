#include "core/base/appconfig.h"
#include "core/download/downloadengine.h"
#include "core/download/paralleltransfer.h"
#include "gui/cover/coverwindow.h"
#include "gui/download/downloadwindow.h"
#include "gui/platform/windowregistry.h"
#include "support/guitestmain.h"
#include "support/recordinglauncher.h"

#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTreeView>

class TestDownloadWindow : public QObject
{
    Q_OBJECT

    DownloadEngine m_engine;
    QPointer<DownloadWindow> m_window;

    template <class T> static T* child(QWidget* window, const char* name)
    {
        T* found = window->findChild<T*>(QString::fromLatin1(name));
        if (!found)
            qFatal("no child %s", name);
        return found;
    }

    // The loaded download window, created hidden when none is.
    DownloadWindow* downloadWindow()
    {
        if (!m_window)
            m_window = new DownloadWindow(m_engine);
        return m_window;
    }

private slots:
    void cleanup()
    {
        if (QWidget* window = WindowRegistry::find(WindowKey::Download))
            delete window;
        m_engine.parallel()->unloadAll();
        m_engine.list().clear();
        AppConfig::setVendorSiteAddress(QString());
    }

    void load_startsHiddenAndShowsTheEnginesList()
    {
        QVERIFY(!WindowRegistry::isLoaded(WindowKey::Download));
        DownloadWindow* window = downloadWindow();
        QVERIFY(window->isHidden());
        auto* view = child<QTreeView>(window, "list");
        QCOMPARE(window->windowTitle(), QStringLiteral("文件下载-澄岚资源助手"));
        QCOMPARE(view->toolTip(), QStringLiteral("双击鼠标：下载当前项或者打开文件"));
        QCOMPARE(view->model(), static_cast<QAbstractItemModel*>(&m_engine.list()));
        QCOMPARE(view->header()->count(), 6);
        QVERIFY(view->alternatingRowColors());
        QCOMPARE(child<QLabel>(window, "rowCountLabel")->text(), QStringLiteral("0条"));
        QCOMPARE(window->panelText(1), QStringLiteral("澄岚软件与网络技术同步！"));
        QCOMPARE(window->panelText(4), QStringLiteral("总数:0 正在下载:0 等待:0 已完成:0 失败:0"));
        QCOMPARE(window->loadedDownloaderCount(), 1);
    }

    void rowsAndStates_refreshLabelAndSummary()
    {
        DownloadWindow* window = downloadWindow();
        DownloadList* list = &m_engine.list();
        list->add(QStringLiteral("http://h/1"), QStringLiteral("a"), "doc", "/d/", "");
        list->add(QStringLiteral("http://h/2"), QStringLiteral("b"), "doc", "/d/", "");
        list->add(QStringLiteral("http://h/3"), QStringLiteral("c"), "doc", "/d/", "");
        QCOMPARE(child<QLabel>(window, "rowCountLabel")->text(), QStringLiteral("3条"));
        list->setState(1, DownloadState::Downloading);
        list->setState(3, DownloadState::Failed);
        window->refreshStatusSummary();
        QCOMPARE(window->panelText(4), QStringLiteral("总数:3 正在下载:1 等待:1 已完成:0 失败:1"));
        list->removeAt(2);
        QCOMPARE(child<QLabel>(window, "rowCountLabel")->text(), QStringLiteral("2条"));
    }

    void downloaderElements_countWithElementZero()
    {
        DownloadWindow* window = downloadWindow();
        QTcpServer silent; // accepts and never answers, so the elements stay loaded
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        const QString address = QStringLiteral("http://127.0.0.1:%1/").arg(silent.serverPort());
        QTemporaryDir dir;
        QCOMPARE(window->loadedDownloaderCount(), 1);
        TransferJob job;
        job.addresses = address;
        job.targetPath = dir.filePath(QStringLiteral("a"));
        m_engine.parallel()->start(1, job);
        job.targetPath = dir.filePath(QStringLiteral("b"));
        m_engine.parallel()->start(4, job);
        QCOMPARE(window->loadedDownloaderCount(), 3);
        m_engine.parallel()->unload(4); // an unloaded element stops counting
        QCOMPARE(window->loadedDownloaderCount(), 2);
        m_engine.parallel()->unload(1);
    }

    void panelClicks_data()
    {
        QTest::addColumn<int>("panel");
        QTest::addColumn<QString>("vendor");
        QTest::addColumn<QString>("panelText");
        QTest::addColumn<QStringList>("opened");
        QTest::newRow("vendor site") << 1 << "http://vendor.test/"
                                     << "" << QStringList{"http://vendor.test/"};
        QTest::newRow("no vendor site") << 1 << ""
                                        << "" << QStringList{};
        QTest::newRow("shown path") << 2 << ""
                                    << "/d/a.doc" << QStringList{"/d/a.doc"};
        QTest::newRow("empty panel") << 2 << ""
                                     << "" << QStringList{};
        QTest::newRow("progress panel") << 3 << ""
                                        << "x" << QStringList{};
    }

    void panelClicks()
    {
        QFETCH(int, panel);
        QFETCH(QString, vendor);
        QFETCH(QString, panelText);
        QFETCH(QStringList, opened);
        RecordingLauncher desktop;
        AppConfig::setVendorSiteAddress(vendor);
        DownloadWindow* window = downloadWindow();
        if (panel != 1)
            window->setPanelText(panel, panelText);
        window->clickPanel(panel);
        QCOMPARE(desktop.opened, opened);
    }

    void rowClick_showsPathOnlyForExistingFile()
    {
        QTemporaryDir dir;
        QFile file(dir.path() + QStringLiteral("/here.doc"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        DownloadWindow* window = downloadWindow();
        DownloadList* list = &m_engine.list();
        list->add(QStringLiteral("http://h/1"), QStringLiteral("here"), "doc", dir.path() + "/",
                  "");
        list->add(QStringLiteral("http://h/2"), QStringLiteral("gone"), "doc", dir.path() + "/",
                  "");
        auto* view = child<QTreeView>(window, "list");
        emit view->clicked(list->index(0, 0));
        QCOMPARE(window->panelText(2), file.fileName());
        emit view->clicked(list->index(1, 0));
        QCOMPARE(window->panelText(2), QString());
    }

    void rowsHandedOverBeforeTheWindowOpened_areCountedAtOnce()
    {
        m_engine.list().add(QStringLiteral("http://h/1"), QStringLiteral("a"), "doc", "/d/", "");
        m_engine.list().add(QStringLiteral("http://h/2"), QStringLiteral("b"), "doc", "/d/", "");
        DownloadWindow* window = downloadWindow();
        QCOMPARE(child<QLabel>(window, "rowCountLabel")->text(), QStringLiteral("2条"));
        QCOMPARE(window->panelText(4), QStringLiteral("总数:2 正在下载:0 等待:2 已完成:0 失败:0"));
    }

    void handOff_showsTheWindowAndRestoresItWhenAsked()
    {
        DownloadWindow* window = downloadWindow();
        window->showFromHandOff(false);
        QVERIFY(window->isVisible());
        window->showMinimized();
        window->showFromHandOff(false);
        QVERIFY(window->isMinimized());
        window->showFromHandOff(true);
        QVERIFY(!window->isMinimized());
    }

    void close_unloadsAndBringsCoverBack()
    {
        CoverWindow cover;
        cover.hide();
        QPointer<DownloadWindow> window = downloadWindow();
        window->show();
        window->close();
        QVERIFY(!WindowRegistry::isLoaded(WindowKey::Download));
        QVERIFY(!cover.isHidden());
        QTRY_VERIFY(window.isNull()); // deleted on close
    }
};

ZIYUAN_TEST_MAIN(TestDownloadWindow)
#include "test_downloadwindow.moc"
