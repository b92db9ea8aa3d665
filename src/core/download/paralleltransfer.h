#pragma once

#include "core/download/transferroad.h"

#include <QPointer>
#include <array>

class Downloader;
struct DownloadSession;

// Up to six files at once, one per Downloader element. Element 0 exists from the start and
// never transfers; elements 1 to 6 are loaded when a transfer starts in their slot and
// unloaded when it ends, so a loaded element is what marks its slot busy. A whole body is
// handed over by its element and given its name here; anything else leaves no file.
class ParallelTransfer final : public TransferRoad
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ParallelTransfer)

public:
    static constexpr int kSlotCount = 6;

    explicit ParallelTransfer(DownloadSession& session, QObject* parent = nullptr);
    ~ParallelTransfer() override;

    int slotCount() const override { return kSlotCount; }
    bool isBusy(int slot) const override { return isLoaded(slot); }
    // Loads element k and starts fetching the job's first address into its target path.
    void start(int k, const TransferJob& job) override;
    // Unloads element k; what its transfer had written at the target path goes too.
    void stop(int k) override;

    bool isLoaded(int k) const;
    // Stops and releases element k (1 to 6); an element that is not loaded is passed over.
    void unload(int k);
    void unloadAll();
    // Loaded elements including element 0, so 1 means none is working.
    int loadedElementCount() const;
    Downloader* element(int k) const;

    // The three events of element k.
    void onDownloadProgress(int k, qint64 bytesRead, qint64 bytesTotal);
    void onDownloadComplete(int k, qint64 bytesRead, qint64 bytesTotal);
    void onDownloadError(int k, const QString& description = {});
    // The body of element k grew (also without a length): the size limit is watched here.
    void onBodyGrew(int k, qint64 bytesArrived);

private:
    // What slot k works on: the job and the last counts shown for it.
    struct Slot
    {
        TransferJob job;
        qint64 shownRead = -1;
        qint64 shownTotal = -1;
    };
    // The row id slot k works on, or 0 for element 0 and for slots without a row.
    int rowOf(int k) const;

    DownloadSession& m_session;
    std::array<QPointer<Downloader>, kSlotCount + 1> m_elements;
    std::array<Slot, kSlotCount + 1> m_slots;
};
