#pragma once

#include <QList>
#include <QString>
#include <functional>

class HarvestList;

// The search window's commands on its harvest list: the five clear commands, opening a
// harvested file or its folder, exporting the list and saving a page's markup. Rows are
// 0-based; -1 means no selected row.
class HarvestListCommands final
{
public:
    // analysisStop: the window's flag; 0 while an analysis runs (clearing is refused).
    HarvestListCommands(HarvestList& list, const qint16& analysisStop);

    // Hides (false) and shows (true) the list around a removal walk.
    std::function<void(bool)> setListVisible = [](bool) {};
    // Shows the number of rows left (the count label).
    std::function<void(int)> showRowCount = [](int) {};

    // Each returns false when it was refused because an analysis runs.
    bool removeSelected(const QList<int>& selectedRows);
    bool removeSucceeded();
    bool removeTitlesContaining();
    bool removeTitlesNotContaining();
    bool clearAll();

    void openDownloadedFile(int row);
    void openFileLocation(int row);
    // "导出数据...": one line "title.type" per row. True when a file was written.
    bool exportNames();
    // "网页源码保存到...": the given markup into a chosen file. True when written.
    bool savePageSource(const QString& markup);

private:
    bool refusedWhileAnalysing() const;
    bool removeTitlesMatching(bool containing);
    // Runs a removal with the list hidden, then shows the rows left.
    void removeWithListHidden(const std::function<void()>& remove);
    QString savedFilePath(int row) const;

    HarvestList& m_list;
    const qint16& m_analysisStop;
};
