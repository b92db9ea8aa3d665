#pragma once

#include "core/harvest/resourceentry.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <functional>
#include <vector>

// The harvest list of the search window: rows keyed by their download address (unique),
// shown in a view through the six columns below. Operations never depend on a selection;
// the window maps its selection to row numbers.
class HarvestList final : public QAbstractTableModel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HarvestList)

public:
    enum Column { TitleColumn, TypeColumn, StateColumn, FolderColumn, FileNameColumn, SizeColumn };
    static constexpr int ColumnCount = 6;
    // Data roles besides the display text of each column.
    static constexpr int KeyRole = Qt::UserRole + 1; // address
    static constexpr int TagRole = Qt::UserRole + 2; // pageAddress

    explicit HarvestList(QObject* parent = nullptr);

    // Adds a row keyed by address unless that address is present already (then nothing
    // changes). Returns whether a row was added.
    bool addEntry(const QString& title, const QString& address, const QString& pageAddress,
                  const QString& type, const QString& folder);

    int count() const { return int(m_rows.size()); }
    bool isEmpty() const { return m_rows.empty(); }
    const ResourceEntry& entry(int row) const { return m_rows[size_t(row)]; }
    const std::vector<ResourceEntry>& entries() const { return m_rows; }
    int findByKey(const QString& address) const; // -1 when absent
    bool contains(const QString& address) const { return m_rowOfKey.contains(address); }

    // Field updates of one row (the key never changes); a row out of range is ignored.
    void setState(int row, const QString& state);
    void setType(int row, const QString& type);
    void setSavedFileName(int row, const QString& name);
    void setSizeKB(int row, const QString& sizeKB);
    void setFolder(int row, const QString& folder);

    void removeRowAt(int row);
    // Removes the given rows (any order, duplicates and out-of-range numbers ignored).
    void removeRowList(QList<int> rows);
    // Removes every row for which the predicate holds; returns how many went.
    int removeRowsWhere(const std::function<bool(const ResourceEntry&)>& predicate);
    void clear();

    static QStringList columnTitles();

    // QAbstractTableModel
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

signals:
    // Every change of the rows by their key, for whoever keeps them elsewhere (the list file).
    void entryAdded(const QString& address);
    void entryChanged(const QString& address);
    void entryRemoved(const QString& address);
    void entriesCleared();

private:
    void updateField(int row, QString ResourceEntry::*field, Column column, const QString& value);
    void rebuildKeys();

    std::vector<ResourceEntry> m_rows;
    QHash<QString, int> m_rowOfKey;
};
