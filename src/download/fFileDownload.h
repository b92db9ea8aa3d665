#pragma once

#include "download/downloadlist.h"
#include "download/downloadsession.h"

#include <QMainWindow>
#include <array>

class DownloadControls;
class ParallelDownload;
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

    explicit fFileDownload(QWidget* parent = nullptr);

    // The loaded window, loaded hidden when it is not (the list lives in the window).
    static fFileDownload* instance();

    DownloadList* list() const { return m_list; }
    DownloadSession& session() { return m_session; }
    QVBoxLayout* controlsLayout() const { return m_controlsLayout; }
    // Scheduler, transfer control and single-transfer road with their controls.
    DownloadControls* transfer() const { return m_transfer; }

    QTreeView* ListView3 = nullptr;
    QLabel* Label1 = nullptr;
    QStatusBar* StatusBar1 = nullptr;
    // The Downloader control array of the parallel road (element 0 always loaded).
    ParallelDownload* Downloader1 = nullptr;

    // Status panels 1 to 4.
    QString panelText(int panel) const;
    void setPanelText(int panel, const QString& text);
    // What a click on a panel does (1: vendor site, 2: open the shown path in the browser).
    void clickPanel(int panel);

    int CountDownloaderControls() const;
    void RefreshStatusSummary();
    // Label1: the number of rows followed by "条".
    void RefreshRowCount();

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showClickedRowPath(const QModelIndex& index);

    DownloadList* m_list = nullptr;
    DownloadSession m_session;
    QVBoxLayout* m_controlsLayout = nullptr;
    DownloadControls* m_transfer = nullptr;
    std::array<QLabel*, kPanelCount> m_panels{};
};
