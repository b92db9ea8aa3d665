#include "core/download/downloadlistorder.h"

#include "core/files/filenames.h"

#include <QRandomGenerator>
#include <algorithm>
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

// The k-th (1-based) of the positions still in a Fenwick tree of ones, taken out of it.
class Remaining
{
public:
    explicit Remaining(int n) : m_tree(n + 1, 0)
    {
        for (int i = 1; i <= n; ++i) {
            m_tree[i] += 1;
            const int parent = i + (i & -i);
            if (parent <= n)
                m_tree[parent] += m_tree[i];
        }
        m_top = 1;
        while (m_top * 2 <= n)
            m_top *= 2;
    }

    int take(int k)
    {
        int position = 0;
        for (int step = m_top; step > 0; step /= 2) {
            const int next = position + step;
            if (next < int(m_tree.size()) && m_tree[next] < k) {
                position = next;
                k -= m_tree[next];
            }
        }
        const int found = position + 1;
        for (int i = found; i < int(m_tree.size()); i += i & -i)
            m_tree[i] -= 1;
        return found;
    }

private:
    QVector<int> m_tree;
    int m_top = 0;
};

} // namespace

void sortByColumn(DownloadList& list, DownloadList::Column column, Qt::SortOrder order)
{
    if (column < DownloadList::Name || column >= DownloadList::ColumnCount)
        return;
    const bool numeric = isCountColumn(column) || column == DownloadList::Percent;
    const bool percent = column == DownloadList::Percent;
    const QVector<DownloadItem>& rows = list.items();

    // Each row's sort key once: numbers zero-padded (the percent sign left out), so 9
    // comes before 10 and words after every number; their texts come back unpadded.
    QVector<QString> keys(rows.size());
    QVector<std::pair<int, QString>> rewrites;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        QString text = list.text(rows[i].id, column);
        if (percent)
            text.remove(QLatin1Char('%'));
        if (numeric) {
            if (const std::optional<qint64> value = wholeNumber(text)) {
                const QString plain =
                    QString::number(*value) + (percent ? QStringLiteral("%") : QString());
                if (plain != list.text(rows[i].id, column))
                    rewrites.append({rows[i].id, plain});
                text = padded(*value);
            }
        }
        keys[i] = text.toCaseFolded();
    }
    QVector<int> orderOfRows(rows.size());
    for (int i = 0; i < int(rows.size()); ++i)
        orderOfRows[i] = i;
    std::stable_sort(orderOfRows.begin(), orderOfRows.end(), [&](int a, int b) {
        const int compared = QString::compare(keys[a], keys[b]);
        return order == Qt::AscendingOrder ? compared < 0 : compared > 0;
    });
    list.reorder(orderOfRows);
    const DownloadList::Batch batch(list);
    for (const auto& [id, text] : std::as_const(rewrites))
        list.setText(id, column, text);
}

void shuffle(DownloadList& list, const std::function<int(int m)>& pick)
{
    const auto draw = [&pick](int m) {
        if (pick)
            return qBound(1, pick(m), m);
        return 1 + int(QRandomGenerator::global()->bounded(quint32(m)));
    };
    // Each draw moves one of the rows not yet moved to the end: those moved end up last in
    // the order drawn, the others keep their order before them.
    const int n = list.count();
    Remaining remaining(n);
    QVector<bool> moved(n, false);
    QVector<int> drawn;
    for (int draws = 1; draws <= kMaxShuffleDraws && int(drawn.size()) < n; ++draws) {
        const int index = remaining.take(draw(n - int(drawn.size()))) - 1;
        moved[index] = true;
        drawn.append(index);
    }
    QVector<int> order;
    order.reserve(n);
    for (int i = 0; i < n; ++i) {
        if (!moved[i])
            order.append(i);
    }
    order += drawn;
    list.reorder(order);
}

} // namespace DownloadListOrder
