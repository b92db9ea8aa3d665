#pragma once

#include "core/files/savednaming.h"

#include <QObject>
#include <QTimer>

class DownloadList;
class InetControl;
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
                      QObject* parent = nullptr);

    bool isRunning() const { return m_tick.isActive(); }
    bool supervising() const { return m_supervisor.isActive(); }
    void startSupervising() { m_supervisor.start(); }
    void stopSupervising() { m_supervisor.stop(); }

    void startDownloads();
    void stopAllDownloads();
    void schedulerTick();
    void supervisorTick();

    // The job for the row at a position under the current options.
    TransferJob jobFor(int position) const;
    // Starts the row at a position in parallel slot k, saving to path.
    void startInSlot(int k, int position, const QString& path);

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
    void scrollToRow(int position);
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
    void startSingle();
    void startParallel();

    DownloadList& m_list;
    DownloadSession& m_session;
    const DownloadOptions& m_options;
    InetControl& m_inet;
    TransferRoad& m_single;
    TransferRoad& m_parallel;
    QTimer m_tick;       // starts rows
    QTimer m_supervisor; // end of list and automatic options
    QTimer m_soon;       // a tick at the next turn of the event loop
};
