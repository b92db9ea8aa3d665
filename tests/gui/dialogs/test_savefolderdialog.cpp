/*
 * Exercises SaveFolderDialog through its own widgets and checks where a confirmed folder ends up:
 * in the returned choice, in the SaveFolder setting and in the history file at
 * FolderHistory::filePath(). A typical test writes raw bytes to the history file, builds a dialog
 * from m_current, sets the combo text or a radio button, clicks a button by object name and reads
 * the results back. The history file and the settings outlive a single test. init() deletes the
 * former and resets m_current but leaves the settings alone, so a test about an unchanged setting
 * has to read its value beforehand.
 */
#include "core/base/settingscatalogue.h"
#include "core/base/settingsstore.h"
#include "core/files/folderhistory.h"
#include "gui/dialogs/savefolderdialog.h"
#include "support/guitestmain.h"
#include "support/scriptedprompter.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>

namespace {
// Without the Text flag the bytes reach the disk exactly as given, so CR LF pairs and zero bytes
// in the test data survive. The file closes when the function returns, which flushes it before a
// dialog is built on it. QVERIFY returns without a value, so the helper has to be void.
void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// A missing or unreadable file yields an empty array, so a comparison with expected content fails
// in the normal way.
QByteArray readBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Both the type and the object name must match. qFatal ends the whole test program on a miss,
// which is why callers use the result without a null check.
template <typename Widget> Widget* child(const QWidget& dialog, const char* name)
{
    auto* widget = dialog.findChild<Widget*>(QString::fromLatin1(name));
    if (!widget)
        qFatal("no child %s", name);
    return widget;
}

QComboBox* folderCombo(const QWidget& dialog)
{
    return child<QComboBox>(dialog, "folderCombo");
}

QRadioButton* addressNameOption(const QWidget& dialog)
{
    return child<QRadioButton>(dialog, "addressNameOption");
}

// click() runs the connected slots before it returns, so the results can be checked on the next
// line, and prompts the click raises must be queued before it.
void clickButton(const QWidget& dialog, const char* name)
{
    child<QPushButton>(dialog, name)->click();
}

// Lists the loaded entries in order. Text typed with setEditText() is not an entry and does not
// show up here.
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
    // Runs before each test function and again before each data row.
    void init()
    {
        QFile::remove(FolderHistory::filePath());
        // QFile::remove() cannot delete a folder, so this clears one that stands at the history
        // path.
        QDir(FolderHistory::filePath()).removeRecursively();
        // Names the start folder without creating it. The path ends in a slash, the form in which
        // the dialog's choice is compared later.
        m_current = SaveFolderChoice{m_root.path() + QStringLiteral("/start/"), false};
    }

    void load_showsSharedValuesOnTop()
    {
        // Both values of the flag are tried on separate dialogs, since a radio button that
        // happened to be on by default would satisfy one of them alone.
        m_current.useAddressFileName = true;
        SaveFolderDialog dialog(m_current);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("选择下载保存路径－澄岚软件"));
        QCOMPARE(dialog.objectName(), QStringLiteral("fSeleFileSavePath"));
        QVERIFY(dialog.windowFlags() & Qt::WindowStaysOnTopHint);
        QVERIFY(dialog.isModal());
        QVERIFY(addressNameOption(dialog)->isChecked());
        QCOMPARE(folderCombo(dialog)->currentText(), m_current.folder);

        m_current.useAddressFileName = false;
        SaveFolderDialog second(m_current);
        QVERIFY(child<QRadioButton>(second, "titleNameOption")->isChecked());
        QVERIFY(!addressNameOption(second)->isChecked());
    }

    // Each row pairs raw history bytes with the entries the combo must hold. In the second row
    // "/Data/X" and "/data/x" count as one folder: the first spelling stays and "/y" follows in
    // file order.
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
        // The length 9 is needed because the literal starts with a zero byte; without it
        // QByteArray would stop there and the file would be empty. The readable "/zz" line must
        // not be loaded either.
        QTest::newRow("binary file is not read")
            << QByteArray("\x00\x01\xff\xfe/zz\r\n", 9) << QStringList{};
        // 0xC3 opens a two-byte UTF-8 sequence, but 0x28 cannot continue it. The valid "/ok" line
        // is expected to go as well, so the file is rejected as a whole rather than line by line.
        QTest::newRow("invalid text is not read")
            << QByteArray("/ok\r\n\xc3\x28\r\n") << QStringList{};
    }

    void load_historyRules()
    {
        QFETCH(QByteArray, file);
        QFETCH(QStringList, expected);
        // The file has to be in place before the dialog is built, because the combo is inspected
        // straight after construction.
        writeBytes(FolderHistory::filePath(), file);
        SaveFolderDialog dialog(m_current);
        QCOMPARE(items(folderCombo(dialog)), expected);
    }

    // Of 150 lines the first 100 are loaded, in file order: index 99 holds "/f100", and "/f101" to
    // "/f150" are left out.
    void load_atMostHundredFolders()
    {
        QByteArray file;
        for (int i = 1; i <= 150; ++i)
            file += "/f" + QByteArray::number(i) + "\r\n";
        writeBytes(FolderHistory::filePath(), file);
        SaveFolderDialog dialog(m_current);
        QCOMPARE(folderCombo(dialog)->count(), 100);
        QCOMPARE(folderCombo(dialog)->itemText(99), QStringLiteral("/f100"));
    }

    void confirm_createsDeepFolderAndStoresChoice()
    {
        // Four levels are missing below m_root, namely new, a, b and c, so confirming must create
        // the whole chain.
        const QString deep = m_root.path() + QStringLiteral("/new/a/b/c");
        SaveFolderDialog dialog(m_current);
        addressNameOption(dialog)->setChecked(true);
        folderCombo(dialog)->setEditText(deep);
        clickButton(dialog, "okButton");
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(QFileInfo(deep).isDir());
        // The path was typed without a closing slash. The choice and the setting carry one, while
        // the history line does not.
        QCOMPARE(dialog.choice().folder, deep + QLatin1Char('/'));
        QCOMPARE(dialog.choice().useAddressFileName, true);
        QCOMPARE(SettingsCatalogue::readText(SettingsCatalogue::SaveFolder),
                 deep + QLatin1Char('/'));
        // trimmed() drops the line ending, so the test does not depend on which one is written.
        QCOMPARE(readBytes(FolderHistory::filePath()).trimmed(), deep.toUtf8());
    }

    // Duplicates are dropped when the history is loaded, not when it is written: two confirmations
    // leave the path in the file twice, and the next dialog lists it once. It is typed with a
    // closing slash and listed without it.
    void confirm_sameFolderWrittenTwiceLoadedOnce()
    {
        const QString folder = m_root.path() + QStringLiteral("/twice");
        for (int i = 0; i < 2; ++i) {
            SaveFolderDialog dialog(m_current);
            folderCombo(dialog)->setEditText(folder + QLatin1Char('/'));
            clickButton(dialog, "okButton");
            QCOMPARE(dialog.choice().useAddressFileName, false);
        }
        QCOMPARE(readBytes(FolderHistory::filePath()).count(folder.toUtf8()), 2);
        SaveFolderDialog dialog(m_current);
        QCOMPARE(items(folderCombo(dialog)), QStringList{folder});
    }

    // The hundred prepared lines already fill the load limit, so the new folder is found in the
    // file but not in the combo of the next dialog.
    void confirm_folderAfterHundredIsWrittenButNotLoaded()
    {
        QByteArray file;
        for (int i = 1; i <= 100; ++i)
            file += "/f" + QByteArray::number(i) + "\r\n";
        writeBytes(FolderHistory::filePath(), file);
        const QString folder = m_root.path() + QStringLiteral("/late");
        {
            // The inner block destroys this dialog before the next one reads the history.
            SaveFolderDialog dialog(m_current);
            folderCombo(dialog)->setEditText(folder);
            clickButton(dialog, "okButton");
        }
        QVERIFY(readBytes(FolderHistory::filePath()).contains(folder.toUtf8()));
        SaveFolderDialog dialog(m_current);
        QVERIFY(!items(folderCombo(dialog)).contains(folder));
    }

    void confirm_unusableFolderKeepsDialogAndState()
    {
        ScriptedPrompter prompter;
        // A plain file at this path makes "/plainfile/sub" impossible to create, which forces the
        // error.
        const QString blocker = m_root.path() + QStringLiteral("/plainfile");
        writeBytes(blocker, "x");
        writeBytes(FolderHistory::filePath(), "/kept\r\n");
        // Earlier tests may have stored a folder, so the reference value is taken here rather than
        // assumed.
        const QString storedBefore = SettingsCatalogue::readText(SettingsCatalogue::SaveFolder);
        SaveFolderDialog dialog(m_current);
        // Shown explicitly, because isVisible() below proves that the dialog stayed open only if
        // it was visible before the click.
        dialog.show();
        folderCombo(dialog)->setEditText(blocker + QStringLiteral("/sub"));
        prompter.expectMessage(QStringLiteral("文件夹设置错误！"));
        clickButton(dialog, "okButton");
        QVERIFY(prompter.allAnswered());
        QCOMPARE(prompter.shownMessages().last(), QStringLiteral("error|文件夹设置错误！"));
        QVERIFY(dialog.isVisible());
        // A dialog that has not finished also reports Rejected, so this rules out acceptance and
        // the visibility check above rules out closing.
        QCOMPARE(dialog.result(), int(QDialog::Rejected)); // not accepted
        QCOMPARE(dialog.choice().folder, m_root.path() + QStringLiteral("/start/"));
        QCOMPARE(SettingsCatalogue::readText(SettingsCatalogue::SaveFolder), storedBefore);
        QCOMPARE(readBytes(FolderHistory::filePath()), QByteArray("/kept\r\n"));
    }

    // A history that cannot be read as text is preserved byte for byte in a ".bak" file next to
    // it, and the new history starts with just the confirmed folder.
    void confirm_binaryHistoryIsKeptAside()
    {
        const QByteArray binary("\x00\x10\x80\xff", 4);
        writeBytes(FolderHistory::filePath(), binary);
        SaveFolderDialog dialog(m_current);
        folderCombo(dialog)->setEditText(m_root.path() + QStringLiteral("/after"));
        clickButton(dialog, "okButton");
        QCOMPARE(readBytes(FolderHistory::filePath() + QStringLiteral(".bak")), binary);
        QCOMPARE(readBytes(FolderHistory::filePath()).trimmed(),
                 (m_root.path() + QStringLiteral("/after")).toUtf8());
    }

    void cancel_changesNothing()
    {
        SaveFolderDialog dialog(m_current);
        addressNameOption(dialog)->setChecked(true);
        folderCombo(dialog)->setEditText(m_root.path() + QStringLiteral("/never"));
        clickButton(dialog, "cancelButton");
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(dialog.choice().useAddressFileName, false);
        QCOMPARE(dialog.choice().folder, m_root.path() + QStringLiteral("/start/"));
        QVERIFY(!QFileInfo::exists(m_root.path() + QStringLiteral("/never")));
        // init() deleted the history file, so its absence shows that cancelling wrote nothing.
        QVERIFY(!QFile::exists(FolderHistory::filePath()));
    }

    // In the cancelled row the typed "/typed/folder" is kept but still gains its closing slash.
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
        // Queued before the click, since the folder prompt is answered while click() is still
        // running.
        prompter.expectFolder(answer);
        SaveFolderDialog dialog(m_current);
        folderCombo(dialog)->setEditText(QStringLiteral("/typed/folder"));
        clickButton(dialog, "browseButton");
        QVERIFY(prompter.allAnswered());
        QCOMPARE(folderCombo(dialog)->currentText(), expected);
    }

    void choose_returnsTheChoiceOrNothing_data()
    {
        QTest::addColumn<bool>("confirmed");
        QTest::newRow("cancelled") << false;
        QTest::newRow("confirmed") << true;
    }

    void choose_returnsTheChoiceOrNothing()
    {
        QFETCH(bool, confirmed);
        const QString folder = m_root.path() + QStringLiteral("/chosen");
        // choose() blocks until its dialog closes, so the clicks are queued first. The zero timer
        // fires inside the dialog's own event loop, when it is the active modal widget. The lambda
        // takes copies of its values.
        QTimer::singleShot(0, [confirmed, folder] {
            auto* dialog = qobject_cast<SaveFolderDialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            if (!confirmed) {
                clickButton(*dialog, "cancelButton");
                return;
            }
            folderCombo(*dialog)->setEditText(folder);
            addressNameOption(*dialog)->setChecked(true);
            clickButton(*dialog, "okButton");
        });
        const std::optional<SaveFolderChoice> choice = SaveFolderDialog::choose(nullptr, m_current);
        // A cancelled dialog yields an empty optional rather than the old choice, so the members
        // are read only in the confirmed case.
        QCOMPARE(choice.has_value(), confirmed);
        if (confirmed) {
            QCOMPARE(choice->folder, folder + QLatin1Char('/'));
            QVERIFY(choice->useAddressFileName);
        }
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
    }

private:
    // One temporary folder serves the whole run, and what one test creates stays for the next.
    // Give a new test its own subfolder name; "/never" in particular must not be created anywhere.
    QTemporaryDir m_root;
    SaveFolderChoice m_current;
};

// The class with Q_OBJECT is defined in a .cpp file, so its moc output has to be included below,
// in the same translation unit.
ZIYUAN_TEST_MAIN(TestSaveFolderChooser)
#include "test_savefolderdialog.moc"
