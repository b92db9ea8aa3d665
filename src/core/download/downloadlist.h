#pragma once

#include "core/download/downloaditem.h"

#include <QAbstractTableModel>
#include <QSet>
#include <QVector>
#include <functional>

// The download list: the rows of the download window, shown as a six-column table.
// Every row has a stable id (never reused within a list) that transfers hold on to; the
// 1-based positions exist for views and the position-based list commands. A position
// outside 1..count() is ignored by setters and gives empty values from getters.
class DownloadList final : public QAbstractTableModel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DownloadList)

public:
    enum Column { Name, Type, Size, Received, Percent, Folder, ColumnCount };
    // The row's DownloadState as an int, in the Name column (views draw its picture).
    static constexpr int StateRole = Qt::UserRole + 1;

    explicit DownloadList(QObject* parent = nullptr);

    int count() const { return int(m_items.size()); }
    bool isEmpty() const { return m_items.isEmpty(); }
    bool isValidPosition(int position) const { return position >= 1 && position <= count(); }

    // Adds a Waiting row unless its key is already present (or empty). The name is made a
    // legal file name; an empty folder takes the default folder. The new row's id, or 0.
    int add(const QString& addresses, const QString& name, const QString& type,
            const QString& folder, const QString& referer);
    // Puts back a row kept from an earlier run with all its fields (its key must be free);
    // the new row's id, or 0.
    int addRestored(const DownloadItem& item);
    // Folder of rows added without one (the engine keeps it at its save folder option).
    void setDefaultFolder(const QString& folder) { m_defaultFolder = folder; }

    // The id of the row at a position (0 for none) and the position of a row id (0 when
    // the row is gone).
    int idAt(int position) const;
    int positionOf(int id) const;
    // Position of the row with that key, or 0.
    int find(const QString& addresses) const;
    bool contains(const QString& addresses) const { return m_keys.contains(addresses); }

    // A copy of the row (an empty Waiting item for an invalid position).
    DownloadItem item(int position) const;
    const QVector<DownloadItem>& items() const { return m_items; }

    QString name(int position) const;
    QString type(int position) const;
    QString sizeText(int position) const;
    QString receivedText(int position) const;
    QString percentText(int position) const;
    QString folder(int position) const;
    QString addresses(int position) const;
    QString referer(int position) const;
    DownloadState state(int position) const;
    QString fullPath(int position) const;
    // Text of a shown column (Name .. Folder).
    QString text(int position, Column column) const;

    void setName(int position, const QString& value);
    void setType(int position, const QString& value);
    void setSizeText(int position, const QString& value);
    void setReceivedText(int position, const QString& value);
    void setPercentText(int position, const QString& value);
    void setFolder(int position, const QString& value);
    // Keys stay unique: false (and nothing changes) when another row holds the new key.
    bool setAddresses(int position, const QString& value);
    void setReferer(int position, const QString& value);
    void setState(int position, DownloadState value);
    void setText(int position, Column column, const QString& value);
    // Empties sizeText, receivedText and percentText.
    void clearProgressTexts(int position);

    void removeAt(int position);
    void clear();
    // Moves a row to another position; the others close up.
    void move(int from, int to);
    // Walks the rows first to last; after removing a row the same position is looked at
    // again, so adjacent matches all go. Returns the number removed.
    int removeIf(const std::function<bool(const DownloadItem&)>& matches);
    // Puts the rows in the order of a stable sort by lessThan.
    void sortRows(const std::function<bool(const DownloadItem&, const DownloadItem&)>& lessThan);

    // Rows whose three progress texts are all empty, in any state.
    int untriedCount() const;
    // True when every row is Completed or Failed (also for an empty list).
    bool allFinished() const;
    int countInState(DownloadState state) const;
    // "总数:n 正在下载:n 等待:n 已完成:n 失败:n"
    QString summaryText() const;

    // QAbstractItemModel
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

signals:
    // Every change of the rows by id, for whoever keeps them elsewhere (the session file).
    void rowAdded(int id);
    void rowChanged(int id);
    void rowRemoved(int id);
    void rowsCleared();

private:
    int append(const DownloadItem& item);
    DownloadItem* at(int position);
    // The row at a position, or an empty one; getters read through it without a copy.
    const DownloadItem& row(int position) const;
    void changed(int position, Column first, Column last);

    QVector<DownloadItem> m_items;
    QVector<int> m_ids; // parallel to m_items
    QSet<QString> m_keys;
    QString m_defaultFolder;
    int m_nextId = 1;
};
