#pragma once

#include "core/base/systemfacts.h"

#include <QMainWindow>
#include <functional>
#include <memory>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QMenu;
class QPushButton;
class QSplitter;
class QStatusBar;
class QTimer;
class QTreeView;
class DownloadEngine;
class HarvestAnalysis;
class HarvestList;
class HarvestListCommands;
class HarvestSession;
class PageSource;
struct ParseResult;
class SearchPageSource;
class WebBrowser;

// The search window: the site in a browser on top, the harvest list below, commands to
// harvest the shown page or page after page, and the menus of the search road. Harvested
// rows go to the download engine; its options hold the save folder and the naming rule.
class SearchWindow final : public QMainWindow
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SearchWindow)

public:
    explicit SearchWindow(DownloadEngine& engine, const SystemFacts& facts,
                          QWidget* parent = nullptr);
    ~SearchWindow() override;

    // The window's load: settings, browsers, home page.
    void load();

    // Takes the site user id from a cookie text (status panel 6 shows it); a text without
    // one keeps the id known so far.
    void readSiteUserId(const QString& cookieText);
    QString siteUserId() const { return m_siteUserId; }
    // The last cookie text read from the browser's document.
    QString cookieText() const { return m_cookieText; }

    // Page completions of the browser (status panel 3) and of the second, hidden browser
    // (panel 4); a top-level completion counts twice.
    int browserDoneCount() const { return m_browserDoneCount; }
    int counterBrowserDoneCount() const { return m_counterBrowserDoneCount; }

    // Status bar panel 1..6.
    QString statusPanelText(int panel) const;

    HarvestList& harvestList() const { return *m_list; }
    // Parsing options, the add-all run's flags (addAllStop, pageBlocked) and paging guard.
    HarvestSession& session() const { return *m_session; }
    // The analysis commands (menu "加入") and the list commands (menu "清除(&C)", export).
    HarvestAnalysis& analysis() const { return *m_analysis; }
    HarvestListCommands& listCommands() const { return *m_commands; }
    // True from the start of an analysis command until it ends.
    bool isAnalysing() const { return m_analysisStop == 0; }
    // Rows selected in the result list (0-based, in list order) and the current row (-1: none).
    QList<int> selectedRows() const;
    int selectedRow() const;

    // Top of the divider between the browser pane and the list pane, in the client area.
    // A place below the lowest allowed one or above the browser pane moves it to 4/5 of
    // the window height.
    int splitterTop() const;
    void setSplitterTop(int top);

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class SearchPageSource;

    void buildControls();
    void buildMenus();
    QAction* addMenuItem(QMenu* menu, const char* name, const QString& text,
                         const std::function<void()>& handler);
    void buildListCommands();
    void connectBrowsers();
    void countCompletion(int& counter, int panel, bool topLevelFrame);
    void readCookieAndTakeUserId();
    // Before harvesting: the user id from the cookie when it is not known yet.
    void takeUserIdNow();
    // The save-folder chooser starting from the engine's options; a confirmed choice
    // becomes the engine's. False when it was cancelled.
    bool chooseSaveFolder();
    // The save-folder chooser when the option asks for it; the folder for the new rows.
    QString harvestFolder();
    // Harvests the shown page into the list with the folder and refreshes the count label.
    ParseResult addPageEntries(const QString& folder);
    void fitListColumns();
    bool isRunning() const;
    void setStatusPanelText(int panel, const QString& text);
    void showIdentityPanels();
    void centreProgressPanel();

    // Buttons and check boxes.
    void addShownPage();
    void toggleAddAll();
    void showAnalysisMenu();
    void applyScriptDialogSilence();

    // Menu actions.
    void openSiteHome();
    void openAddress();
    void openPageFile();

    DownloadEngine& m_engine;
    // The cover's facts; the options dialog changes the emulation name in them.
    const SystemFacts& m_facts;

    // Window-level state.
    QString m_siteUserId;
    QString m_cookieText;
    int m_browserDoneCount = 0;
    int m_counterBrowserDoneCount = 0;
    qint16 m_analysisStop = 0; // -1: idle or asked to stop, 0: an analysis runs

    // Controls.
    QSplitter* m_splitter = nullptr;
    QWidget* m_browserPane = nullptr;
    WebBrowser* m_browser = nullptr;
    QWidget* m_counterBox = nullptr;
    WebBrowser* m_counterBrowser = nullptr;
    QWidget* m_listPane = nullptr;
    QTreeView* m_resultList = nullptr;
    QLabel* m_countCaption = nullptr;
    QLabel* m_countLabel = nullptr;
    QPushButton* m_addPageButton = nullptr;
    QPushButton* m_addAllButton = nullptr;
    QPushButton* m_analyseButton = nullptr;
    QPushButton* m_exportButton = nullptr;
    QCheckBox* m_removeSpacesCheck = nullptr;
    QCheckBox* m_onlyFreeCheck = nullptr;
    QCheckBox* m_silentCheck = nullptr;
    QLabel* m_delayLabel = nullptr;
    QComboBox* m_delayCombo = nullptr;
    QLabel* m_delayUnitLabel = nullptr;
    QLabel* m_freeHintLabel = nullptr;
    QWidget* m_progressPanel = nullptr;
    QLabel* m_progressLabel = nullptr;
    QPushButton* m_stopButton = nullptr;
    QStatusBar* m_statusBar = nullptr;
    QList<QLabel*> m_panels;
    QTimer* m_counterTimer = nullptr;

    QMenu* m_analysisMenu = nullptr;
    QMenu* m_browseMenu = nullptr;
    QMenu* m_clearMenu = nullptr;
    QMenu* m_toolsMenu = nullptr;
    QMenu* m_helpMenu = nullptr;

    HarvestList* m_list = nullptr;
    std::unique_ptr<HarvestSession> m_session;
    std::unique_ptr<HarvestAnalysis> m_analysis;
    std::unique_ptr<HarvestListCommands> m_commands;
    std::unique_ptr<PageSource> m_source;

    bool m_splitterPlaced = false;
    QPoint m_dragOffset;
    bool m_draggingProgress = false;
    bool m_progressMoved = false;
};
