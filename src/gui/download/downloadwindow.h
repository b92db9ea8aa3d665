#pragma once

#include "core/download/downloadlistcommands.h"

#include <QList>
#include <QMainWindow>
#include <array>

class DownloadControlsPanel;
class DownloadEngine;
class DownloadListView;
class DownloadMenus;
class LoginPanel;
class QLabel;
class QModelIndex;
class QPushButton;
class QStackedWidget;
class QStatusBar;

// The download window: the engine's list with the scheduler controls above it, the login
// panel that can take the list's place, the menus and the status bar. It binds widgets to
// the engine and its list commands and writes no row itself.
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

    // Selected rows as 1-based positions, in list order; the row single-row commands act
    // on (the current row when it is selected, else the first selected; 0 for none).
    QList<int> selectedPositions() const;
    int selectedPosition() const;
    // "网页登录": the login panel in front of the list.
    void showLoginPanel();
    void showList();
    LoginPanel* loginPanel() const { return m_loginPanel; }
    DownloadListCommands& commands() { return m_commands; }

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showClickedRowPath(const QModelIndex& index);
    void scrollToRow(int rowId);
    void bindList();
    void autoSizeColumns();

    DownloadEngine& m_engine;
    DownloadListCommands m_commands;
    DownloadMenus* m_menus = nullptr;
    QStackedWidget* m_stack = nullptr;
    DownloadListView* m_list = nullptr;
    LoginPanel* m_loginPanel = nullptr;
    QPushButton* m_webLoginButton = nullptr;
    QLabel* m_rowCountLabel = nullptr;
    QStatusBar* m_statusBar = nullptr;
    DownloadControlsPanel* m_controls = nullptr;
    std::array<QLabel*, kPanelCount> m_panels{};
};
