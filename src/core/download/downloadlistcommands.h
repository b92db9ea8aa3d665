#pragma once

#include <QList>
#include <QString>
#include <functional>

class DownloadEngine;
class DownloadList;
struct DownloadItem;

// The download window's commands on its list: re-queueing, removing rows, deleting files,
// reordering, opening and exporting what was fetched, and the file type tools. The window
// hands its selection over as 1-based positions (0: no selected row); a command turns them
// into row ids before it changes anything. Commands that remove or reorder rows refuse
// while a transfer may be active.
class DownloadListCommands final
{
public:
    explicit DownloadListCommands(DownloadEngine& engine);

    // Hides (false) and shows (true) the list around a walk over it.
    std::function<void(bool)> setListVisible = [](bool) {};
    // Shows the number of rows left after a removal (the count label).
    std::function<void(int)> showRowCount = [](int) {};

    // "停止下载以后，才能执行此操作！" when a transfer may be active; true then.
    bool refusedWhileActive() const;

    // The re-download commands; each returns the number of rows queued again.
    int requeueSelected(const QList<int>& positions);
    int requeueFailed();
    int requeueWebPages();
    int requeueFailedAndWebPages();
    // Asks "请输入数字：" first; nothing happens unless the answer is a number.
    int requeueSmallerThan();

    // The removal commands; false when refused (or, for clearAll, answered No).
    bool removeSelected(const QList<int>& positions);
    bool removeFailed();
    bool removeCompleted();
    bool clearAll();

    // Deletes the files of finished web-page rows / of failed rows; the rows stay.
    int deleteWebPageFiles();
    int deleteFailedFiles();

    // Selected Waiting rows become Failed; refused while a transfer runs.
    bool cancelSelected(const QList<int>& positions);
    // Random order with the message "随机排序完成！"; false when refused.
    bool shuffle();
    // A click on the header of a column (1-based); the order turns round at every click.
    // False when refused because the scheduler or a transfer runs.
    bool sortByColumn(int column);
    Qt::SortOrder sortOrder() const { return m_sortOrder; }

    void openFile(int position);
    void openFolder(int position);
    void openInTextEditor(int position);
    void copyName(int position);
    // The row's address (its first candidate) in the default browser.
    void openAddress(int position);
    // Names of every row, or of the rows not Completed, one per line into a chosen file.
    // True when a file was written.
    bool exportNames(bool unfinishedOnly);
    // A double click: a Completed row's file opens, a Failed row waits again.
    void activateRow(int position);

    // The tools menu: one chosen file's type, every row's file type corrected (refused
    // while active), rows whose file is missing marked.
    void showFileType();
    void correctFileTypes();
    void checkFilesExist();

private:
    // The id of the row at a position, or 0.
    int rowAt(int position) const;
    // Runs a walk with the list hidden.
    void withListHidden(const std::function<void()>& walk);
    // The same for a walk that counts the rows it changed.
    int countWithListHidden(const std::function<int(DownloadList&)>& walk);
    bool removeWhere(const std::function<bool(const DownloadItem&)>& matches);
    int deleteFilesWhere(const std::function<bool(const DownloadItem&)>& matches);

    DownloadEngine& m_engine;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
};
