/*
 * Holds the harvested rows in a vector and, beside it, a hash from address to row number that
 * makes the duplicate check and findByKey quick. The two must agree whenever a change is finished:
 * adding appends to both, removing rebuilds the hash, clearing empties both. Changes are wrapped
 * in the begin and end calls Qt's model requires, so attached views follow, and are then announced
 * by address through the list's own signals. Field updates all pass through updateField.
 */
#include "core/harvest/harvestlist.h"

#include <algorithm>

HarvestList::HarvestList(QObject* parent) : QAbstractTableModel(parent)
{
}

bool HarvestList::addEntry(const QString& title, const QString& address, const QString& pageAddress,
                           const QString& type, const QString& folder)
{
    if (m_rowOfKey.contains(address))
        return false;
    const int row = count();
    // Qt takes the first and last new row, both inclusive, and wants this call before the data
    // changes. Appending leaves the numbers of the existing rows as they are, so the hash needs
    // just one new entry.
    beginInsertRows(QModelIndex(), row, row);
    ResourceEntry entry;
    entry.title = title;
    entry.address = address;
    entry.type = type;
    entry.pageAddress = pageAddress;
    entry.folder = folder;
    m_rows.push_back(std::move(entry));
    // The key is entered before the signals go out, so a slot that looks the address up already
    // finds the row.
    m_rowOfKey.insert(address, row);
    endInsertRows();
    emit entryAdded(address);
    return true;
}

int HarvestList::findByKey(const QString& address) const
{
    return m_rowOfKey.value(address, -1);
}

// The member pointer says which text is written and column which cell is redrawn; the two must
// belong together. Both signals are sent even when the value is the same as before.
void HarvestList::updateField(int row, QString ResourceEntry::*field, Column column,
                              const QString& value)
{
    // This also lets a caller pass on the -1 of findByKey without harm.
    if (row < 0 || row >= count())
        return;
    m_rows[size_t(row)].*field = value;
    const QModelIndex cell = index(row, column);
    emit dataChanged(cell, cell, {Qt::DisplayRole});
    emit entryChanged(m_rows[size_t(row)].address);
}

void HarvestList::setState(int row, const QString& state)
{
    updateField(row, &ResourceEntry::state, StateColumn, state);
}

void HarvestList::setType(int row, const QString& type)
{
    updateField(row, &ResourceEntry::type, TypeColumn, type);
}

void HarvestList::setSavedFileName(int row, const QString& name)
{
    updateField(row, &ResourceEntry::savedFileName, FileNameColumn, name);
}

void HarvestList::setSizeKB(int row, const QString& sizeKB)
{
    updateField(row, &ResourceEntry::sizeKB, SizeColumn, sizeKB);
}

void HarvestList::setFolder(int row, const QString& folder)
{
    updateField(row, &ResourceEntry::folder, FolderColumn, folder);
}

void HarvestList::removeRowAt(int row)
{
    removeRowList({row});
}

void HarvestList::removeRowList(QList<int> rows)
{
    // std::unique drops only neighbouring duplicates, so the numbers have to be sorted first.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    // From the bottom up, so that the numbers still to go stay valid.
    for (auto it = rows.crbegin(); it != rows.crend(); ++it) {
        const int row = *it;
        if (row < 0 || row >= count())
            continue;
        // The address is copied because the row is gone by the time entryRemoved is sent.
        const QString address = m_rows[size_t(row)].address;
        beginRemoveRows(QModelIndex(), row, row);
        m_rows.erase(m_rows.begin() + row);
        endRemoveRows();
        emit entryRemoved(address);
    }
    // One rebuild serves the whole batch. Rows behind a removed one move up: when row 1 of four
    // goes, the address from row 2 must map to 1.
    rebuildKeys();
}

int HarvestList::removeRowsWhere(const std::function<bool(const ResourceEntry&)>& predicate)
{
    QList<int> rows;
    for (int row = 0; row < count(); ++row) {
        if (predicate(m_rows[size_t(row)]))
            rows.append(row);
    }
    // The matches are collected first, so the predicate sees unshifted rows. The list is passed by
    // value and its numbers are unique and in range, so its size is the number of rows removed.
    removeRowList(rows);
    return int(rows.size());
}

// Announced as one model reset and one entriesCleared; entryRemoved is not sent for the single
// rows.
void HarvestList::clear()
{
    beginResetModel();
    m_rows.clear();
    m_rowOfKey.clear();
    endResetModel();
    emit entriesCleared();
}

void HarvestList::rebuildKeys()
{
    m_rowOfKey.clear();
    for (int row = 0; row < count(); ++row)
        m_rowOfKey.insert(m_rows[size_t(row)].address, row);
}

QStringList HarvestList::columnTitles()
{
    // The titles must stand in the order of the Column enum, as headerData picks them by section
    // number, and there must be ColumnCount of them.
    return {QStringLiteral("标题"),       QStringLiteral("类型"),
            QStringLiteral("分析状态"),   QStringLiteral("保存路径"),
            QStringLiteral("保存文件名"), QStringLiteral("文件大小(KB)")};
}

int HarvestList::rowCount(const QModelIndex& parent) const
{
    // A valid parent is a cell, and cells of a table have no children, so Qt expects 0 here and in
    // columnCount.
    return parent.isValid() ? 0 : count();
}

int HarvestList::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant HarvestList::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= count() || index.column() >= ColumnCount)
        return {};
    const ResourceEntry& row = m_rows[size_t(index.row())];
    // The key, the page address and the tooltip belong to the row, so they are answered alike for
    // each column before the display text is chosen.
    if (role == KeyRole)
        return row.address;
    if (role == TagRole)
        return row.pageAddress;
    if (role == Qt::ToolTipRole)
        return QStringLiteral("双击打开选择的网页");
    if (role != Qt::DisplayRole)
        return {};
    switch (index.column()) {
    case TitleColumn:
        return row.title;
    case TypeColumn:
        return row.type;
    case StateColumn:
        return row.state;
    case FolderColumn:
        return row.folder;
    case FileNameColumn:
        return row.savedFileName;
    case SizeColumn:
        return row.sizeKB;
    }
    return {};
}

QVariant HarvestList::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < ColumnCount)
        return columnTitles().at(section);
    // Vertical headers end up here and get Qt's default, the section number counted from 1.
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags HarvestList::flags(const QModelIndex& index) const
{
    // Rows are never edited in place.
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}
