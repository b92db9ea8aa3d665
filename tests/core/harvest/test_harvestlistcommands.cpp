/*
 * Drives the commands that act on the harvest list: removing rows, opening a downloaded file or
 * its folder, and saving names or page markup to disk. A test scripts the dialog answers in a
 * ScriptedPrompter, runs commands on a Fixture and then checks the rows, the messages and the
 * paths noted by a RecordingLauncher. Neither helper is passed to the commands, so it has to be
 * alive in the test's scope before the command runs. allAnswered then shows that the scripted
 * dialogs did come up.
 */
#include "core/harvest/harvestlist.h"
#include "core/harvest/harvestlistcommands.h"
#include "support/recordinglauncher.h"
#include "support/scriptedprompter.h"
#include "support/testenvironment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {
struct Fixture
{
    HarvestList list;
    // With -1 the removing commands run, with 0 they refuse. A test changes the value after
    // commands was built and the change takes effect, so commands must keep a reference to it;
    // leave it declared above commands.
    qint16 analysisStop = -1;
    HarvestListCommands commands{list, analysisStop};
    QStringList visibility;
    // -1 is no possible row count, so a showRowCount that was never called shows up in the
    // comparison.
    int shownCount = -1;

    explicit Fixture(const QStringList& titles, const QStringList& states = {})
    {
        for (int i = 0; i < titles.size(); ++i) {
            // The index makes each address different, so rows with equal titles are not refused as
            // duplicates.
            list.addEntry(titles[i], QStringLiteral("https://d.test/%1").arg(i), QString(),
                          QString(), QString());
            // states may be shorter than titles; the remaining rows keep an empty state.
            if (i < states.size())
                list.setState(i, states[i]);
        }
        // Both callbacks capture this, so a Fixture must stay where it was built; a copy would
        // report into the old object.
        commands.setListVisible = [this](bool shown) {
            visibility << (shown ? QStringLiteral("shown") : QStringLiteral("hidden"));
        };
        commands.showRowCount = [this](int n) { shownCount = n; };
    }

    QStringList titles() const
    {
        QStringList result;
        for (const ResourceEntry& entry : list.entries())
            result << entry.title;
        return result;
    }
};

// A file that cannot be opened reads like an empty one, so compare the result with content that is
// not empty.
QByteArray readBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The QFile closes when it goes out of scope, so the bytes are on disk once touch returns.
void touch(const QString& path, const QByteArray& bytes = "x")
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}
} // namespace

class TestHarvestListCommands : public QObject
{
    Q_OBJECT

private slots:
    void clear_refusedWhileAnalysing_data()
    {
        QTest::addColumn<int>("command");
        // One data row per command; the numbers are the cases of the switch in the test.
        for (int c = 0; c < 5; ++c)
            QTest::newRow(qPrintable(QString::number(c))) << c;
    }

    void clear_refusedWhileAnalysing()
    {
        QFETCH(int, command);
        ScriptedPrompter prompter;
        // Only the error message is scripted: the title commands and clearAll must refuse before
        // they ask for a text or a confirmation.
        prompter.expectMessage(QStringLiteral("正在分析，不能清除！"));
        // Both states begin with 成功, so removeSucceeded would have rows to remove if it did not
        // refuse.
        Fixture f({"a", "b"}, {"成功", "成功"});
        f.analysisStop = 0;
        // Starts as true, so a number without a case fails at the check below.
        bool done = true;
        switch (command) {
        case 0:
            done = f.commands.removeSelected({0, 1});
            break;
        case 1:
            done = f.commands.removeSucceeded();
            break;
        case 2:
            done = f.commands.removeTitlesContaining();
            break;
        case 3:
            done = f.commands.removeTitlesNotContaining();
            break;
        case 4:
            done = f.commands.clearAll();
            break;
        }
        QVERIFY(!done);
        QVERIFY(prompter.allAnswered());
        // An entry of shownMessages is the kind of message and its text, joined by '|'.
        QCOMPARE(prompter.shownMessages(), QStringList{"error|正在分析，不能清除！"});
        QCOMPARE(f.list.count(), 2);
    }

    void clearByTitle_data()
    {
        QTest::addColumn<bool>("containing");
        QTest::addColumn<QStringList>("titles");
        // The optional keeps two answers apart: an empty text, and no value at all for a cancelled
        // dialog. Both leave the list as it was.
        QTest::addColumn<std::optional<QString>>("answer");
        QTest::addColumn<QStringList>("left");
        const QStringList abc{"甲", "乙甲", "丙"};
        QTest::newRow("containing")
            << true << abc << std::optional<QString>("甲") << QStringList{"丙"};
        QTest::newRow("not containing")
            << false << abc << std::optional<QString>("甲") << QStringList{"甲", "乙甲"};
        // "woRD" matches rows 0, 1, 2 and 4. The first three lie side by side, so a loop that
        // removes row 0 and steps on would skip the row that moved into its place.
        QTest::newRow("ignores case, adjacent matches")
            << true << QStringList{"Word", "WORD x", "word", "pdf", "sword"}
            << std::optional<QString>("woRD") << QStringList{"pdf"};
        QTest::newRow("empty answer") << true << abc << std::optional<QString>("") << abc;
        QTest::newRow("cancelled") << false << abc << std::optional<QString>() << abc;
    }

    void clearByTitle()
    {
        QFETCH(bool, containing);
        QFETCH(QStringList, titles);
        QFETCH(std::optional<QString>, answer);
        QFETCH(QStringList, left);
        ScriptedPrompter prompter;
        prompter.expectInput(QStringLiteral("请输入指定字符："), answer);
        Fixture f(titles);
        // The result is true for an empty or cancelled answer too; it does not tell whether rows
        // were removed.
        QVERIFY(containing ? f.commands.removeTitlesContaining()
                           : f.commands.removeTitlesNotContaining());
        QVERIFY(prompter.allAnswered());
        QCOMPARE(f.titles(), left);
        // The count is reported even when nothing went, so it is 3 after an empty or cancelled
        // answer.
        QCOMPARE(f.shownCount, int(left.size()));
    }

    void clearSucceeded_onlyStatesStartingWithSuccess()
    {
        // 未成功 contains 成功 but does not begin with it, so e stays; a search anywhere in the state
        // would remove it. The row with an empty state stays as well.
        Fixture f({"a", "b", "c", "d", "e"}, {"成功", "成功下载", "分析完成", "", "未成功"});
        QVERIFY(f.commands.removeSucceeded());
        QCOMPARE(f.titles(), (QStringList{"c", "d", "e"}));
        // Two rows go, yet the list is hidden and shown just once, not once per row.
        QCOMPARE(f.visibility, (QStringList{"hidden", "shown"}));
        QCOMPARE(f.shownCount, 3);
    }

    void clearSelected_removesAdjacentRows()
    {
        Fixture f({"a", "b", "c", "d"});
        // Both numbers mean positions before the call: c has to go even if taking b first moves it
        // to row 1.
        QVERIFY(f.commands.removeSelected({1, 2}));
        QCOMPARE(f.titles(), (QStringList{"a", "d"}));
        QCOMPARE(f.shownCount, 2);
    }

    void clearAll_asksFirst_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("left");
        QTest::newRow("no") << int(PromptAnswer::No) << 2;
        QTest::newRow("yes") << int(PromptAnswer::Yes) << 0;
    }

    void clearAll_asksFirst()
    {
        QFETCH(int, answer);
        QFETCH(int, left);
        ScriptedPrompter prompter;
        prompter.expectMessage(QStringLiteral("您确定要清空辛辛苦苦搜索的列表数据吗？"),
                               PromptAnswer(answer));
        Fixture f({"a", "b"});
        // True for both answers: a No counts as a handled command, unlike the refusal during an
        // analysis. The row count is reported in either case.
        QVERIFY(f.commands.clearAll());
        // section cuts out the kind before the first '|'; the text was already fixed by
        // expectMessage.
        QCOMPARE(prompter.shownMessages().first().section('|', 0, 0), QStringLiteral("question"));
        QCOMPARE(f.list.count(), left);
        QCOMPARE(f.shownCount, left);
    }

    void openFile_data()
    {
        QTest::addColumn<QString>("savedName");
        QTest::addColumn<bool>("folderWithSlash");
        // Kind and text as shownMessages gives them; empty means that no message may appear.
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("opened");
        QTest::newRow("not downloaded") << "" << true << "error|该文件还没有下载！" << false;
        QTest::newRow("missing file") << "gone.doc" << true << "error|该文件不存在！" << false;
        QTest::newRow("present") << "here.doc" << true << "" << true;
        // The folder and the name must join to the same path whether or not the folder ends in a
        // slash.
        QTest::newRow("folder without separator") << "here.doc" << false << "" << true;
    }

    void openFile()
    {
        QFETCH(QString, savedName);
        QFETCH(bool, folderWithSlash);
        QFETCH(QString, message);
        QFETCH(bool, opened);
        QTemporaryDir dir;
        touch(dir.path() + QStringLiteral("/here.doc"));
        ScriptedPrompter prompter;
        RecordingLauncher desktop;
        // expectMessage takes the text alone, so the kind before '|' is cut off.
        if (!message.isEmpty())
            prompter.expectMessage(message.section('|', 1));
        Fixture f({"t"});
        f.list.setFolder(0, dir.path() + (folderWithSlash ? "/" : ""));
        f.list.setSavedFileName(0, savedName);
        f.commands.openDownloadedFile(0);
        f.commands.openDownloadedFile(-1); // no selection: nothing
        QVERIFY(prompter.allAnswered());
        QCOMPARE(prompter.shownMessages(),
                 message.isEmpty() ? QStringList{} : QStringList{message});
        QCOMPARE(desktop.opened,
                 opened ? QStringList{dir.path() + QStringLiteral("/here.doc")} : QStringList{});
    }

    void openFolder_data()
    {
        QTest::addColumn<QString>("savedName");
        QTest::addColumn<bool>("folderExists");
        QTest::addColumn<bool>("canSelect");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("selected");
        QTest::addColumn<bool>("folderOpened");
        QTest::newRow("no folder")
            << "here.doc" << false << true << "文件夹不存在！" << false << false;
        QTest::newRow("file selected") << "here.doc" << true << true << "" << true << false;
        // The launcher notes the attempt even when it fails, so selected is true. The folder is
        // not opened as a fallback; the message is the only answer.
        QTest::newRow("selecting failed")
            << "here.doc" << true << false << "打开失败！" << true << false;
        // With the file gone, the folder itself is opened and no message comes.
        QTest::newRow("file missing opens folder")
            << "gone.doc" << true << true << "" << false << true;
        QTest::newRow("not downloaded opens folder") << "" << true << true << "" << false << true;
    }

    void openFolder()
    {
        QFETCH(QString, savedName);
        QFETCH(bool, folderExists);
        QFETCH(bool, canSelect);
        QFETCH(QString, message);
        QFETCH(bool, selected);
        QFETCH(bool, folderOpened);
        QTemporaryDir dir;
        touch(dir.path() + QStringLiteral("/here.doc"));
        ScriptedPrompter prompter;
        RecordingLauncher desktop;
        desktop.canSelect = canSelect;
        if (!message.isEmpty())
            prompter.expectMessage(message);
        Fixture f({"t"});
        // The subfolder "no" is never created, so the folder is missing although here.doc exists
        // one level above.
        const QString folder =
            folderExists ? dir.path() + QStringLiteral("/") : dir.path() + QStringLiteral("/no/");
        f.list.setFolder(0, folder);
        f.list.setSavedFileName(0, savedName);
        f.commands.openFileLocation(0);
        QVERIFY(prompter.allAnswered());
        QCOMPARE(desktop.selected,
                 selected ? QStringList{dir.path() + QStringLiteral("/here.doc")} : QStringList{});
        QCOMPARE(desktop.opened, folderOpened ? QStringList{folder} : QStringList{});
    }

    void export_writesOneLinePerRow()
    {
        QTemporaryDir dir;
        ScriptedPrompter prompter;
        // The chosen name has no extension; .txt is added, as the path read back below shows.
        prompter.expectSaveFile(dir.path() + QStringLiteral("/list"));
        // The first line takes 12 bytes in UTF-8 and the second 7, each with its CRLF; 19 / 1024
        // rounds to 0.0.
        prompter.expectMessage(QStringLiteral("保存文件完毕：0.0KB"));
        // Line breaks inside a title are taken out, so that a row stays one line of the file.
        Fixture f({"第一\r\n行", "b"});
        f.list.setType(1, QStringLiteral("doc"));
        QVERIFY(f.commands.exportNames());
        QVERIFY(prompter.allAnswered());
        // The dot is written even when the type is empty, as the first line shows.
        QCOMPARE(readBytes(dir.path() + QStringLiteral("/list.txt")),
                 QString("第一行.\r\nb.doc\r\n").toUtf8());
    }

    void export_sizeMessageFormat()
    {
        QTemporaryDir dir;
        ScriptedPrompter prompter;
        // A name that already ends in .txt is kept as it is.
        prompter.expectSaveFile(dir.path() + QStringLiteral("/big.txt"));
        // 1400 rows of 1000 bytes each: 1,367.2 KB.
        prompter.expectMessage(QStringLiteral("保存文件完毕：1,367.2KB"));
        QStringList titles;
        // 993 letters, 4 digits, the dot and CRLF make 1000 bytes. Padding to four digits keeps
        // the length equal from 0 to 1399.
        for (int i = 0; i < 1400; ++i)
            titles << QString(993, QLatin1Char('a')) +
                          QStringLiteral("%1").arg(i, 4, 10, QLatin1Char('0'));
        Fixture f(titles);
        QVERIFY(f.commands.exportNames());
        QVERIFY(prompter.allAnswered());
        QCOMPARE(QFileInfo(dir.path() + QStringLiteral("/big.txt")).size(), 1400 * 1000);
    }

    void export_cancelOrEmptyListWritesNothing()
    {
        ScriptedPrompter prompter;
        Fixture empty({});
        QVERIFY(!empty.commands.exportNames()); // no dialog at all
        // An empty path is the answer of a cancelled dialog.
        prompter.expectSaveFile(QString());
        Fixture f({"a"});
        QVERIFY(!f.commands.exportNames());
        QVERIFY(prompter.allAnswered());
        QVERIFY(prompter.shownMessages().isEmpty());
    }

    void export_unwritableTargetIsQuietAndKeepsOldFile()
    {
        QTemporaryDir dir;
        const QString blocker = dir.path() + QStringLiteral("/plain");
        touch(blocker, "old");
        ScriptedPrompter prompter;
        // "plain" is a file, so nothing can be created below it, whatever the access rights are.
        prompter.expectSaveFile(blocker + QStringLiteral("/out.txt"));
        Fixture f({"a"});
        QVERIFY(!f.commands.exportNames());
        QVERIFY(prompter.allAnswered());
        QVERIFY(prompter.shownMessages().isEmpty());
        QCOMPARE(readBytes(blocker), QByteArray("old"));
    }

    void pageSource_savedAsHtm()
    {
        QTemporaryDir dir;
        ScriptedPrompter prompter;
        Fixture f({});
        QVERIFY(!f.commands.savePageSource(QString())); // no markup: no dialog
        // Page markup gets .htm where the list of names gets .txt.
        prompter.expectSaveFile(dir.path() + QStringLiteral("/page"));
        // Unlike the message of the export, this one carries no size.
        prompter.expectMessage(QStringLiteral("保存文件完毕："));
        const QString markup = QStringLiteral("<html><body>免费</body></html>");
        QVERIFY(f.commands.savePageSource(markup));
        QVERIFY(prompter.allAnswered());
        // The markup holds Chinese text, so another encoding than UTF-8 would give different
        // bytes.
        QCOMPARE(readBytes(dir.path() + QStringLiteral("/page.htm")), markup.toUtf8());
    }
};

ZIYUAN_CORE_TEST_MAIN(TestHarvestListCommands)
#include "test_harvestlistcommands.moc"
