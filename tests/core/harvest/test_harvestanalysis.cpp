/*
 * Checks how harvested rows are analysed and handed over to the download list. A run picks rows by
 * command, may ask for a save folder, adds the picked rows to the engine's list in turns, marks
 * them as analysed and may ask for the download window. The hand-off tests call the static
 * handOver() on a bare list; the others use Fixture, which wires a harvest list, an engine and the
 * analysis together and counts the callbacks. Several tests step into a running command by
 * reacting to the list's rowsInserted signal, which fires while a turn is being handed over.
 */
#include "core/download/downloadengine.h"
#include "core/download/downloadoptions.h"
#include "core/harvest/harvestanalysis.h"
#include "core/harvest/harvestlist.h"
#include "support/testenvironment.h"

#include <QSet>

namespace {
// Rows differ only in the id put after this. The file name in the address is "Download.aspx" for
// them all, so naming by address gives "Download" each time.
const QString kPrefix = QStringLiteral("https://d.test/Download.aspx?SoftID=");

DownloadOptions optionsWith(const QString& saveFolder, bool useAddressFileName = false)
{
    DownloadOptions options;
    options.saveFolder = saveFolder;
    options.useAddressFileName = useAddressFileName;
    return options;
}

// The order of the members matters: they are built from top to bottom, and the analysis is given
// the harvest list, the engine and the stop value, which must exist first. The callbacks capture
// this, so a Fixture has to stay where it was built.
struct Fixture
{
    HarvestList harvest;
    DownloadEngine engine;
    // Refers to the engine's own list, so a test sees exactly what the analysis added there.
    DownloadList& downloads = engine.list();
    // The tests expect -1 again after a run, whether it finished or was stopped.
    qint16 analysisStop = -1;
    HarvestAnalysis analysis{harvest, engine, analysisStop};
    int chooserShown = 0;
    int downloadWindowShown = 0;
    QStringList progress;

    // Rows "t1".."tn" with ids 1..n and the given states.
    explicit Fixture(const QStringList& states = {}, bool promptOnHarvest = true)
    {
        engine.setOptions(optionsWith(QStringLiteral("/shared/")));
        analysis.setPromptSaveFolderOnHarvest(promptOnHarvest);
        for (int i = 0; i < states.size(); ++i) {
            // Titles and ids start at 1 while rows start at 0: row 0 is "t1" with id 1.
            harvest.addEntry(QStringLiteral("t%1").arg(i + 1), kPrefix + QString::number(i + 1),
                             QStringLiteral("https://site.test/p%1.html").arg(i + 1), QString(),
                             QString());
            harvest.setState(i, states[i]);
        }
        // Confirms by default and leaves the options alone. With promptOnHarvest true a run does
        // not call it at all, so chooserShown stays 0.
        analysis.chooseSaveFolder = [this] {
            ++chooserShown;
            return true;
        };
        // Counts requests to show the window; no window exists in these tests.
        QObject::connect(&engine, &DownloadEngine::showRequested, &engine,
                         [this](bool) { ++downloadWindowShown; });
        analysis.showProgress = [this](bool shown) {
            progress << (shown ? QStringLiteral("shown") : QStringLiteral("hidden"));
        };
    }

    QStringList states() const
    {
        QStringList result;
        for (const ResourceEntry& entry : harvest.entries())
            result << entry.state;
        return result;
    }
};

const QString A = QStringLiteral("分析完成");
} // namespace

class TestHarvestAnalysis : public QObject
{
    Q_OBJECT

private slots:
    // The rows follow one order of choice: the title, or the address when asked for; the address
    // again when nothing of the title is left; and last a fixed name.
    void handOff_naming_data()
    {
        QTest::addColumn<bool>("useAddressFileName");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("name");
        // The query is not part of the file name, and the extension is cut:
        // "Download.aspx?SoftID=123" gives "Download".
        QTest::newRow("address name of a site download") << true << kPrefix + "123"
                                                         << "标题"
                                                         << "Download";
        // Only the last extension goes, so the "v2" in the middle stays.
        QTest::newRow("address name with extension cut") << true << "http://h/dir/paper.v2.doc"
                                                         << "x"
                                                         << "paper.v2";
        // The forbidden characters are removed where they stand, and the spaces and line breaks at
        // the ends go as well, which leaves the four letters.
        QTest::newRow("title made legal") << false << kPrefix + "5"
                                          << " a/b:c*?\"<>|d \r\n"
                                          << "abcd";
        QTest::newRow("title with line breaks") << false << kPrefix + "6"
                                                << "第一行\r\n第二行\n"
                                                << "第一行第二行";
        // The title loses all its characters, so the name comes from "real.doc" although naming by
        // address is off.
        QTest::newRow("title of forbidden characters only falls back to the address")
            << false << "http://h/real.doc"
            << "???"
            << "real";
        // The address ends in a slash and has no file name to fall back on.
        QTest::newRow("nothing usable") << false << "http://h/"
                                        << "***"
                                        << "未命名";
    }

    void handOff_naming()
    {
        QFETCH(bool, useAddressFileName);
        QFETCH(QString, address);
        QFETCH(QString, title);
        QFETCH(QString, name);
        DownloadList list;
        HarvestAnalysis::handOver(list, optionsWith(QStringLiteral("/shared/"), useAddressFileName),
                                  address, title, QStringLiteral("doc"), QString(),
                                  QStringLiteral("https://site.test/p.html"));
        QCOMPARE(list.count(), 1);
        // Download ids start at 1, unlike harvest rows.
        QCOMPARE(list.name(1), name);
        QCOMPARE(list.type(1), QStringLiteral("doc"));
        QCOMPARE(list.addresses(1), address);
        QCOMPARE(list.referer(1), QStringLiteral("https://site.test/p.html"));
        QCOMPARE(list.state(1), DownloadState::Waiting);
    }

    // 500 Latin letters are 500 bytes in UTF-8, well above the 255 allowed.
    void handOff_longTitleIsCut()
    {
        DownloadList list;
        HarvestAnalysis::handOver(list, optionsWith(QStringLiteral("/shared/")), kPrefix + "1",
                                  QString(500, QLatin1Char('x')), "", "", "");
        QVERIFY(!list.name(1).isEmpty());
        QVERIFY(list.name(1).toUtf8().size() <= 255);
    }

    // An item without a folder takes the save folder that the options hold at the moment it is
    // handed over: the first keeps "/shared/" after the options change, the second gets
    // "/changed/". The fourth call repeats the first address, so it adds nothing and leaves the
    // name "a" as it was.
    void handOff_folderFallbackAndDuplicates()
    {
        DownloadList list;
        DownloadOptions options = optionsWith(QStringLiteral("/shared/"));
        HarvestAnalysis::handOver(list, options, kPrefix + "1", "a", "", "", "");
        options.saveFolder = QStringLiteral("/changed/");
        HarvestAnalysis::handOver(list, options, kPrefix + "2", "b", "", "", "");
        HarvestAnalysis::handOver(list, options, kPrefix + "3", "c", "", "/own/", "");
        HarvestAnalysis::handOver(list, options, kPrefix + "1", "again", "", "/other/", "");
        QCOMPARE(list.count(), 3);
        QCOMPARE(list.folder(1), QStringLiteral("/shared/"));
        QCOMPARE(list.folder(2), QStringLiteral("/changed/"));
        QCOMPARE(list.folder(3), QStringLiteral("/own/"));
        QCOMPARE(list.name(1), QStringLiteral("a"));
    }

    void commands_pickRows_data()
    {
        QTest::addColumn<int>("pick");
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QList<int>>("selected");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<int>("handedOver");
        // Covers an empty state, a finished one and two failed ones. The last shows that the
        // failure text is looked for anywhere in the state, not compared as a whole.
        const QStringList mixed{"", "分析失败", "分析完成", "", "FAILED失败x"};
        QTest::newRow("unanalysed") << int(AnalysisPick::Unanalysed) << mixed << QList<int>{}
                                    << QStringList{A, "分析失败", A, A, "FAILED失败x"} << 2;
        QTest::newRow("failed") << int(AnalysisPick::Failed) << mixed << QList<int>{}
                                << QStringList{"", A, A, "", A} << 2;
        // Selected rows are indexes from 0 and are taken whatever their state: row 1 has failed,
        // row 3 is untouched.
        QTest::newRow("selected") << int(AnalysisPick::Selected) << mixed << QList<int>{1, 3}
                                  << QStringList{"", A, A, A, "FAILED失败x"} << 2;
        // Includes the row that was already analysed, so five are handed over.
        QTest::newRow("all") << int(AnalysisPick::All) << mixed << QList<int>{}
                             << QStringList{A, A, A, A, A} << 5;
    }

    void commands_pickRows()
    {
        QFETCH(int, pick);
        QFETCH(QStringList, before);
        QFETCH(QList<int>, selected);
        QFETCH(QStringList, after);
        QFETCH(int, handedOver);
        Fixture f(before);
        f.analysis.run(AnalysisPick(pick), selected);
        QCOMPARE(f.states(), after);
        QCOMPARE(f.downloads.count(), handedOver);
        QCOMPARE(f.analysisStop, qint16(-1));
        QCOMPARE(f.progress, (QStringList{"shown", "hidden"}));
        QCOMPARE(f.downloadWindowShown, 1);
        QCOMPARE(f.chooserShown, 0);
    }

    // The first run leaves both rows analysed. The list is cleared in between so that the zero
    // comes from picking no rows, and not from addresses being listed already.
    void unanalysedTwice_secondRunPicksNothing()
    {
        Fixture f({"", ""});
        f.analysis.run(AnalysisPick::Unanalysed);
        f.downloads.clear();
        f.analysis.run(AnalysisPick::Unanalysed);
        QCOMPARE(f.downloads.count(), 0);
    }

    // "停止" ends the command after the rows of the turn in which it was pressed.
    void stop_endsAfterTheRowsInHand_data()
    {
        const int turn = HarvestAnalysis::kRowsPerTurn;
        QTest::addColumn<int>("pick");
        QTest::addColumn<QList<int>>("selected");
        QTest::addColumn<int>("analysed");
        // The odd rows below three turns' worth, about one and a half turns of picked rows.
        // Exactly one turn is expected to be analysed, so a turn is measured in picked rows and
        // not in rows passed over.
        QList<int> everyOther;
        for (int row = 1; row < 3 * turn; row += 2)
            everyOther << row;
        QTest::newRow("all") << int(AnalysisPick::All) << QList<int>{} << turn;
        QTest::newRow("selected") << int(AnalysisPick::Selected) << everyOther << turn;
    }

    void stop_endsAfterTheRowsInHand()
    {
        QFETCH(int, pick);
        QFETCH(QList<int>, selected);
        QFETCH(int, analysed);
        Fixture f(QStringList(3 * HarvestAnalysis::kRowsPerTurn, QString()));
        // "停止" is pressed while the first rows are handed over.
        QObject::connect(&f.downloads, &QAbstractItemModel::rowsInserted, &f.engine,
                         [&f] { f.analysis.stop(); });
        // The stop arrives in the middle of the first turn, from within the insertion. That turn
        // is still finished and its rows are marked; the rows after it keep their empty state.
        f.analysis.run(AnalysisPick(pick), selected);
        QCOMPARE(f.downloads.count(), analysed);
        QCOMPARE(f.states().count(A), analysed);
        QCOMPARE(f.states().count(QString()), f.harvest.count() - analysed);
        QCOMPARE(f.analysisStop, qint16(-1));
    }

    // Many rows reach the download list in a few additions, in harvest order; addresses the
    // list holds already add nothing, and their rows end analysed all the same.
    void manyRows_handedOverInTurnsInOrderWithoutDuplicates()
    {
        // Two full turns and a third of 7 rows, which is where the three insertions expected below
        // come from.
        const int rows = 2 * HarvestAnalysis::kRowsPerTurn + 7;
        Fixture f(QStringList(rows, QString()));
        // One row in each turn is in the download list beforehand: the first row of all, the first
        // of the second turn and the last of the third. The duplicates thus fall on the edges of
        // the turns.
        const QSet<int> listed{0, HarvestAnalysis::kRowsPerTurn, rows - 1};
        for (const int row : listed)
            f.downloads.add(f.harvest.entry(row).address, QStringLiteral("x"), {}, {}, {});
        QStringList expected;
        for (int row = 0; row < rows; ++row) {
            if (!listed.contains(row))
                expected << f.harvest.entry(row).address;
        }
        int insertions = 0;
        // Connected after the rows above were added, so that only the insertions of the run are
        // counted.
        QObject::connect(&f.downloads, &QAbstractItemModel::rowsInserted, &f.engine,
                         [&insertions] { ++insertions; });

        f.analysis.run(AnalysisPick::All);

        QCOMPARE(insertions, 3);
        QStringList handed;
        // Skips the three items added beforehand. The order in which the set gave them does not
        // matter, because they all stand at the front.
        for (const DownloadItem& item : f.downloads.items().mid(int(listed.size())))
            handed << item.addresses;
        QCOMPARE(handed, expected);
        QCOMPARE(f.states(), QStringList(rows, A));
        // Row 0 was listed before, so the first new address belongs to row 1, titled "t2". This
        // shows that titles stay with their addresses when duplicates are left out.
        QCOMPARE(f.downloads.name(f.downloads.idOf(expected.first())), QStringLiteral("t2"));
    }

    void commandDuringARun_isIgnored()
    {
        Fixture f({"", "", ""});
        int nested = 0;
        // The second command is given from within the first insertion. The counter keeps later
        // insertions from giving it again. Had it been carried out, the progress would show more
        // than one pair and the window would be asked for twice.
        QObject::connect(&f.downloads, &QAbstractItemModel::rowsInserted, &f.engine, [&] {
            if (nested++ == 0)
                f.analysis.run(AnalysisPick::All); // chosen again from the menu meanwhile
        });
        f.analysis.run(AnalysisPick::All);
        QCOMPARE(f.states(), (QStringList{A, A, A}));
        QCOMPARE(f.progress, (QStringList{"shown", "hidden"}));
        QCOMPARE(f.downloadWindowShown, 1);
    }

    // Cancelling leaves states and list as they were, yet the progress display is still closed
    // again. The window is requested here because downloadWindowLoaded is left at its default,
    // which acts like a loaded window.
    void chooser_shownWithoutPromptAndCancelTouchesNothing()
    {
        Fixture f({"", ""}, false);
        f.analysis.chooseSaveFolder = [&f] {
            ++f.chooserShown;
            return false;
        };
        f.analysis.run(AnalysisPick::All);
        QCOMPARE(f.chooserShown, 1);
        QCOMPARE(f.states(), (QStringList{"", ""}));
        QCOMPARE(f.downloads.count(), 0);
        QCOMPARE(f.progress, (QStringList{"shown", "hidden"}));
        QCOMPARE(f.downloadWindowShown, 1);
    }

    // Nothing handed over loads no download window: one that is not loaded stays away.
    void nothingHandedOver_showsOnlyALoadedDownloadWindow_data()
    {
        QTest::addColumn<QStringList>("states");
        QTest::addColumn<bool>("chooserConfirms");
        QTest::addColumn<bool>("windowLoaded");
        QTest::addColumn<int>("shown");
        QTest::newRow("cancelled, not loaded") << QStringList{"", ""} << false << false << 0;
        QTest::newRow("cancelled, loaded") << QStringList{"", ""} << false << true << 1;
        QTest::newRow("no failed rows, not loaded") << QStringList{A, A} << true << false << 0;
        QTest::newRow("rows handed over, not loaded")
            << QStringList{"下载失败", A} << true << false << 1;
    }

    void nothingHandedOver_showsOnlyALoadedDownloadWindow()
    {
        QFETCH(QStringList, states);
        QFETCH(bool, chooserConfirms);
        QFETCH(bool, windowLoaded);
        QFETCH(int, shown);
        Fixture f(states, false);
        f.analysis.chooseSaveFolder = [chooserConfirms] { return chooserConfirms; };
        // Replaces the default so that the row decides whether a window counts as loaded.
        f.analysis.downloadWindowLoaded = [windowLoaded] { return windowLoaded; };
        f.analysis.run(AnalysisPick::Failed);
        QCOMPARE(f.downloadWindowShown, shown);
    }

    // The chooser changes the engine's options while the command is running, so the options must
    // be read after it returns. A copy taken earlier would still hold "/shared/" and name the item
    // by its title.
    void chooser_confirmedFolderIsUsedForRowsWithoutOwnFolder()
    {
        Fixture f({"", ""}, false);
        // Row 1 is the second row and becomes download id 2 below.
        f.harvest.setFolder(1, QStringLiteral("/own/"));
        f.analysis.chooseSaveFolder = [&f] {
            ++f.chooserShown;
            DownloadOptions options = f.engine.options();
            options.saveFolder = QStringLiteral("/chosen/");
            options.useAddressFileName = true;
            f.engine.setOptions(options);
            return true;
        };
        f.analysis.run(AnalysisPick::All);
        QCOMPARE(f.chooserShown, 1);
        QCOMPARE(f.downloads.count(), 2);
        QCOMPARE(f.downloads.folder(1), QStringLiteral("/chosen/"));
        QCOMPARE(f.downloads.folder(2), QStringLiteral("/own/"));
        QCOMPARE(f.downloads.name(1), QStringLiteral("Download"));
    }

    // With no rows there is nothing to ask a folder for, so the chooser is skipped even though
    // prompting on harvest is off. The run still ends as usual, with the stop value back at -1 and
    // the window requested once.
    void emptyList_noChooserAndIdleAfterwards()
    {
        Fixture f({}, false);
        f.analysis.run(AnalysisPick::All);
        QCOMPARE(f.chooserShown, 0);
        QCOMPARE(f.analysisStop, qint16(-1));
        QCOMPARE(f.downloadWindowShown, 1);
    }
};

ZIYUAN_CORE_TEST_MAIN(TestHarvestAnalysis)
#include "test_harvestanalysis.moc"
