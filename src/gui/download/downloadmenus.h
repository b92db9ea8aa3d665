#pragma once

#include <QObject>
#include <functional>

class DownloadEngine;
class DownloadListCommands;
class QAction;
class QMenu;
class QMenuBar;

// The download window's menus: "列表操作(&D)" (also the list's pop-up menu), "窗口(&W)",
// "工具(&T)" and "帮助(&H)". Entries run the list commands on the selected rows, drive the
// scheduler or open the program's other windows by key.
class DownloadMenus final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DownloadMenus)

public:
    // The window tells which rows are selected (1-based positions) and which one row the
    // single-row entries act on (0: none).
    struct Selection
    {
        std::function<QList<int>()> positions;
        std::function<int()> current;
    };

    DownloadMenus(DownloadEngine& engine, DownloadListCommands& commands, Selection selection,
                  QMenuBar* menuBar, QObject* parent = nullptr);

    // "列表操作(&D)"
    QMenu* listMenu() const { return m_listMenu; }
    // The entries that remove rows enabled while nothing runs, "停止下载" while something
    // does; done whenever the menu is about to show.
    void preparePopup();
    // The list menu as the list's pop-up at a screen position.
    void popup(const QPoint& globalPosition);

signals:
    void selectAllRequested(bool select);
    void autoSizeColumnsRequested();
    void closeRequested();

private:
    void buildListMenu(QMenuBar* menuBar);
    void buildWindowMenu(QMenuBar* menuBar);
    void buildToolsMenu(QMenuBar* menuBar);
    void buildHelpMenu(QMenuBar* menuBar);
    QAction* addEntry(QMenu* menu, const char* name, const QString& text,
                      const std::function<void()>& run);

    DownloadEngine& m_engine;
    DownloadListCommands& m_commands;
    Selection m_selection;
    QMenu* m_listMenu = nullptr;
    QMenu* m_removeMenu = nullptr;
    QAction* m_selectAllAction = nullptr;
    QAction* m_clearAllAction = nullptr;
    QAction* m_downloadAllAction = nullptr;
    QAction* m_stopAction = nullptr;
    QAction* m_autoLocateAction = nullptr;
};
