#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <array>
#include <functional>

class DownloadList;
class DownloadScheduler;
class Downloader;
struct DownloadSession;

// Download method 2: up to six files at once, one per element of the control array
// Downloader1. Element 0 exists from the start and never transfers; elements 1 to 6 are
// loaded when a transfer starts in their slot and unloaded when it ends, so a loaded
// element is what marks its slot busy. Needs no window: the download window and the
// command line bind the scheduler's slot hooks and the options below to it.
class ParallelTransfer final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ParallelTransfer)

public:
    static constexpr int kSlotCount = 6;

    ParallelTransfer(DownloadList& list, DownloadSession& session, QObject* parent = nullptr);
    ~ParallelTransfer() override;

    // The first of the candidate addresses joined by "|".
    static QString 选择url(const QString& addresses);
    // Rotates the candidates: A|B → B|A, A|B|C → C|A|B; other counts stay as they are.
    static QString 对调url(const QString& addresses);

    // Loads element k and starts fetching address into path for the row at position.
    void 多线程下载(int k, int position, const QString& address, const QString& path);

    // Gives the scheduler its slot hooks: loaded state, start and unload of element k.
    void attachTo(DownloadScheduler& scheduler);

    bool isLoaded(int k) const;
    // Stops and releases element k (1 to 6); an element that is not loaded is passed over.
    void unload(int k);
    void unloadAll();
    // Loaded elements including element 0, so 1 means none is working.
    int CountDownloaderControls() const;
    Downloader* element(int k) const;

    // The three events of element k.
    void onDownloadProgress(int k, qint64 bytesRead, qint64 bytesTotal);
    void onDownloadComplete(int k, qint64 bytesRead, qint64 bytesTotal);
    void onDownloadError(int k);

    // Window options read when they apply.
    bool autoLocate = false; // menu自动定位到下载项
    bool sounds = false;     // Check6
    bool autoLogin = false;  // Check2
    // SiteLogin of the window, run when a transfer brought a web page and autoLogin is on.
    std::function<void()> siteLogin;

signals:
    void scrollToRow(int position);
    // Status bar panel 2 ("完成下载:" + name).
    void panelText(int panel, const QString& text);

private:
    // The row element k works on, or 0 for element 0 and for slots without a valid row.
    int rowOf(int k) const;
    void showProgress(int position, qint64 bytesRead, qint64 bytesTotal);
    void stampTransferEnd();

    DownloadList& m_list;
    DownloadSession& m_session;
    std::array<QPointer<Downloader>, kSlotCount + 1> m_elements;
};
