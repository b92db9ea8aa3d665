#pragma once

#include "core/download/downloaditem.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QVector>
#include <array>
#include <functional>

// The download list: the rows of the download window, shown as a six-column table.
// Rows are addressed by their id, which is stable and never reused within a list; the
// 1-based positions exist only for views and for the selection a window hands to a
// command (idAt / idsAt turn them into ids). An unknown id is ignored by setters and gives
// empty values from getters. The counters are kept as rows change, so summaries and the
// search for the next waiting row never walk the list.
//
// Every change is announced with the row's id (rowAdded, rowChanged, rowsRemoved) so that
// a store can follow the list without knowing who changed it.
class DownloadList final : public QAbstractTableModel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DownloadList)

public:
    enum Column { Name, Type, Size, Received, Percent, Folder, ColumnCount };
    // The row's DownloadState as an int, in the Name column (views draw its picture).
    static constexpr int StateRole = Qt::UserRole + 1;

    // A row to add: what add() takes.
    struct NewRow
    {
        QString addresses;
        QString name;
        QString type;
        QString folder;
        QString referer;
    };

    // While one lives, row changes reach views as one dataChanged over the rows touched
    // when it ends, instead of one per change (walks over many rows).
    class Batch
    {
    public:
        explicit Batch(DownloadList& list);
        ~Batch();
        Q_DISABLE_COPY_MOVE(Batch)

    private:
        DownloadList& m_list;
    };

    explicit DownloadList(QObject* parent = nullptr);

    int count() const { return int(m_items.size()); }
    bool isEmpty() const { return m_items.isEmpty(); }

    // Adds a Waiting row unless its key is already present (or empty). The name and type
    // are settled by the naming rules; an empty folder takes the default folder. The new
    // row's id, or 0.
    int add(const QString& addresses, const QString& name, const QString& type,
            const QString& folder, const QString& referer);
    int add(const NewRow& row);
    // Adds many rows with one insertion for views; the ids of those added.
    QList<int> addAll(const QVector<NewRow>& rows);
    // Makes room for this many more rows, so that a long hand-over never moves or rehashes
    // the rows the list holds while it runs.
    void reserve(int moreRows);
    // Puts back a row kept from an earlier run with all its fields (its key must be free);
    // the new row's id, or 0.
    int addRestored(const DownloadItem& item);
    // Folder of rows added without one (the engine keeps it at its save folder option).
    void setDefaultFolder(const QString& folder) { m_defaultFolder = folder; }

    // Positions (1-based) for views: the id at a position (0 for none), the position of an
    // id (0 when the row is gone), the ids of a selection (invalid positions left out).
    int idAt(int position) const;
    int positionOf(int id) const;
    QList<int> idsAt(const QList<int>& positions) const;
    // Every id in list order.
    QList<int> ids() const;
    bool contains(int id) const { return m_indexOf.contains(id); }
    // The id of the row with that key, or 0.
    int idOf(const QString& addresses) const { return m_idOfKey.value(addresses); }
    bool containsAddresses(const QString& addresses) const { return m_idOfKey.contains(addresses); }

    // A copy of the row (an empty Waiting item with id 0 for an unknown id).
    DownloadItem item(int id) const { return row(id); }
    // The rows in list order, for walks that read.
    const QVector<DownloadItem>& items() const { return m_items; }

    QString name(int id) const { return row(id).name; }
    QString type(int id) const { return row(id).type; }
    QString sizeText(int id) const { return row(id).sizeText; }
    QString receivedText(int id) const { return row(id).receivedText; }
    QString percentText(int id) const { return row(id).percentText; }
    QString folder(int id) const { return row(id).folder; }
    QString addresses(int id) const { return row(id).addresses; }
    QString referer(int id) const { return row(id).referer; }
    DownloadState state(int id) const { return row(id).state; }
    QString fullPath(int id) const { return contains(id) ? row(id).fullPath() : QString(); }
    // Text of a shown column (Name .. Folder).
    QString text(int id, Column column) const;

    void setName(int id, const QString& value) { setText(id, Name, value); }
    void setType(int id, const QString& value) { setText(id, Type, value); }
    void setSizeText(int id, const QString& value) { setText(id, Size, value); }
    void setReceivedText(int id, const QString& value) { setText(id, Received, value); }
    void setPercentText(int id, const QString& value) { setText(id, Percent, value); }
    void setFolder(int id, const QString& value) { setText(id, Folder, value); }
    // Keys stay unique: false (and nothing changes) when another row holds the new key.
    bool setAddresses(int id, const QString& value);
    void setReferer(int id, const QString& value);
    void setState(int id, DownloadState value);
    void setText(int id, Column column, const QString& value);
    // Empties sizeText, receivedText and percentText.
    void clearProgressTexts(int id);

    void remove(int id);
    // Removes the rows of these ids in one step for views.
    void removeAll(const QList<int>& ids);
    void clear();
    // Moves a row to another position; the others close up.
    void move(int fromPosition, int toPosition);
    // Removes the rows that match. Returns the number removed.
    int removeIf(const std::function<bool(const DownloadItem&)>& matches);
    // Puts the rows in a new order: order[i] is the index (0-based) of the row that goes
    // to index i; it must hold every index once.
    void reorder(const QVector<int>& order);
    // Puts the rows in the order of a stable sort by lessThan.
    void sortRows(const std::function<bool(const DownloadItem&, const DownloadItem&)>& lessThan);

    // The first Waiting row (from the top) for which usable is true, or 0. Rows before
    // the first Waiting row are not looked at again until one of them waits again.
    int nextWaiting(const std::function<bool(int id)>& usable = {}) const;

    // Rows whose three progress texts are all empty, in any state.
    int untriedCount() const { return m_untried; }
    // True when every row is Completed or Failed (also for an empty list).
    bool allFinished() const
    {
        return stateCount(DownloadState::Waiting) + stateCount(DownloadState::Downloading) == 0;
    }
    int countInState(DownloadState state) const { return stateCount(state); }
    // Rows whose type is htm or html (any state) plus the failed rows of other types.
    int errorAndPageCount() const { return m_webPageRows + m_failedOtherRows; }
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
    void rowAdded(int id);
    void rowChanged(int id);
    void rowsRemoved(const QList<int>& ids);

private:
    const DownloadItem& row(int id) const;
    int indexOf(int id) const { return m_indexOf.value(id, -1); }
    int stateCount(DownloadState state) const { return m_stateCounts[size_t(state)]; }
    // Adds (+1) or takes away (-1) a row's share of the counters.
    void account(const DownloadItem& row, int sign);
    // A row at index is about to change: its share of the counters goes until changed().
    void changing(int index);
    void changed(int index, Column first, Column last);
    DownloadItem makeRow(const NewRow& row);
    QString shared(Column column, const QString& value);
    void insertRows(QVector<DownloadItem> rows);
    void reindex();
    void rowBecameWaiting(int index);

    QVector<DownloadItem> m_items;
    QHash<int, int> m_indexOf;     // id -> index into m_items
    QHash<QString, int> m_idOfKey; // addresses -> id
    std::array<int, 5> m_stateCounts{};
    int m_untried = 0;
    int m_webPageRows = 0;
    int m_failedOtherRows = 0;
    // No row before this index is Waiting.
    mutable int m_firstWaiting = 0;
    QString m_defaultFolder;
    // The last text written to each column, handed out again when the next is equal.
    std::array<QString, ColumnCount> m_lastTexts;
    int m_nextId = 1;
    int m_batchDepth = 0;
    int m_batchFirst = -1;
    int m_batchLast = -1;
};
