#pragma once

#include "core/files/savednaming.h"

#include <QObject>
#include <QTimer>

class DownloadList;
class InetControl;
class RetryPolicy;
class TransferRoad;
struct DownloadOptions;
struct DownloadSession;
struct TransferJob;

// When each row of the download list is fetched: the scheduler tick starts waiting rows
// (one at a time on the single road, or one per free slot of the parallel road), the
// supervisor tick notices the end of the list and carries out the automatic options. It
// reads the engine's options and sees the roads only through their interface.
class DownloadScheduler final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DownloadScheduler)

public:
    static constexpr int kMaxSlots = 6;
    static constexpr int kMaxPauseSeconds = 600;

    DownloadScheduler(DownloadList& list, DownloadSession& session, const DownloadOptions& options,
                      InetControl& inet, TransferRoad& single, TransferRoad& parallel,
                      const RetryPolicy& retries, QObject* parent = nullptr);

    bool isRunning() const { return m_tick.isActive(); }
    bool supervising() const { return m_supervisor.isActive(); }
    void startSupervising() { m_supervisor.start(); }
    void stopSupervising() { m_supervisor.stop(); }

    void startDownloads();
    void stopAllDownloads();
    void schedulerTick();
    void supervisorTick();

    // A transfer ended and its result is on the row: the failure rule is checked at once
    // and a free slot is filled at the next turn of the event loop.
    void transferEnded();
    // While held (a login runs) no row starts; the release starts rows at once.
    void setHeld(bool held);
    bool held() const { return m_held; }

    // The job for a row under the current options.
    TransferJob jobFor(int rowId) const;
    // Starts a row in parallel slot k, saving to path.
    void startInSlot(int k, int rowId, const QString& path);

    // Rows that are web pages (any state) plus failed rows of other types.
    int errorAndPageCount() const;
    // Rows may not be removed or reordered: a slot is loaded, the control executes or the
    // scheduler runs.
    bool transferMayBeActive() const;
    // The unload asks before closing when this is true.
    bool workPending() const;

    static QString methodLabel(int method); // "下载方式：" + method
    static QString unloadQuestion();

signals:
    void runningChanged(bool running);
    void downloadAllEnabledChanged(bool enabled);
    // The stop command turns off automatic start and re-download.
    void automaticOptionsCleared();
    void scrollToRow(int rowId);
    // A row was handed to a road.
    void rowStarted(int rowId);
    void summaryChanged();
    // An end-of-list sound (the engine plays it when sounds are on).
    void soundWanted(int number);
    // A re-queue walk over the list starts / ends (views hide the list meanwhile).
    void requeueWalk(bool running);

private:
    void setRunning(bool running);
    bool anySlotLoaded(int upTo) const;
    int slotCount() const;
    int takeNextRow(bool createFolders);
    // Settles a waiting row's name, type and folder; false when the skip rule finds its
    // file already there (the row is then Completed).
    bool prepareRow(int rowId, bool createFolders);
    void markStarted(int rowId);
    void startSingle();
    void startParallel();
    // "有5个以上下载出错…就停止下载": true (and the scheduler off) once the rule applies.
    bool stoppedForFailures();
    void requeueAutomatically();

    DownloadList& m_list;
    DownloadSession& m_session;
    const DownloadOptions& m_options;
    InetControl& m_inet;
    TransferRoad& m_single;
    TransferRoad& m_parallel;
    const RetryPolicy& m_retries;
    // The single road's job runs until its finished() (the road may return sooner).
    bool m_singleInFlight = false;
    // The parallel road set the busy flag (it does so for every start).
    bool m_parallelSetBusy = false;
    bool m_held = false;
    QTimer m_tick;       // starts rows
    QTimer m_supervisor; // end of list and automatic options
    QTimer m_soon;       // a tick at the next turn of the event loop
};
