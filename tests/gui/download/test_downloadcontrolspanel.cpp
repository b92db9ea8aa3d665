#include "gui/download/downloadcontrolspanel.h"
#include "core/download/downloadscheduler.h"
#include "core/download/downloadengine.h"
#include "gui/download/downloadwindow.h"
#include "gui/platform/windowregistry.h"
#include "core/net/inetcontrol.h"
#include "core/base/settingsstore.h"
#include "core/base/userpaths.h"
#include "core/base/appstate.h"
#include "core/base/settingscatalogue.h"
#include "support/scriptedprompter.h"
#include "support/guitestmain.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>

using namespace SettingsCatalogue;

class TestDownloadControls : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<DownloadEngine> m_engine;
    fFileDownload* m_window = nullptr;
    DownloadControls* controls() const { return m_window->transfer(); }

    void closeWindow()
    {
        if (m_window) {
            m_window->list()->clear();
            m_window->close();
            m_window = nullptr;
        }
    }

private slots:
    void init()
    {
        resetAppState();
        QFile::remove(UserPaths::settingsFile());
        SettingsStore::reload();
        m_engine = std::make_unique<DownloadEngine>();
    }

    void cleanup()
    {
        closeWindow();
        m_engine.reset();
    }

    void load_freshSettings()
    {
        m_window = new fFileDownload(*m_engine);
        QCOMPARE(controls()->Label7->text(), QStringLiteral("下载方式：2"));
        QCOMPARE(controls()->Combo1->currentText(), QStringLiteral("3"));
        QVERIFY(controls()->Combo1->isEnabled());
        QVERIFY(controls()->Option3->isChecked());
        QCOMPARE(controls()->Combo2->currentIndex(), 0);
        QCOMPARE(controls()->Combo2->count(), 601);
        QVERIFY(!controls()->Check4->isChecked());
        QVERIFY(controls()->scheduler()->Timer1.isActive());
    }

    void command26_switchesTheMethod()
    {
        m_window = new fFileDownload(*m_engine);
        controls()->Command26->click();
        QCOMPARE(controls()->Label7->text(), QStringLiteral("下载方式：1"));
        QCOMPARE(controls()->Combo1->currentText(), QStringLiteral("1"));
        QVERIFY(!controls()->Combo1->isEnabled());
        controls()->Command26->click();
        QCOMPARE(controls()->Label7->text(), QStringLiteral("下载方式：2"));
        QCOMPARE(controls()->Combo1->currentText(), QStringLiteral("1"));
        QVERIFY(controls()->Combo1->isEnabled());
    }

    void rule_restoredAtLoadAndSavedAtUnload()
    {
        write(DuplicateNamePolicy, QStringLiteral("跳过"));
        m_window = new fFileDownload(*m_engine);
        QVERIFY(controls()->Option1->isChecked());
        controls()->Option2->setChecked(true);
        closeWindow();
        QCOMPARE(readText(DuplicateNamePolicy), QStringLiteral("覆盖"));
        QCOMPARE(readText(DownloadMethod), QStringLiteral("2"));
    }

    void unload_unfinishedListAsks()
    {
        ScriptedPrompter prompter;
        m_window = new fFileDownload(*m_engine);
        m_window->show();
        m_window->list()->add(QStringLiteral("http://h/a"), QStringLiteral("a"), {}, {}, {});
        prompter.expectMessage(DownloadScheduler::unloadQuestion(), PromptAnswer::No);
        QVERIFY(!m_window->close());
        QVERIFY(WindowRegistry::isLoaded(WindowKey::Download));
        prompter.expectMessage(DownloadScheduler::unloadQuestion(), PromptAnswer::Yes);
        QVERIFY(m_window->close());
        m_window = nullptr;
        QVERIFY(prompter.allAnswered());
    }

    void tools_openFileShowsItsType()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("x.dat"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("%PDF-1.4");
        file.close();
        ScriptedPrompter prompter;
        m_window = new fFileDownload(*m_engine);
        prompter.expectOpenFile(path);
        prompter.expectMessage(QStringLiteral("文件类型为：pdf"));
        controls()->menu打开文件判断类型->trigger();
        prompter.expectOpenFile(QString()); // cancelled: no message
        controls()->menu打开文件判断类型->trigger();
        QVERIFY(prompter.allAnswered());
    }

    void tools_correctionRefusedWhileTheSchedulerRuns()
    {
        ScriptedPrompter prompter;
        m_window = new fFileDownload(*m_engine);
        controls()->Command4->click();
        QVERIFY(controls()->Shape1->isVisibleTo(m_window));
        prompter.expectMessage(QStringLiteral("停止下载以后，才能执行此操作！"));
        controls()->menu检查并纠正磁盘文件类型->trigger();
        controls()->Command31->click();
        QVERIFY(!controls()->Shape1->isVisibleTo(m_window));
        prompter.expectMessage(QStringLiteral("纠正文件类型：0个."));
        controls()->menu检查并纠正磁盘文件类型->trigger();
        QVERIFY(prompter.allAnswered());
    }

    void stop_unticksAutomaticOptions()
    {
        m_window = new fFileDownload(*m_engine);
        controls()->Check4->setChecked(true);
        controls()->Check3->setChecked(true);
        QVERIFY(controls()->scheduler()->autoStart);
        controls()->menu停止下载->trigger();
        QVERIFY(!controls()->Check4->isChecked());
        QVERIFY(!controls()->Check3->isChecked());
        QVERIFY(!controls()->scheduler()->autoRedownload);
    }

    void panel3_showsTheControlsState()
    {
        m_window = new fFileDownload(*m_engine);
        emit controls()->Inet1->StateChanged(8);
        QCOMPARE(m_window->panelText(3), QStringLiteral("8 已成功地接收到主机的响应。"));
    }
};

ZIYUAN_TEST_MAIN(TestDownloadControls)
#include "test_downloadcontrolspanel.moc"
