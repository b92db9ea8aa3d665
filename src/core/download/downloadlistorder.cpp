#include "core/download/downloadlistorder.h"

#include "core/files/filenames.h"

#include <QRandomGenerator>
#include <cmath>
#include <optional>

namespace DownloadListOrder {

namespace {

constexpr int kPaddedDigits = 12;
constexpr int kMaxShuffleDraws = 10000;

bool isCountColumn(DownloadList::Column column)
{
    return column == DownloadList::Size || column == DownloadList::Received;
}

// The text as a whole number, when it is one (rounded like the list's number formats).
std::optional<qint64> wholeNumber(const QString& text)
{
    if (!FileUtils::isNumericText(text))
        return std::nullopt;
    return qint64(std::llround(text.trimmed().toDouble()));
}

QString padded(qint64 value)
{
    return QStringLiteral("%1").arg(value, kPaddedDigits, 10, QLatin1Char('0'));
}

// Rewrites every row's text of the column: numbers through format, others unchanged.
void rewriteNumbers(DownloadList& list, DownloadList::Column column, bool percent,
                    const std::function<QString(qint64)>& format)
{
    for (int position = 1; position <= list.count(); ++position) {
        QString text = list.text(position, column);
        if (percent)
            text.remove(QLatin1Char('%'));
        const std::optional<qint64> value = wholeNumber(text);
        if (!value)
            continue;
        list.setText(position, column,
                     format(*value) + (percent ? QStringLiteral("%") : QString()));
    }
}

} // namespace

void sortByColumn(DownloadList& list, DownloadList::Column column, Qt::SortOrder order)
{
    if (column < DownloadList::Name || column >= DownloadList::ColumnCount)
        return;
    const bool numeric = isCountColumn(column) || column == DownloadList::Percent;
    const bool percent = column == DownloadList::Percent;
    // The padded form only matters while sorting, so the percent sign goes with it.
    if (numeric)
        rewriteNumbers(list, column, percent, [](qint64 value) { return padded(value); });

    const auto textOf = [column, percent](const DownloadItem& row) {
        QString text;
        switch (column) {
        case DownloadList::Name:
            text = row.name;
            break;
        case DownloadList::Type:
            text = row.type;
            break;
        case DownloadList::Size:
            text = row.sizeText;
            break;
        case DownloadList::Received:
            text = row.receivedText;
            break;
        case DownloadList::Percent:
            text = row.percentText;
            break;
        case DownloadList::Folder:
            text = row.folder;
            break;
        case DownloadList::ColumnCount:
            break;
        }
        if (percent)
            text.remove(QLatin1Char('%'));
        return text;
    };
    list.sortRows([&](const DownloadItem& a, const DownloadItem& b) {
        const int compared = QString::compare(textOf(a), textOf(b), Qt::CaseInsensitive);
        return order == Qt::AscendingOrder ? compared < 0 : compared > 0;
    });

    if (numeric)
        rewriteNumbers(list, column, percent, [](qint64 value) { return QString::number(value); });
}

void shuffle(DownloadList& list, const std::function<int(int m)>& pick)
{
    const auto draw = [&pick](int m) {
        if (pick)
            return qBound(1, pick(m), m);
        return 1 + int(QRandomGenerator::global()->bounded(quint32(m)));
    };
    int moved = 0;
    int draws = 0;
    for (;;) {
        const int m = list.count() - moved;
        if (m < 1 || ++draws > kMaxShuffleDraws)
            break;
        list.move(draw(m), list.count());
        ++moved;
    }
}

} // namespace DownloadListOrder
