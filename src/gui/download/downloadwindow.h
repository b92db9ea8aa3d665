#pragma once

#include "core/download/downloadlist.h"

#include <QMainWindow>
#include <array>

class DownloadControls;
class DownloadEngine;
class ParallelTransfer;
class QLabel;
class QStatusBar;
class QTreeView;
class QVBoxLayout;

// The download window: the download list with its status bar. The scheduler, the
// transfer roads and the menus attach to the public parts below; menus go into
// menuBar(), further controls into controlsLayout() above the list.
class fFileDownload final : public QMainWindow
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(fFileDownload)

public:
    static constexpr const char* kWindowName = "fFileDownload";
    static constexpr int kPanelCount = 4;

    explicit fFileDownload(DownloadEngine& engine, QWidget* parent = nullptr);

    DownloadEngine& engine() const { return m_engine; }
    DownloadList* list() const { return m_list; }
    QVBoxLayout* controlsLayout() const { return m_controlsLayout; }
    // Scheduler, transfer control and single-transfer road with their controls.
    DownloadControls* transfer() const { return m_transfer; }

    QTreeView* ListView3 = nullptr;
    QLabel* Label1 = nullptr;
    QStatusBar* StatusBar1 = nullptr;
    // The Downloader control array of the parallel road (element 0 always loaded).
    ParallelTransfer* Downloader1 = nullptr;

    // Status panels 1 to 4.
    QString panelText(int panel) const;
    void setPanelText(int panel, const QString& text);
    // What a click on a panel does (1: vendor site, 2: open the shown path in the browser).
    void clickPanel(int panel);

    int CountDownloaderControls() const;
    // Harvesting handed rows over: refresh the list and show the window (un-minimized when
    // restore is set).
    void showFromHandOff(bool restore);
    void RefreshStatusSummary();
    // Label1: the number of rows followed by "条".
    void RefreshRowCount();

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showClickedRowPath(const QModelIndex& index);

    DownloadEngine& m_engine;
    DownloadList* m_list = nullptr;
    QVBoxLayout* m_controlsLayout = nullptr;
    DownloadControls* m_transfer = nullptr;
    std::array<QLabel*, kPanelCount> m_panels{};
};
