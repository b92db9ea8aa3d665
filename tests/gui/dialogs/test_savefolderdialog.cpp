#include "gui/dialogs/savefolderdialog.h"
#include "core/files/folderhistory.h"
#include "core/base/settingsstore.h"
#include "core/base/appstate.h"
#include "core/base/settingscatalogue.h"
#include "support/scriptedprompter.h"
#include "support/guitestmain.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>

namespace {
void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

QByteArray readBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList items(const QComboBox* combo)
{
    QStringList result;
    for (int i = 0; i < combo->count(); ++i)
        result << combo->itemText(i);
    return result;
}
} // namespace

class TestSaveFolderChooser : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        resetAppState();
        QFile::remove(FolderHistory::filePath());
        QDir(FolderHistory::filePath()).removeRecursively();
        appState().saveFolder = m_root.path() + QStringLiteral("/start/");
    }

    void load_showsSharedValuesOnTop()
    {
        appState().useAddressFileName = -1;
        fSeleFileSavePath dialog;
        QCOMPARE(dialog.windowTitle(), QStringLiteral("选择下载保存路径－澄岚软件"));
        QVERIFY(dialog.windowFlags() & Qt::WindowStaysOnTopHint);
        QVERIFY(dialog.isModal());
        QVERIFY(dialog.Option1->isChecked());
        QCOMPARE(dialog.Combo1->currentText(), appState().saveFolder);

        appState().useAddressFileName = 0;
        fSeleFileSavePath second;
        QVERIFY(second.Option2->isChecked());
        QVERIFY(!second.Option1->isChecked());
    }

    void load_historyRules_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("blank lines and blanks trimmed")
            << QByteArray("\r\n  /a/b  \r\n\r\n\t/c\r\n") << QStringList{"/a/b", "/c"};
        QTest::newRow("same folder in other case once")
            << QByteArray("/Data/X\r\n/data/x\r\n/y\r\n") << QStringList{"/Data/X", "/y"};
        QTest::newRow("chinese folder, LF endings")
            << QString("/资料/下载\n").toUtf8() << QStringList{"/资料/下载"};
        QTest::newRow("binary file is not read")
            << QByteArray("\x00\x01\xff\xfe/zz\r\n", 9) << QStringList{};
        QTest::newRow("invalid text is not read")
            << QByteArray("/ok\r\n\xc3\x28\r\n") << QStringList{};
    }

    void load_historyRules()
    {
        QFETCH(QByteArray, file);
        QFETCH(QStringList, expected);
        writeBytes(FolderHistory::filePath(), file);
        fSeleFileSavePath dialog;
        QCOMPARE(items(dialog.Combo1), expected);
    }

    void load_atMostHundredFolders()
    {
        QByteArray file;
        for (int i = 1; i <= 150; ++i)
            file += "/f" + QByteArray::number(i) + "\r\n";
        writeBytes(FolderHistory::filePath(), file);
        fSeleFileSavePath dialog;
        QCOMPARE(dialog.Combo1->count(), 100);
        QCOMPARE(dialog.Combo1->itemText(99), QStringLiteral("/f100"));
    }

    void confirm_createsDeepFolderAndStoresChoice()
    {
        const QString deep = m_root.path() + QStringLiteral("/new/a/b/c");
        fSeleFileSavePath dialog;
        dialog.Option1->setChecked(true);
        dialog.Combo1->setEditText(deep);
        dialog.confirm();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(QFileInfo(deep).isDir());
        QCOMPARE(appState().saveFolder, deep + QLatin1Char('/'));
        QCOMPARE(appState().useAddressFileName, qint16(-1));
        QCOMPARE(appState().saveDialogCancelled, qint16(0));
        QCOMPARE(SettingsCatalogue::readText(SettingsCatalogue::SaveFolder),
                 deep + QLatin1Char('/'));
        QCOMPARE(readBytes(FolderHistory::filePath()).trimmed(), deep.toUtf8());
    }

    void confirm_sameFolderWrittenTwiceLoadedOnce()
    {
        const QString folder = m_root.path() + QStringLiteral("/twice");
        for (int i = 0; i < 2; ++i) {
            fSeleFileSavePath dialog;
            dialog.Combo1->setEditText(folder + QLatin1Char('/'));
            dialog.confirm();
        }
        QCOMPARE(readBytes(FolderHistory::filePath()).count(folder.toUtf8()), 2);
        fSeleFileSavePath dialog;
        QCOMPARE(items(dialog.Combo1), QStringList{folder});
        QCOMPARE(appState().useAddressFileName, qint16(0));
    }

    void confirm_folderAfterHundredIsWrittenButNotLoaded()
    {
        QByteArray file;
        for (int i = 1; i <= 100; ++i)
            file += "/f" + QByteArray::number(i) + "\r\n";
        writeBytes(FolderHistory::filePath(), file);
        const QString folder = m_root.path() + QStringLiteral("/late");
        {
            fSeleFileSavePath dialog;
            dialog.Combo1->setEditText(folder);
            dialog.confirm();
        }
        QVERIFY(readBytes(FolderHistory::filePath()).contains(folder.toUtf8()));
        fSeleFileSavePath dialog;
        QVERIFY(!items(dialog.Combo1).contains(folder));
    }

    void confirm_unusableFolderKeepsDialogAndState()
    {
        ScriptedPrompter prompter;
        const QString blocker = m_root.path() + QStringLiteral("/plainfile");
        writeBytes(blocker, "x");
        writeBytes(FolderHistory::filePath(), "/kept\r\n");
        fSeleFileSavePath dialog;
        dialog.show();
        dialog.Combo1->setEditText(blocker + QStringLiteral("/sub"));
        prompter.expectMessage(QStringLiteral("文件夹设置错误！"));
        dialog.confirm();
        QVERIFY(prompter.allAnswered());
        QCOMPARE(prompter.shownMessages().last(), QStringLiteral("error|文件夹设置错误！"));
        QVERIFY(dialog.isVisible());
        QCOMPARE(appState().saveFolder, m_root.path() + QStringLiteral("/start/"));
        QCOMPARE(readBytes(FolderHistory::filePath()), QByteArray("/kept\r\n"));
    }

    void confirm_binaryHistoryIsKeptAside()
    {
        const QByteArray binary("\x00\x10\x80\xff", 4);
        writeBytes(FolderHistory::filePath(), binary);
        fSeleFileSavePath dialog;
        dialog.Combo1->setEditText(m_root.path() + QStringLiteral("/after"));
        dialog.confirm();
        QCOMPARE(readBytes(FolderHistory::filePath() + QStringLiteral(".bak")), binary);
        QCOMPARE(readBytes(FolderHistory::filePath()).trimmed(),
                 (m_root.path() + QStringLiteral("/after")).toUtf8());
    }

    void cancel_setsOnlyTheCancelledFlag()
    {
        fSeleFileSavePath dialog;
        dialog.Option1->setChecked(true);
        dialog.Combo1->setEditText(m_root.path() + QStringLiteral("/never"));
        dialog.Command3->click();
        QCOMPARE(appState().saveDialogCancelled, qint16(-1));
        QCOMPARE(appState().useAddressFileName, qint16(0));
        QCOMPARE(appState().saveFolder, m_root.path() + QStringLiteral("/start/"));
        QVERIFY(!QFileInfo::exists(m_root.path() + QStringLiteral("/never")));
        QVERIFY(!QFile::exists(FolderHistory::filePath()));
    }

    void browse_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("expected");
        QTest::newRow("chosen") << "/opt/x"
                                << "/opt/x/";
        QTest::newRow("cancelled keeps the text") << ""
                                                  << "/typed/folder/";
    }

    void browse()
    {
        QFETCH(QString, answer);
        QFETCH(QString, expected);
        ScriptedPrompter prompter;
        prompter.expectFolder(answer);
        fSeleFileSavePath dialog;
        dialog.Combo1->setEditText(QStringLiteral("/typed/folder"));
        dialog.Command1->click();
        QVERIFY(prompter.allAnswered());
        QCOMPARE(dialog.Combo1->currentText(), expected);
    }

    void showModal_returnsWhenClosed()
    {
        QTimer::singleShot(0, [] {
            auto* dialog = qobject_cast<fSeleFileSavePath*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            dialog->Command3->click();
        });
        fSeleFileSavePath::showModal();
        QCOMPARE(appState().saveDialogCancelled, qint16(-1));
    }

private:
    QTemporaryDir m_root;
};

ZIYUAN_TEST_MAIN(TestSaveFolderChooser)
#include "test_savefolderdialog.moc"
