/*
 * Runs the list commands against an engine and actual files in a temporary folder, then checks
 * what became of the rows, the files and the messages. Before each test init() makes a new engine,
 * command object and folder; tests that need rows call fill(), which adds them to the engine's
 * list and writes a small file for each. The effect of a command is read back through the list,
 * the disk, the scripted prompter and the recording launcher. Answers have to be scripted before
 * the call that asks for them. Positions count from 1, so lookups in m_files and in snapshots
 * subtract 1.
 */
#include "core/download/downloadengine.h"
#include "core/download/downloadlistcommands.h"
#include "support/recordinglauncher.h"
#include "support/scriptedprompter.h"
#include "support/testenvironment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// Plain UTF-8 literals, turned into QString by fill(). Size and received are texts, not numbers,
// because the list also has to cope with "1,000", words and empty cells.
struct Row
{
    // Candidate addresses joined by '|'. No two entries of kRows share this text, so keys() can
    // use it to tell rows apart.
    const char* addresses;
    const char* type;
    DownloadState state;
    const char* size;
    // Compared with row 2, row 7 has the same state and size but only 500 received; that is what
    // keeps it out of the "smaller than" picks.
    const char* received;
};

// Eight rows, each with its file on disk: the picks of every re-download command differ.
const QList<Row> kRows = {
    {"http://a/1|http://b/1", "doc", DownloadState::Failed, "5000", "5000"},
    {"http://a/2|http://b/2", "doc", DownloadState::Completed, "900", "900"},
    {"http://a/3", "htm", DownloadState::Completed, "2000", "2000"},
    {"http://a/4", "xml", DownloadState::Completed, "3000", "3000"},
    {"http://a/5", "HTML", DownloadState::Failed, "下载失败", ""},
    {"http://a/6", "doc", DownloadState::Waiting, "", ""},
    {"http://a/7", "doc", DownloadState::Completed, "900", "500"},
    {"http://a/8", "doc", DownloadState::Completed, "1,000", "1,000"},
};

} // namespace

class TestDownloadListCommands : public QObject
{
    Q_OBJECT

    std::unique_ptr<DownloadEngine> m_engine;
    // Built on a reference to the engine, so it must not outlive it; it is declared after m_engine
    // and cleanup() resets it first.
    std::unique_ptr<DownloadListCommands> m_commands;
    // Replaced by init(), which deletes the folder of the test before along with its files.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Filled by fill() and valid for one call per test: a second call would number its rows from 1
    // again while appending here. The paths are kept so that a file can still be checked after its
    // row has gone or changed its type.
    QStringList m_files; // the rows' files, by position - 1

    DownloadList& list() { return m_engine->list(); }

    // Expects an empty list that has not been sorted: the counter n serves as the file name, the
    // position and the number handed to the setters, and these agree only then. The file always
    // holds ten bytes, whatever the size text says, so the commands' choice by size cannot come
    // from the disk.
    void fill(const QList<Row>& rows)
    {
        int n = 0;
        for (const Row& row : rows) {
            const QString name = QStringLiteral("f%1").arg(++n);
            QVERIFY(list().add(QString::fromUtf8(row.addresses), name, QString::fromUtf8(row.type),
                               m_dir->path() + QLatin1Char('/'), {}));
            list().setState(n, row.state);
            list().setSizeText(n, QString::fromUtf8(row.size));
            list().setReceivedText(n, QString::fromUtf8(row.received));
            // The full path is asked of the list after add(), so the file lies exactly where the
            // commands will look for it. It is closed at the end of each round, when the QFile
            // goes out of scope.
            QFile file(list().fullPath(n));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("0123456789");
            m_files << file.fileName();
        }
    }

    // Address texts in list order. Comparing two results therefore shows missing rows as well as
    // rows that changed places.
    QStringList keys()
    {
        QStringList keys;
        for (const DownloadItem& row : list().items())
            keys << row.addresses;
        return keys;
    }

private slots:
    // Qt Test calls this before each test function and again before each data row, so a row never
    // sees the list left by the previous one.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_engine = std::make_unique<DownloadEngine>();
        m_commands = std::make_unique<DownloadListCommands>(*m_engine);
        m_files.clear();
    }

    void cleanup()
    {
        // Several tests leave the scheduler started. It is stopped here while the engine still
        // exists; Qt Test also calls cleanup() when a test has failed.
        m_engine->scheduler().stopAllDownloads();
        m_commands.reset();
        m_engine.reset();
    }

    // Each row names a command and the positions in kRows it must pick. Row 6 is Waiting and
    // appears in no pick, not even when it is among the selected rows.
    void requeue_picksAndSteps_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("answer"); // of the input box, when asked
        QTest::addColumn<QList<int>>("picked");
        QTest::newRow("selected") << "selected"
                                  << "" << QList<int>{1, 2};
        QTest::newRow("failed") << "failed"
                                << "" << QList<int>{1, 5};
        // The type is matched without regard to case, so "HTML" in row 5 counts, and "xml" in row
        // 4 is a web page here.
        QTest::newRow("web pages") << "pages"
                                   << "" << QList<int>{3, 4, 5};
        // Row 4 is missing on purpose: this command does not count a completed "xml" row, though
        // the web page command does.
        QTest::newRow("failed and web pages") << "failedAndPages"
                                              << "" << QList<int>{1, 3, 5};
        // Blanks round the number are ignored. Row 2 (900) and row 8 ("1,000", read as 1000) are
        // below 1024; row 7 is too, but its received text differs from its size. Row 5 has a word
        // and row 6 nothing as size, so neither is picked.
        QTest::newRow("smaller than 1024") << "smaller"
                                           << " 1024 " << QList<int>{2, 8};
        // An answer that is not a number picks no row, rather than counting as some limit.
        QTest::newRow("smaller than abc") << "smaller"
                                          << "abc" << QList<int>{};
    }

    // Runs one command and then walks the whole list, so that a row picked by mistake is noticed
    // as surely as one that was missed.
    void requeue_picksAndSteps()
    {
        QFETCH(QString, command);
        QFETCH(QString, answer);
        QFETCH(QList<int>, picked);
        ScriptedPrompter prompter;
        fill(kRows);
        // A copy taken before the command, since the rows are changed in place and the old
        // addresses, types and states are needed for comparison.
        const QList<DownloadItem> before = list().items();
        QList<bool> hidden;
        // Stores the negation: hiding the list adds true, showing it again adds false.
        m_commands->setListVisible = [&hidden](bool visible) { hidden << !visible; };

        int count = -1;
        if (command == QLatin1String("selected"))
            count = m_commands->requeueSelected({1, 2, 6});
        else if (command == QLatin1String("failed"))
            count = m_commands->requeueFailed();
        else if (command == QLatin1String("pages"))
            count = m_commands->requeueWebPages();
        else if (command == QLatin1String("failedAndPages"))
            count = m_commands->requeueFailedAndWebPages();
        else {
            prompter.expectInput(QStringLiteral("请输入数字："), answer);
            count = m_commands->requeueSmallerThan();
        }
        QCOMPARE(count, int(picked.size()));
        QVERIFY(prompter.allAnswered());
        // The list has to be hidden once and shown once, in that order, however many rows are
        // picked. Nothing is asserted about it when no row was picked.
        if (count > 0)
            QCOMPARE(hidden, (QList<bool>{true, false}));

        for (int position = 1; position <= list().count(); ++position) {
            const DownloadItem& old = before[position - 1];
            const DownloadItem now = list().item(position);
            // Rows outside the pick keep state, size, addresses and file. Without this branch a
            // command that re-queued everything would pass.
            if (!picked.contains(position)) {
                QCOMPARE(now.state, old.state);
                QCOMPARE(now.sizeText, old.sizeText);
                QCOMPARE(now.addresses, old.addresses);
                QVERIFY(QFile::exists(m_files[position - 1]));
                continue;
            }
            QCOMPARE(now.state, DownloadState::Waiting);
            QVERIFY(now.untried());
            QVERIFY2(!QFile::exists(m_files[position - 1]), qPrintable(m_files[position - 1]));
            // The next candidate address first: A|B becomes B|A.
            const QStringList parts = old.addresses.split(QLatin1Char('|'));
            // A single address has nothing to take turns with and stays as it is, as in rows 3, 4
            // and 5.
            QCOMPARE(now.addresses, parts.size() == 2 ? parts[1] + "|" + parts[0] : old.addresses);
            const QString oldType = old.type.toLower();
            // The type of a page is given up and set to "xxx", while a "doc" row keeps its own.
            // This holds for "failed" too: row 5 is picked there because it failed, and its "HTML"
            // still becomes "xxx".
            const bool undecided = oldType == QLatin1String("htm") ||
                                   oldType == QLatin1String("html") ||
                                   (command == QLatin1String("pages") && oldType == "xml");
            QCOMPARE(now.type, undecided ? QStringLiteral("xxx") : old.type);
        }
    }

    // A cancelled box gives no answer at all, unlike the "abc" case, where text was entered; both
    // return 0. Row 2 is checked because any limit above 900 would have picked it.
    void requeue_cancelledNumberDoesNothing()
    {
        ScriptedPrompter prompter;
        fill(kRows);
        prompter.expectInput(QStringLiteral("请输入数字："), std::nullopt);
        QCOMPARE(m_commands->requeueSmallerThan(), 0);
        QCOMPARE(list().state(2), DownloadState::Completed);
    }

    // Re-queuing is allowed while the scheduler runs, unlike removal, which is refused then. The 2
    // are rows 1 and 5, the failed ones.
    void requeue_notRefusedWhileTheSchedulerRuns()
    {
        fill(kRows);
        m_engine->scheduler().startDownloads();
        QCOMPARE(m_commands->requeueFailed(), 2);
    }

    // Lists the positions that stay, in their old order. Removing completed rows takes 2, 3, 4, 7
    // and 8, so the incomplete row 7 goes as well, since its state alone decides.
    void removal_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QList<int>>("kept");
        QTest::newRow("selected") << "selected" << QList<int>{1, 3, 4, 5, 7, 8};
        QTest::newRow("failed") << "failed" << QList<int>{2, 3, 4, 6, 7, 8};
        QTest::newRow("completed") << "completed" << QList<int>{1, 5, 6};
    }

    void removal()
    {
        QFETCH(QString, command);
        QFETCH(QList<int>, kept);
        fill(kRows);
        // Taken before the removal, because the remaining rows move up and their old positions no
        // longer fit.
        const QStringList before = keys();
        QList<int> counts;
        m_commands->showRowCount = [&counts](int rows) { counts << rows; };
        // Includes the waiting row 6: a selected row is removed whatever its state, while
        // re-queuing a selection passes over it.
        const QList<int> selected{2, 6};
        const bool done = command == QLatin1String("selected")
                              ? m_commands->removeSelected(selected)
                          : command == QLatin1String("failed") ? m_commands->removeFailed()
                                                               : m_commands->removeCompleted();
        QVERIFY(done);
        QStringList expected;
        for (const int position : kept)
            expected << before[position - 1];
        QCOMPARE(keys(), expected);
        // One call with the final count, not one for each removed row.
        QCOMPARE(counts, QList<int>{int(kept.size())});
        for (const QString& file : m_files)
            QVERIFY(QFile::exists(file)); // rows go, files stay
    }

    void removal_refusedWhileActive_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("selected") << "selected";
        QTest::newRow("failed") << "failed";
        QTest::newRow("completed") << "completed";
        QTest::newRow("clear") << "clear";
        QTest::newRow("shuffle") << "shuffle";
    }

    // While the scheduler is active each of these commands must return false, show the one message
    // and leave the rows and their order alone; the order matters for shuffle.
    void removal_refusedWhileActive()
    {
        QFETCH(QString, command);
        ScriptedPrompter prompter;
        fill(kRows);
        const QStringList before = keys();
        m_engine->scheduler().startDownloads();
        // The same message serves all five commands. For "clear" no confirmation is scripted, so
        // the refusal has to come before that question.
        prompter.expectMessage(QStringLiteral("停止下载以后，才能执行此操作！"));
        bool done = true;
        if (command == QLatin1String("selected"))
            done = m_commands->removeSelected({1});
        else if (command == QLatin1String("failed"))
            done = m_commands->removeFailed();
        else if (command == QLatin1String("completed"))
            done = m_commands->removeCompleted();
        else if (command == QLatin1String("clear"))
            done = m_commands->clearAll();
        else
            done = m_commands->shuffle();
        QVERIFY(!done);
        QVERIFY(prompter.allAnswered());
        // The prompter records a message with its kind in front, separated by '|'; the first
        // section is that kind.
        QCOMPARE(prompter.shownMessages().first().section('|', 0, 0), QStringLiteral("info"));
        QCOMPARE(keys(), before);
    }

    // Asks twice, No and then Yes, on the same list: the first answer must leave all rows in
    // place, or the second call would have nothing to prove.
    void clearAll_asksFirst()
    {
        ScriptedPrompter prompter;
        fill(kRows);
        prompter.expectMessage(QStringLiteral("您确定要清空列表的所有信息吗？"), PromptAnswer::No);
        QVERIFY(!m_commands->clearAll());
        QCOMPARE(list().count(), kRows.size());
        prompter.expectMessage(QStringLiteral("您确定要清空列表的所有信息吗？"), PromptAnswer::Yes);
        QVERIFY(m_commands->clearAll());
        QCOMPARE(list().count(), 0);
        // A question without the question icon.
        QVERIFY(prompter.shownMessages().first().startsWith(QStringLiteral("plain question|")));
    }

    // Row 5 is in both lists, being a web page that also failed.
    void deleteFiles_rowsStay_data()
    {
        QTest::addColumn<bool>("webPages");
        QTest::addColumn<QList<int>>("deleted");
        QTest::newRow("web pages") << true << QList<int>{3, 4, 5};
        QTest::newRow("failed") << false << QList<int>{1, 5};
    }

    void deleteFiles_rowsStay()
    {
        QFETCH(bool, webPages);
        QFETCH(QList<int>, deleted);
        fill(kRows);
        m_engine->scheduler().startDownloads(); // not refused while active
        // The return value is the number of files deleted; the number of rows must not change,
        // which the next check confirms.
        QCOMPARE(webPages ? m_commands->deleteWebPageFiles() : m_commands->deleteFailedFiles(),
                 int(deleted.size()));
        QCOMPARE(list().count(), kRows.size());
        for (int position = 1; position <= kRows.size(); ++position)
            QCOMPARE(QFile::exists(m_files[position - 1]), !deleted.contains(position));
    }

    // Only waiting rows turn to Failed. The completed row 2 in the same selection keeps its state,
    // and the call still returns true.
    void cancelSelected_waitingRowsFailUnlessATransferRuns()
    {
        ScriptedPrompter prompter;
        fill(kRows);
        // Set by hand in place of a running transfer, so the test needs no network. The refusal
        // has to come before any row is touched, hence the check that row 6 is still Waiting.
        m_engine->session().transferBusy = -1;
        prompter.expectMessage(QStringLiteral("停止下载后方可设置！"));
        QVERIFY(!m_commands->cancelSelected({2, 6}));
        QCOMPARE(list().state(6), DownloadState::Waiting);
        QVERIFY(prompter.shownMessages().first().startsWith(QStringLiteral("error|")));
        m_engine->session().transferBusy = 0;
        QVERIFY(m_commands->cancelSelected({2, 6}));
        QCOMPARE(list().state(6), DownloadState::Failed);
        QCOMPARE(list().state(2), DownloadState::Completed);
    }

    // Takes the states one after another on the same rows. The launcher's count is checked near
    // the end, so it also covers the calls in between: only row 2 may have been opened.
    void activateRow_byState()
    {
        ScriptedPrompter prompter;
        RecordingLauncher desktop;
        fill(kRows);
        m_commands->activateRow(2); // Completed with its file: opened
        QCOMPARE(desktop.opened, QStringList{m_files[1]});
        // Row 7 is Completed like row 2; with its file gone the call must lead to a message
        // instead of opening.
        QFile::remove(m_files[6]);
        prompter.expectMessage(QStringLiteral("文件不存在！"));
        m_commands->activateRow(7); // Completed without it
        QVERIFY(prompter.allAnswered());

        m_commands->activateRow(1); // Failed: waits again, its file gone, address kept
        QCOMPARE(list().state(1), DownloadState::Waiting);
        QVERIFY(list().item(1).untried());
        QVERIFY(!QFile::exists(m_files[0]));
        QCOMPARE(list().addresses(1), QStringLiteral("http://a/1|http://b/1"));

        // No entry of kRows is Downloading, so row 3 is set to it for this step.
        list().setState(3, DownloadState::Downloading);
        m_commands->activateRow(3); // Downloading and Waiting: nothing
        m_commands->activateRow(6);
        QCOMPARE(list().state(3), DownloadState::Downloading);
        QCOMPARE(list().state(6), DownloadState::Waiting);
        QCOMPARE(desktop.opened.size(), 1);
        m_commands->activateRow(0); // no row selected
    }

    // Names are written without their type, each followed by CR LF. Unfinished means not
    // Completed, so both the failed f1 and the waiting f3 count. When nothing is left to write,
    // the export still succeeds and leaves an empty file.
    void exportNames_data()
    {
        QTest::addColumn<bool>("unfinishedOnly");
        QTest::addColumn<bool>("allCompleted");
        QTest::addColumn<QByteArray>("written");
        QTest::newRow("all") << false << false << QByteArray("f1\r\nf2\r\nf3\r\n");
        QTest::newRow("unfinished") << true << false << QByteArray("f1\r\nf3\r\n");
        QTest::newRow("unfinished, all completed") << true << true << QByteArray();
    }

    void exportNames()
    {
        QFETCH(bool, unfinishedOnly);
        QFETCH(bool, allCompleted);
        QFETCH(QByteArray, written);
        ScriptedPrompter prompter;
        fill({{"http://a/1", "doc", DownloadState::Failed, "", ""},
              {"http://a/2", "doc", DownloadState::Completed, "", ""},
              {"http://a/3", "doc", DownloadState::Waiting, "", ""}});
        if (allCompleted) {
            list().setState(1, DownloadState::Completed);
            list().setState(3, DownloadState::Completed);
        }
        // The file exists beforehand with longer content, so an export that overwrote without
        // truncating would leave a tail behind and fail the comparison.
        const QString path = m_dir->filePath(QStringLiteral("names.txt"));
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old content that is longer than the new one\r\n");
        old.close();
        prompter.expectSaveFile(path);
        QVERIFY(m_commands->exportNames(unfinishedOnly));
        QFile file(path);
        // Opened without the Text flag, so that line ends are compared byte for byte on any
        // platform.
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), written);
    }

    // Three ways to get false: no rows, no path chosen, and a path that cannot be opened. Only the
    // last may show an error.
    void exportNames_emptyListCancelAndUnwritablePath()
    {
        ScriptedPrompter prompter;
        QVERIFY(!m_commands->exportNames(false)); // empty list: no dialog at all
        fill({{"http://a/1", "doc", DownloadState::Failed, "", ""}});
        prompter.expectSaveFile(QString()); // cancelled
        QVERIFY(!m_commands->exportNames(false));
        // The folders "missing/folder" do not exist, and opening a file for writing does not
        // create them.
        prompter.expectSaveFile(m_dir->filePath(QStringLiteral("missing/folder/names.txt")));
        prompter.expectMessage(QString());
        QVERIFY(!m_commands->exportNames(false));
        QVERIFY(prompter.allAnswered());
        const QString shown = prompter.shownMessages().last();
        QVERIFY(shown.startsWith(QStringLiteral("error|")));
        // "error|" is 6 characters long, so a longer text proves that a description follows the
        // prefix.
        QVERIFY2(shown.size() > 6, qPrintable(shown)); // the system's description
    }

    void openCommands_messagesAndDesktop()
    {
        ScriptedPrompter prompter;
        RecordingLauncher desktop;
        fill(kRows);
        // Row 2 serves twice: first as a missing file, then as a row whose folder exists without
        // its file.
        QFile::remove(m_files[1]);
        prompter.expectMessage(QStringLiteral("该文件不存在！"));
        m_commands->openFile(2);
        m_commands->openFile(1);
        QCOMPARE(desktop.opened, QStringList{m_files[0]});

        // The folder: missing, present without the file, present with it.
        list().setFolder(3, m_dir->filePath(QStringLiteral("nowhere/")));
        prompter.expectMessage(QStringLiteral("文件夹不存在！"));
        m_commands->openFolder(3);
        m_commands->openFolder(2);
        // Without the file the folder itself is opened, with the trailing slash that fill() gave
        // it.
        QCOMPARE(desktop.opened.last(), m_dir->path() + QLatin1Char('/'));
        m_commands->openFolder(1);
        // With the file present it is selected in its folder, which the launcher records apart
        // from what it opened.
        QCOMPARE(desktop.selected, QStringList{m_files[0]});
        desktop.canSelect = false;
        prompter.expectMessage(QStringLiteral("打开失败！"));
        m_commands->openFolder(1);

        m_commands->copyName(4);
        QCOMPARE(prompter.clipboard, QStringLiteral("f4"));
        m_commands->openAddress(1);
        // Row 1 has two addresses joined by '|'; only the first is handed to the desktop.
        QCOMPARE(desktop.opened.last(), QStringLiteral("http://a/1"));
        // Positions 0 and 99 lie outside the list. Nothing may happen, so the clipboard still
        // holds "f4".
        m_commands->openAddress(0);
        m_commands->copyName(99);
        QCOMPARE(prompter.clipboard, QStringLiteral("f4"));
        QVERIFY(prompter.allAnswered());
    }

    // The limit is inclusive: 2048 * 1024 = 2097152 bytes still open, 2097153 are refused with a
    // message.
    void openInTextEditor_limits_data()
    {
        QTest::addColumn<qint64>("bytes"); // -1: no file
        QTest::addColumn<QString>("message");
        QTest::newRow("missing") << qint64(-1) << "该文件不存在！";
        QTest::newRow("2048 KB") << qint64(2048 * 1024) << "";
        QTest::newRow("one byte more")
            << qint64(2048 * 1024 + 1) << "该文件太大，超过了2M，不便于用记事本打开！";
    }

    void openInTextEditor_limits()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, message);
        ScriptedPrompter prompter;
        RecordingLauncher desktop;
        fill({{"http://a/1", "htm", DownloadState::Completed, "", ""}});
        QFile file(m_files[0]);
        if (bytes < 0)
            QVERIFY(file.remove());
        else
            QVERIFY(file.resize(bytes));
        if (!message.isEmpty())
            prompter.expectMessage(message);
        // The size on disk decides here; the row's own size text is empty in all three cases.
        m_commands->openInTextEditor(1);
        QVERIFY(prompter.allAnswered());
        if (message.isEmpty()) {
            QCOMPARE(desktop.actions, QList<Shell::Action>{Shell::Action::OpenInTextEditor});
            QCOMPARE(desktop.opened, QStringList{m_files[0]});
        } else {
            QVERIFY(desktop.actions.isEmpty());
        }
    }

    // Sorting is refused for two separate reasons, a started scheduler and a busy transfer. The
    // scheduler is stopped before the second is tried, so each is shown to be enough alone.
    void sort_refusedWhileRunningAndOrderTurnsRound()
    {
        ScriptedPrompter prompter;
        fill({{"http://a/1", "doc", DownloadState::Failed, "10", ""},
              {"http://a/2", "doc", DownloadState::Failed, "9", ""}});
        m_engine->scheduler().startDownloads();
        prompter.expectMessage(QStringLiteral("停止下载后方可排序！"));
        QVERIFY(!m_commands->sortByColumn(3));
        m_engine->scheduler().stopAllDownloads();
        m_engine->session().transferBusy = -1;
        prompter.expectMessage(QStringLiteral("停止下载后方可排序！"));
        QVERIFY(!m_commands->sortByColumn(3));
        m_engine->session().transferBusy = 0;
        QVERIFY(prompter.allAnswered());

        // The list starts ascending, so the first click sorts descending.
        QVERIFY(m_commands->sortByColumn(3));
        QCOMPARE(m_commands->sortOrder(), Qt::DescendingOrder);
        // Setters and getters go by id, which stays with a row when it moves; idAt() gives the id
        // now at the top. 10 comes before 9 because sizes are compared as numbers; as text "9"
        // would lead.
        QCOMPARE(list().sizeText(list().idAt(1)), QStringLiteral("10"));
        QVERIFY(m_commands->sortByColumn(3));
        QCOMPARE(m_commands->sortOrder(), Qt::AscendingOrder);
        QCOMPARE(list().sizeText(list().idAt(1)), QStringLiteral("9"));
    }
};

// The moc output is included below because the Q_OBJECT class is defined in this source file and
// not in a header.
ZIYUAN_CORE_TEST_MAIN(TestDownloadListCommands)
#include "test_downloadlistcommands.moc"
