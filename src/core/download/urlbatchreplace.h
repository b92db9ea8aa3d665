#pragma once

#include <QString>

class DownloadList;

// One text replaced by another in every row's addresses (the row's key) and referer.
namespace UrlBatchReplace {

// What a replacement walk did.
struct Outcome
{
    // Rows whose new addresses would have been those of another row (or nothing at all):
    // they keep their old addresses, because addresses identify a row.
    int keptAddresses = 0;
};

// Replaces every occurrence of find (letter case ignored) by replacement, row after row
// from the first; find and replacement are used as given. Nothing happens for an empty find.
Outcome replaceAll(DownloadList& list, const QString& find, const QString& replacement);

// "请输入字符串！", shown when the search text is empty after trimming.
QString emptySearchMessage();
// "全部网址替换完成！", followed by a line with the number of rows that kept their
// addresses when there are any.
QString completionMessage(const Outcome& outcome);

} // namespace UrlBatchReplace
