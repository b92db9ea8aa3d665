#pragma once

#include "core/files/savednaming.h"

#include <QObject>
#include <QTimer>
#include <functional>

class DownloadList;
class InetControl;
class SingleTransfer;
struct DownloadSession;

// When each row of the download list is fetched: the scheduler tick starts waiting rows
// (one at a time over the transfer control, or one per free slot of the parallel road),
// the supervisor tick notices the end of the list and carries out the automatic options.
// Needs no window: the download window binds its controls to the options and signals, and
// the command line drives it the same way.
class DownloadScheduler final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DownloadScheduler)

public:
    static constexpr int kMaxSlots = 6;
    static constexpr int kMaxPauseSeconds = 600;

    DownloadScheduler(DownloadList& list, DownloadSession& session, InetControl& inet,
                      SingleTransfer& single, QObject* parent = nullptr);

    // Options of the window (none of them is kept in the settings but the thread count).
    int pauseSeconds = 0;        // Combo2
    int threadCount = 3;         // the number shown in Combo1
    bool autoStart = false;      // Check4
    bool autoRedownload = false; // Check3
    int redownloadWhat = 0;      // Combo4: 0 failed, 1 web pages, 2 both
    bool stopOnFailures = false; // Check5
    bool sounds = false;         // Check6
    bool autoLocate = false;     // menu自动定位到下载项

    // The duplicate rule at the moment of use (the window's option buttons).
    std::function<DuplicateRule()> duplicateRule;
    // The parallel road's slots k = 1..6: loaded state, start (多线程下载) and unload.
    std::function<bool(int k)> slotLoaded;
    std::function<void(int k, int position, const QString& address, const QString& path)> startSlot;
    std::function<void(int k)> unloadSlot;
    // The list commands that re-queue failed rows and web-page rows, and the sounds.
    std::function<void()> redownloadFailed;
    std::function<void()> redownloadWebPages;
    std::function<void(int sound)> playSound;

    QTimer Timer_Down; // scheduler tick
    QTimer Timer1;     // supervisor tick
    bool isRunning() const { return Timer_Down.isActive(); }

    void StartDownloads();
    void StopAllDownloads();
    void schedulerTick();
    void supervisorTick();

    // Rows that are web pages (any state) plus failed rows of other types.
    int CountErrorAndPageItems() const;
    // Rows may not be removed or reordered: a slot is loaded, the control executes or the
    // scheduler runs.
    bool transferMayBeActive() const;
    // The unload asks before closing when this is true.
    bool workPending() const;

    // Command26: method 2 → 1 or 1 → 2; returns the new method.
    static qint16 switchDownloadMethod();
    static QString methodLabel(qint16 method); // "下载方式：" + method

    // The window's load: shared options from the settings; the Combo1 index to restore
    // (only under method 2, else 0); the pause back to none.
    int load();
    // The window's unload. False when the user keeps the window; otherwise everything is
    // stopped and the thread index stored.
    bool unload(DuplicateRule rule, int threadIndex);

    static QString unloadQuestion();

signals:
    void runningChanged(bool running);            // Shape1
    void downloadAllEnabledChanged(bool enabled); // menu下载全部
    void automaticOptionsCleared();               // Check4 and Check3 unticked
    void scrollToRow(int position);
    void summaryChanged(); // RefreshStatusSummary

private:
    void setRunning(bool running);
    bool anySlotLoaded(int upTo) const;
    bool slotIsLoaded(int k) const;
    int takeNextRow(bool createFolders);
    DuplicateRule currentRule() const;
    void startSingle();
    void startParallel();
    void sound(int number);

    DownloadList& m_list;
    DownloadSession& m_session;
    InetControl& m_inet;
    SingleTransfer& m_single;
};
