#pragma once

#include <QMainWindow>
#include <array>

class DownloadControlsPanel;
class DownloadEngine;
class QLabel;
class QModelIndex;
class QStatusBar;
class QTreeView;

// The download window: the engine's list with the scheduler controls above it and the
// status bar below. It binds widgets to the engine and writes no row itself.
class DownloadWindow final : public QMainWindow
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DownloadWindow)

public:
    // Also the settings section of its placement.
    static constexpr const char* kWindowName = "fFileDownload";
    static constexpr int kPanelCount = 4;

    explicit DownloadWindow(DownloadEngine& engine, QWidget* parent = nullptr);

    DownloadEngine& engine() const { return m_engine; }

    // Status panels 1 to 4.
    QString panelText(int panel) const;
    void setPanelText(int panel, const QString& text);
    // What a click on a panel does (1: vendor site, 2: open the shown path in the browser).
    void clickPanel(int panel);

    // Loaded Downloader elements including element 0.
    int loadedDownloaderCount() const;
    // Harvesting handed rows over: refresh the list and show the window (un-minimized when
    // restore is set).
    void showFromHandOff(bool restore);
    void refreshStatusSummary();
    // The number of rows followed by "条".
    void refreshRowCount();

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showClickedRowPath(const QModelIndex& index);
    void scrollToRow(int position);

    DownloadEngine& m_engine;
    QTreeView* m_list = nullptr;
    QLabel* m_rowCountLabel = nullptr;
    QStatusBar* m_statusBar = nullptr;
    DownloadControlsPanel* m_controls = nullptr;
    std::array<QLabel*, kPanelCount> m_panels{};
};
