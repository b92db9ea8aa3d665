/*
 * Checks that the download list and the harvest list outlive a run that breaks off, and that a
 * later start offers their rows back. In the crash tests a first program fills a list, its files
 * are copied while it still runs, and after its end the copy is put back for a second program to
 * find. Other tests cover a declined offer and a damaged file. The tests use the program's fixed
 * list paths one after the other, so a file left there by one would be met by the next start.
 */
#include "app/programwindows.h"
#include "core/base/userpaths.h"
#include "core/download/downloadlist.h"
#include "core/download/sessionstore.h"
#include "core/harvest/harvestlist.h"
#include "core/harvest/harvestliststore.h"
#include "gui/platform/windowregistry.h"
#include "gui/search/searchwindow.h"
#include "support/fakesiteprocess.h"
#include "support/guitestmain.h"
#include "support/scriptedprompter.h"

#include <QFile>
#include <QTest>
#include <memory>

namespace {

// The first entry is the database itself, the second SQLite's write-ahead log. Recent rows can
// stand in the log alone until SQLite moves them over, so the two files have to travel together.
const QStringList kJournalSuffixes{QString(), QStringLiteral("-wal")};

// The files of a list as a killed program leaves them at this moment.
void snapshot(const QString& path, const QString& copy)
{
    // QFile::copy does not overwrite, so an older copy is removed first. That happens even if the
    // source is missing, or an old log would end up beside a newer database.
    for (const QString& suffix : kJournalSuffixes) {
        QFile::remove(copy + suffix);
        if (QFile::exists(path + suffix))
            QVERIFY(QFile::copy(path + suffix, copy + suffix));
    }
}

// Replaces what the ended run left with the snapshot. Both files at the path are removed first,
// even where the copy has no counterpart, because a leftover log does not belong to the database
// put back. The copy is moved, so it can be used once.
void putBack(const QString& copy, const QString& path)
{
    for (const QString& suffix : kJournalSuffixes) {
        QFile::remove(path + suffix);
        if (QFile::exists(copy + suffix))
            QVERIFY(QFile::rename(copy + suffix, path + suffix));
    }
}

// Null if the window is not loaded, and also if it is of another class.
template <class Window> Window* loadedWindow(WindowKey key)
{
    return qobject_cast<Window*>(WindowRegistry::find(key));
}

} // namespace

// A run that ends without unloading its windows leaves its lists; the next start offers
// them back once and reopens their windows with the rows.
class TestSessionRecovery : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_site.start());
        m_site.useAsSite();
    }

    void downloadRowsComeBackAfterACrash()
    {
        const QString path = DownloadSessionStore::windowSessionPath();
        const QString copy = path + QStringLiteral(".crash");
        {
            ScriptedPrompter prompter; // a first start has nothing to offer
            auto program = std::make_unique<ProgramWindows>();
            program->start();
            DownloadList& list = program->engine().list();
            for (const char* name : {"甲", "乙", "丙"})
                list.add(QStringLiteral("http://127.0.0.1:1/") + QString::fromUtf8(name),
                         QString::fromUtf8(name), QStringLiteral("doc"), QString(), QString());
            // Nothing is transferred here; the states are set by hand. Row 1 stays Waiting, row 2
            // is Downloading and row 3 is Completed, so two of three are unfinished, which is the
            // 2 in the question at the next start.
            list.setState(2, DownloadState::Downloading);
            list.setReceivedText(2, QStringLiteral("100"));
            list.setState(3, DownloadState::Completed);
            // Within the write interval the rows reach the file on their own.
            QTest::qWait(400);
            // Taken while the program is still alive, because its orderly end could change or
            // remove these files.
            snapshot(path, copy);
            program.reset();
            QVERIFY(prompter.allAnswered());
        }
        putBack(copy, path);

        ScriptedPrompter prompter;
        prompter.expectMessage(QStringLiteral("上次有2项下载未完成，是否恢复？"),
                               PromptAnswer::Yes);
        auto program = std::make_unique<ProgramWindows>();
        program->start();
        QVERIFY(prompter.allAnswered());
        QWidget* window = WindowRegistry::find(WindowKey::Download);
        QVERIFY(window && window->isVisible());
        QVERIFY(!program->cover().isVisible());
        const DownloadList& list = program->engine().list();
        // The question counts the unfinished rows, but the completed one comes back as well.
        QCOMPARE(list.count(), 3);
        QCOMPARE(list.name(1), QStringLiteral("甲"));
        QCOMPARE(list.state(1), DownloadState::Waiting);
        // The row that was transferring waits again, its counts cleared.
        QCOMPARE(list.state(2), DownloadState::Waiting);
        QCOMPARE(list.receivedText(2), QString());
        QCOMPARE(list.state(3), DownloadState::Completed);

        // A normal close of the window discards the list: the next start asks nothing.
        prompter.expectMessage(QStringLiteral("要强制关闭窗口吗"), PromptAnswer::Yes);
        window->close();
        // The window can be unloaded after close() has returned, and the check for the missing
        // file below relies on that having happened.
        QTRY_VERIFY(!WindowRegistry::isLoaded(WindowKey::Download));
        program.reset();
        QVERIFY(!QFile::exists(path));
        program = std::make_unique<ProgramWindows>();
        program->start();
        QVERIFY(!WindowRegistry::isLoaded(WindowKey::Download));
        program.reset();
        QVERIFY(prompter.allAnswered());
    }

    void declinedRowsAreDiscarded()
    {
        const QString path = DownloadSessionStore::windowSessionPath();
        {
            ScriptedPrompter prompter;
            auto program = std::make_unique<ProgramWindows>();
            program->start();
            program->engine().list().add(QStringLiteral("http://127.0.0.1:1/a"),
                                         QStringLiteral("甲"), QString(), QString(), QString());
            // Needs neither a pause nor a snapshot: the row has to be in the file by the time the
            // program is gone, as the question below shows.
            program.reset(); // ends without unloading the list's window
        }
        ScriptedPrompter prompter;
        prompter.expectMessage(QStringLiteral("上次有1项下载未完成，是否恢复？"), PromptAnswer::No);
        auto program = std::make_unique<ProgramWindows>();
        program->start();
        QVERIFY(prompter.allAnswered());
        QCOMPARE(program->engine().list().count(), 0);
        QVERIFY(!WindowRegistry::isLoaded(WindowKey::Download));
        program.reset();
        // A refusal has to remove the file too, or the following start would ask about the same
        // row again.
        QVERIFY(!QFile::exists(path));
    }

    void aDamagedSessionIsSaidAndKeptAside()
    {
        const QString path = DownloadSessionStore::windowSessionPath();
        {
            // An SQLite database begins with a fixed text, which these 4096 equal bytes lack, so
            // the file cannot be opened as one.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(4096, '\x7f'));
        }
        ScriptedPrompter prompter;
        // This is a part of the message. The full text also tells that the program starts with an
        // empty list, which is checked separately below.
        prompter.expectMessage(QStringLiteral("已损坏，已改名保存为"));
        auto program = std::make_unique<ProgramWindows>();
        program->start();
        QVERIFY(prompter.allAnswered());
        QVERIFY(prompter.shownMessages().constFirst().contains(QStringLiteral("本次从空列表开始")));
        QCOMPARE(program->engine().list().count(), 0);
        program.reset();
        // The damaged file has to be kept once under its new name; the pattern leaves the end of
        // that name open.
        QCOMPARE(QDir(UserPaths::dataFolder())
                     .entryList({QStringLiteral("download-session.db.damaged-*")})
                     .size(),
                 1);
    }

    void harvestRowsComeBackAfterACrash()
    {
        const QString path = HarvestListStore::windowListPath();
        const QString copy = path + QStringLiteral(".crash");
        {
            ScriptedPrompter prompter;
            auto program = std::make_unique<ProgramWindows>();
            program->start();
            // The engine gives access to the download list without a window, but the harvest list
            // is reached through the search window, so that has to be opened first.
            WindowRegistry::open(WindowKey::Search);
            auto* search = loadedWindow<SearchWindow>(WindowKey::Search);
            QVERIFY(search);
            search->harvestList().addEntry(QStringLiteral("标题一"), m_site.url("/d?1"),
                                           m_site.url("/p1"), QStringLiteral("doc"), QString());
            search->harvestList().addEntry(QStringLiteral("标题二"), m_site.url("/d?2"),
                                           m_site.url("/p2"), QString(), QString());
            // Rows of the harvest list count from 0, so this is the second title, found again as
            // entry(1) below. The download list in the tests above counts from 1.
            search->harvestList().setState(1, QStringLiteral("分析完成"));
            // Gives the rows time to reach the file before the snapshot, as with the download
            // list.
            QTest::qWait(400);
            snapshot(path, copy);
            program.reset();
        }
        putBack(copy, path);

        ScriptedPrompter prompter;
        prompter.expectMessage(QStringLiteral("上次的待下载列表有2条数据，是否恢复？"),
                               PromptAnswer::Yes);
        auto program = std::make_unique<ProgramWindows>();
        program->start();
        QVERIFY(prompter.allAnswered());
        auto* search = loadedWindow<SearchWindow>(WindowKey::Search);
        QVERIFY(search && search->isVisible());
        const HarvestList& list = search->harvestList();
        QCOMPARE(list.count(), 2);
        QCOMPARE(list.entry(0).title, QStringLiteral("标题一"));
        QCOMPARE(list.entry(1).state, QStringLiteral("分析完成"));
        // No question is announced, so the window has to close without one although it holds two
        // rows, and the stored list has to be gone afterwards.
        search->close();
        QTRY_VERIFY(!WindowRegistry::isLoaded(WindowKey::Search));
        program.reset();
        QVERIFY(!QFile::exists(path));
    }

private:
    FakeSiteProcess m_site;
};

ZIYUAN_TEST_MAIN(TestSessionRecovery)
#include "test_sessionrecovery.moc"
