#pragma once

#include <QMainWindow>
#include <functional>
#include <memory>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QMenu;
class QPushButton;
class QStatusBar;
class QTimer;
class QTreeView;
class DownloadEngine;
class HarvestAnalysis;
class HarvestList;
class HarvestListCommands;
class HarvestSession;
class PageSource;
class WebBrowser;

// The search window: the site in a browser on top, the harvest list below, commands to
// harvest the shown page or page after page, and the menus of the search road.
class fWebSearch final : public QMainWindow
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(fWebSearch)

public:
    explicit fWebSearch(DownloadEngine& engine, QWidget* parent = nullptr);
    ~fWebSearch() override;

    // The window's load: settings, browsers, home page.
    void load();

    // Takes the site user id from a cookie text (status panel 6 shows it).
    void 提取UID(const QString& cookieText);

    // Status bar panel 1..6.
    QString statusPanelText(int panel) const;
    void setStatusPanelText(int panel, const QString& text);

    // "加入本页到列表": harvests the page shown in WebBrowser1.
    void Command9Click();
    // "加入全部到列表" / "停止加入全部": starts a page-after-page run or asks it to stop.
    void Command4Click();
    // Harvests the shown page into the list with the folder and refreshes the count label.
    void AddPageEntries(const QString& folder);

    HarvestList& harvestList() const { return *m_list; }
    // Parsing options, the add-all run's flags (addAllStop, pageBlocked) and paging guard.
    HarvestSession& session() const { return *m_session; }
    // The analysis commands (menu "加入") and the list commands (menu "清除(&C)", export).
    HarvestAnalysis& analysis() const { return *m_analysis; }
    HarvestListCommands& listCommands() const { return *m_commands; }
    // Rows selected in ListView1 (0-based, in list order) and the current row (-1: none).
    QList<int> selectedRows() const;
    int selectedRow() const;

    // Window-level state (flags hold 0 / -1).
    QString siteUserId;
    QString cookieText;
    qint32 browserDoneCount = 0;
    qint32 browser2DoneCount = 0;
    qint16 analysisStop = 0;

    // Controls.
    QWidget* PicPanWeb = nullptr;
    WebBrowser* WebBrowser1 = nullptr;
    QWidget* PicHidden = nullptr;
    WebBrowser* WebBrowser2 = nullptr;
    QWidget* PicBar = nullptr;
    QWidget* PicPanList = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QTreeView* ListView1 = nullptr;
    QPushButton* Command9 = nullptr;
    QPushButton* Command4 = nullptr;
    QPushButton* Command2 = nullptr;
    QPushButton* Command7 = nullptr;
    QCheckBox* Check1 = nullptr;
    QCheckBox* Check2 = nullptr;
    QCheckBox* Check5 = nullptr;
    QLabel* Label7 = nullptr;
    QComboBox* Combo1 = nullptr;
    QLabel* Label4 = nullptr;
    QWidget* PicPanPrograss = nullptr;
    QLabel* Label11 = nullptr;
    QPushButton* Command5 = nullptr;
    QStatusBar* StatusBar1 = nullptr;
    QTimer* Timer2 = nullptr;

    QMenu* menu加入 = nullptr;
    QMenu* menu浏览 = nullptr;
    QMenu* menu清除 = nullptr;
    QMenu* menu工具 = nullptr;
    QMenu* menu帮助 = nullptr;

    // Splitter position (top of PicBar in the client area) and the layout rule.
    int splitterTop() const { return m_barTop; }
    void setSplitterTop(int top);
    void layoutPanes();

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    void buildMenus();
    QAction* addMenuItem(QMenu* menu, const QString& text, const std::function<void()>& handler);
    void buildListCommands();
    void connectBrowsers();
    void countCompletion(qint32& counter, int panel, bool topLevelFrame);
    void readCookieAndTakeUserId();
    // Before harvesting: the user id from the cookie when it is not known yet.
    void takeUserIdNow();
    // The save-folder chooser when the option asks for it; the folder for the new rows.
    QString harvestFolder();
    void fitListColumns();
    bool isRunning() const;
    void showIdentityPanels();

    // Menu actions.
    void open学科网首页();
    void open指定网址();
    void open网页文件();

    void command2Click();
    void check5Click();

    QList<QLabel*> m_panels;
    HarvestList* m_list = nullptr;
    std::unique_ptr<HarvestSession> m_session;
    DownloadEngine& m_engine;
    std::unique_ptr<HarvestAnalysis> m_analysis;
    std::unique_ptr<HarvestListCommands> m_commands;
    std::unique_ptr<PageSource> m_source;
    int m_barTop = -1;
    QPoint m_dragOffset;
    bool m_draggingBar = false;
    bool m_draggingProgress = false;
};
