#pragma once

#include "core/download/downloadlist.h"

#include <functional>

// Reordering the download list: sorting on one column and shuffling. Both change row
// positions, so callers refuse them while a transfer may be active.
namespace DownloadListOrder {

// Sorts the rows once on the text of a column. Counts ("文件大小", "已下载数") and the
// percent column compare as zero-padded numbers, so 9 comes before 10 and words such as
// "未知" after every number; their numeric texts are written back unpadded afterwards
// ("007" becomes "7", "50%" stays "50%").
void sortByColumn(DownloadList& list, DownloadList::Column column, Qt::SortOrder order);

// Moves a randomly drawn row of those not yet moved to the end, until every row has been
// moved once (at most 10000 draws). pick(m) draws a position from 1 to m.
void shuffle(DownloadList& list, const std::function<int(int m)>& pick = {});

} // namespace DownloadListOrder
