/*
 * Table model that keeps its rows in a list and, beside it, a hash from path to row number. Adding
 * extends both and skips known paths; removing shifts the rows, so the hash is rebuilt afterwards.
 * The two must agree, because lookups by path read only the hash. Status changes touch neither
 * order nor paths and just notify the views.
 */
#include "core/word/wordfilelist.h"

#include <algorithm>

WordFileList::WordFileList(QObject* parent) : QAbstractTableModel(parent)
{
}

int WordFileList::addFiles(const QList<FoundFile>& files)
{
    QList<Row> fresh;
    for (const FoundFile& file : files) {
        if (m_rowOfPath.contains(file.path))
            continue;
        // Entered at once with its future row number, so a path repeated within the same batch is
        // skipped too. With 3 rows listed, the batch a, b, a gives a row 3 and b row 4, and
        // returns 2.
        m_rowOfPath.insert(file.path, int(m_rows.size() + fresh.size()));
        fresh.append({file, {}, {}});
    }
    if (fresh.isEmpty())
        return 0;
    // The last row is inclusive: 2 new rows after 3 existing ones are announced as 3 to 4. An
    // empty batch has no such range, hence the early return.
    beginInsertRows({}, int(m_rows.size()), int(m_rows.size() + fresh.size() - 1));
    m_rows.append(fresh);
    endInsertRows();
    return int(fresh.size());
}

QString WordFileList::path(int row) const
{
    return row >= 0 && row < m_rows.size() ? m_rows[row].file.path : QString();
}

QString WordFileList::status(int row) const
{
    return row >= 0 && row < m_rows.size() ? m_rows[row].status : QString();
}

QString WordFileList::failureReason(int row) const
{
    return row >= 0 && row < m_rows.size() ? m_rows[row].failureReason : QString();
}

void WordFileList::setStatus(int row, const QString& status, const QString& failureReason)
{
    if (row < 0 || row >= m_rows.size())
        return;
    m_rows[row].status = status;
    m_rows[row].failureReason = failureReason;
    // The whole row is announced, since the tooltip changes with the reason in each column.
    emit dataChanged(index(row, StatusColumn), index(row, ColumnCount - 1));
}

void WordFileList::removeRowsAt(QList<int> rows)
{
    // Highest row first, so that a removal does not shift the rows still to go: 1, 3, 1 becomes 3,
    // 1. A duplicate left in would delete the row that moved up into the gap.
    std::sort(rows.begin(), rows.end(), std::greater<>());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    for (const int row : std::as_const(rows)) {
        if (row < 0 || row >= m_rows.size())
            continue;
        beginRemoveRows({}, row, row);
        m_rows.removeAt(row);
        endRemoveRows();
    }
    reindex();
}

void WordFileList::clear()
{
    beginResetModel();
    m_rows.clear();
    m_rowOfPath.clear();
    endResetModel();
}

void WordFileList::reindex()
{
    m_rowOfPath.clear();
    for (int i = 0; i < m_rows.size(); ++i)
        m_rowOfPath.insert(m_rows[i].file.path, i);
}

int WordFileList::rowCount(const QModelIndex& parent) const
{
    // The table is flat: only the invisible root has rows, and a cell has no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int WordFileList::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant WordFileList::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row& row = m_rows[index.row()];
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case StatusColumn:
            return row.status;
        case BaseNameColumn:
            return row.file.baseName;
        case ExtensionColumn:
            return row.file.extension;
        }
        return {};
    case Qt::ToolTipRole:
        return row.failureReason.isEmpty() ? row.file.path : row.failureReason;
    case PathRole:
        return row.file.path;
    case IconKeyRole:
        return QStringLiteral("K") + row.file.extension + QLatin1Char('.') + row.file.typeName;
    }
    return {};
}

QVariant WordFileList::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case StatusColumn:
        return QStringLiteral("修改状态");
    case BaseNameColumn:
        return QStringLiteral("原文件名");
    case ExtensionColumn:
        return QStringLiteral("扩展名");
    }
    return {};
}
