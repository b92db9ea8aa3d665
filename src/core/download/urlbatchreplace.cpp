/*
 * Runs a case-insensitive replacement over the addresses and referer of each listed row, counts
 * the address changes the list refused, and words the result for the user.
 */
#include "core/download/urlbatchreplace.h"

#include "core/download/downloadlist.h"

namespace UrlBatchReplace {

Outcome replaceAll(DownloadList& list, const QString& find, const QString& replacement)
{
    Outcome outcome;
    // QString::replace with an empty search text would insert the replacement between all
    // characters.
    if (find.isEmpty())
        return outcome;
    const DownloadList::Batch batch(list);
    for (const int id : list.ids()) {
        QString addresses = list.addresses(id);
        addresses.replace(find, replacement, Qt::CaseInsensitive);
        if (!list.setAddresses(id, addresses))
            ++outcome.keptAddresses;
        // The referer is replaced even when the row's new addresses were refused.
        QString referer = list.referer(id);
        referer.replace(find, replacement, Qt::CaseInsensitive);
        list.setReferer(id, referer);
    }
    return outcome;
}

QString emptySearchMessage()
{
    return QStringLiteral("请输入字符串！");
}

QString completionMessage(const Outcome& outcome)
{
    QString text = QStringLiteral("全部网址替换完成！");
    // The second line appears only when at least one row kept its addresses.
    if (outcome.keptAddresses > 0)
        text += QStringLiteral("\n有") + QString::number(outcome.keptAddresses) +
                QStringLiteral("项替换后的网址与其他项重复或为空，已保留原来的网址。");
    return text;
}

} // namespace UrlBatchReplace
