#pragma once

#include "core/download/downloadlist.h"

#include <QList>
#include <QString>
#include <functional>

class DownloadEngine;
class HarvestList;
struct DownloadOptions;

// Which rows of the harvest list an analysis command hands to the download list.
enum class AnalysisPick {
    Unanalysed, // "分析未分析项": state empty
    Failed,     // "分析失败项": state contains "失败"
    Selected,   // "分析选中项"
    All,        // "分析全部"
};

// The analysis commands of the search window: each picked row is marked and handed to the
// engine's download list. The window supplies its stop flag, shows the progress panel and
// the save-folder chooser; the engine's options give the folder and the naming rule.
class HarvestAnalysis final
{
public:
    static inline const QString ProgressText = QStringLiteral("正在分析下载,请稍候...");
    static inline const QString AnalysingText = QStringLiteral("正在分析");
    static inline const QString AnalysedText = QStringLiteral("分析完成");
    // Picked rows handed over per turn of the event loop, in one addition to the download
    // list: 100,000 rows take a few hundred turns, not 100,000.
    static constexpr int kRowsPerTurn = 500;

    // analysisStop: the window's flag, -1 when idle or asked to stop, 0 while running.
    HarvestAnalysis(HarvestList& list, DownloadEngine& engine, qint16& analysisStop);

    // Shows (true) or hides the progress panel with ProgressText.
    std::function<void(bool)> showProgress = [](bool) {};
    // Shows the save-folder chooser modally: true when a folder was chosen (the engine's
    // options hold it then), false when the chooser was cancelled.
    std::function<bool()> chooseSaveFolder = [] { return true; };
    // Whether the download window is loaded: a command that handed nothing over shows
    // that window only when it is.
    std::function<bool()> downloadWindowLoaded = [] { return true; };

    // The option "提取网页信息时，提示下载保存路径": rows then carry the folder chosen when
    // they were harvested, and the commands do not ask again.
    void setPromptSaveFolderOnHarvest(bool prompt) { m_promptSaveFolderOnHarvest = prompt; }
    bool promptSaveFolderOnHarvest() const { return m_promptSaveFolderOnHarvest; }

    // One of the four commands; selectedRows (0-based) only matter for Selected.
    void run(AnalysisPick pick, const QList<int>& selectedRows = {});
    // "停止": the running command ends after the rows it is handing over.
    void stop() { m_analysisStop = -1; }
    // Marks rows (0-based, in list order) as being analysed, lets events through once, hands
    // them over in one addition and marks them analysed.
    void analyseRows(const QList<int>& rows);

    static bool picks(AnalysisPick pick, const QString& state);

    // The hand-off: one download row from a harvested entry. The name is the address's file
    // name (when the options say useAddressFileName) or the title, made a legal file name;
    // an empty folder takes the options' save folder. An address already listed adds nothing.
    static void handOver(DownloadList& list, const DownloadOptions& options, const QString& address,
                         const QString& title, const QString& type, const QString& folder,
                         const QString& pageAddress);
    // The download row that hand-off adds.
    static DownloadList::NewRow rowFor(const DownloadOptions& options, const QString& address,
                                       const QString& title, const QString& type,
                                       const QString& folder, const QString& pageAddress);

private:
    HarvestList& m_list;
    DownloadEngine& m_engine;
    qint16& m_analysisStop;
    bool m_running = false;
    bool m_promptSaveFolderOnHarvest = false;
};
