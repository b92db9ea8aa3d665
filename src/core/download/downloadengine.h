#pragma once

#include "core/download/downloadlist.h"
#include "core/download/downloadoptions.h"
#include "core/download/downloadscheduler.h"
#include "core/download/downloadsession.h"
#include "core/download/paralleltransfer.h"
#include "core/download/retrypolicy.h"
#include "core/download/rowpartfiles.h"
#include "core/download/singletransfer.h"
#include "core/download/transferrate.h"
#include "core/net/inetcontrol.h"

#include <QHash>
#include <QObject>
#include <memory>

// The download manager without a window: the list, the options, both transfer roads and
// the scheduler that drives them. The roads answer with progress and results; only the
// engine writes them to rows, which it finds by id. The download window, harvesting, the
// command line, the benchmarks and the tests all work through one engine.
class DownloadEngine final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DownloadEngine)

public:
    // Starts from the stored options.
    explicit DownloadEngine(QObject* parent = nullptr);
    // With another parallel road in place of the Downloader slots (tests, tools).
    explicit DownloadEngine(std::unique_ptr<TransferRoad> parallelRoad, QObject* parent = nullptr);
    ~DownloadEngine() override;

    DownloadList& list() { return m_list; }
    const DownloadList& list() const { return m_list; }
    DownloadScheduler& scheduler() { return m_scheduler; }
    const DownloadScheduler& scheduler() const { return m_scheduler; }
    InetControl& inet() { return m_inet; }
    SingleTransfer& single() { return m_single; }
    // The Downloader slots; null when another parallel road was given.
    ParallelTransfer* parallel() const { return m_parallel; }
    DownloadSession& session() { return m_session; }
    const RetryPolicy& retries() const { return m_retries; }
    const RowPartFiles& partFiles() const { return m_partFiles; }

    // Hands rows to the list (the harvest's hand-over, the command line); the ids of the
    // rows added (keys already present add nothing).
    int addRow(const DownloadList::NewRow& row);
    QList<int> addRows(const QVector<DownloadList::NewRow>& rows);

    const DownloadOptions& options() const;
    void setOptions(const DownloadOptions& options);

    // The download window's load: method, proxy and size limit from the settings, the
    // thread count from the settings under method 2 (returned as the index to show), the
    // pause back to none, the clock of the last transfer reset and the supervisor started.
    int loadWindowSettings();
    // The window's unload. False when the user keeps the window; otherwise everything is
    // stopped, the rule, method and thread index are stored and the list is emptied (it
    // lives with the window).
    bool unloadWindow(int threadIndex);
    // Method 2 → 1 or 1 → 2; returns the new method.
    int switchDownloadMethod();

    // True while a transfer of either road is under way.
    bool transferring() const;

    // The status summary: the list's counts, and while rows download the overall speed
    // and the time left.
    QString statusSummary() const;
    // " 速度:12.3KB/s 剩余时间:00:01:05", or empty when nothing is known yet.
    QString rateText() const;
    // True while a login started by a transfer's web page runs (no row starts meanwhile).
    bool loginRunning() const { return m_loginRunning; }

    // Asks whoever shows the list (the download window) to show it; restore un-minimizes.
    void requestShow(bool restore) { emit showRequested(restore); }

signals:
    void showRequested(bool restore);
    void optionsChanged();
    // A transfer ended and its result is on the row (a busy road's hand-back is no end).
    void transferEnded(const TransferResult& result);
    // A transfer brought a web page instead of the file (or was refused) and automatic
    // login is on: whoever handles it logs in before returning; the queue waits meanwhile.
    void webPageArrived(int rowId);
    // An end-of-transfer or end-of-list sound was played.
    void soundPlayed(int number);
    // Status bar panel texts of the roads.
    void panelText(int panel, const QString& text);
    void scrollToRow(int rowId);

private:
    enum class Road { Single, Parallel };
    void connectRoad(TransferRoad& road, Road which);
    void applyTarget(int rowId, const QString& folder, const QString& name, const QString& type);
    void applyProgress(const TransferProgress& progress);
    void applyResult(const TransferResult& result, Road road);
    void writeOutcome(const TransferResult& result);
    void showCounts(int rowId, qint64 received, qint64 expected, bool percentAtZero);
    void countBytes(int rowId, qint64 received);
    void playSound(int number);
    // A web page or a refusal came while automatic login is on and someone logs in: true
    // when the row was put back in the queue (and a login run if none ran since it started).
    bool requeuedForLogin(const TransferResult& result);
    void runLogin(int rowId);

    DownloadOptions m_options;
    DownloadList m_list;
    RowPartFiles m_partFiles{m_list};
    DownloadSession m_session;
    InetControl m_inet;
    SingleTransfer m_single{m_session, m_inet};
    std::unique_ptr<TransferRoad> m_parallelRoad;
    ParallelTransfer* m_parallel = nullptr;
    RetryPolicy m_retries;
    DownloadScheduler m_scheduler;
    TransferRate m_rate;
    // Bytes of each running row already counted into the rate.
    QHash<int, qint64> m_countedBytes;
    // Logins ended so far, and how many had ended when each running row started.
    int m_loginsEnded = 0;
    QHash<int, int> m_loginsAtStart;
    // Rows put back for a login: a row that keeps bringing a page is a page after all.
    QHash<int, int> m_loginRequeues;
    bool m_loginRunning = false;
};
