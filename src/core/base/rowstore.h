#pragma once

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QTimer>
#include <QVariantList>
#include <QVector>
#include <functional>
#include <optional>
#include <utility>

class RowStoreWriter;

// The rows of a list kept in an SQLite file, so that a killed program loses no more than the
// last moment's changes. The owner says which rows changed; their values are read when the
// group is written, at most every 100 ms, in one transaction on a thread of its own (WAL,
// the file held exclusively while open, so a second running copy cannot write into it). A
// group of many rows (a sorted list of 100,000) is read a slice per turn of the event loop.
class RowStore final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RowStore)

public:
    // Format of the files this build writes; a file of a later format is left alone.
    static constexpr int kFormat = 1;
    static constexpr int kWriteIntervalMs = 100;
    static constexpr qsizetype kRowsReadPerTurn = 10000;

    enum class Status {
        Ready,       // open, with the rows the file held
        Damaged,     // the file was not readable: kept aside under another name; open, empty
        Locked,      // another running copy holds the file; not open
        NewerFormat, // written by a later version; not open, the file untouched
        Unusable,    // the file cannot be opened or created; not open
    };

    struct Row
    {
        qint64 key = 0;      // unique in the file
        qint64 seq = 0;      // rows are read back in this order
        QVariantList values; // one per column
    };
    using RowSource = std::function<std::optional<Row>(qint64 key)>;

    // kind names the file in messages ("下载会话文件"); table and columns name what it holds.
    RowStore(const QString& kind, const QString& table, const QStringList& columns,
             QObject* parent = nullptr);
    // Writes what is pending and closes the file (it stays).
    ~RowStore() override;

    // Opens the file, creating it when missing; see Status.
    Status open(const QString& path);
    bool isOpen() const { return m_open; }
    QString path() const { return m_path; }
    // What the user is told about the last open; empty when it went well.
    QString message() const { return m_message; }
    // Where a damaged file was kept.
    QString damagedCopy() const { return m_damagedCopy; }
    // The rows the file held when it was opened, in order.
    const QVector<Row>& storedRows() const { return m_storedRows; }
    void dropStoredRows() { m_storedRows.clear(); }
    // The first key and sequence that no stored row uses, for the rows added next.
    std::pair<qint64, qint64> nextFreeKeyAndSeq() const;

    // Where the values of a changed row come from when it is written (a row the source
    // no longer knows is left as it is).
    void setRowSource(RowSource source) { m_source = std::move(source); }
    void markChanged(qint64 key);
    void markRemoved(qint64 key);
    void markAllRemoved();

    // Writes everything pending now and returns once it is in the file.
    void flush();
    // Rows in the file once everything pending is written (0 when not open).
    int rowCount();
    // Closes the file (pending changes written).
    void close();
    // Closes the file and deletes it with its journal.
    void closeAndRemove();

signals:
    // A group could not be written (a full disk, a file removed under us); said once.
    void writeFailed(const QString& error);

private:
    void scheduleWrite();
    // Reads at most limit changed rows into the group being gathered (a group starts with
    // the removals pending); hands the group to the thread once every changed row is read.
    void writePending(qsizetype limit);
    void clearPending();
    void reportWriteFailure(const QString& error);
    // Runs work on the store's thread and waits for it.
    void onThread(const std::function<void()>& work);

    QString m_kind;
    QString m_path;
    QString m_message;
    QString m_damagedCopy;
    bool m_open = false;
    bool m_writeFailureSaid = false;
    QVector<Row> m_storedRows;
    RowSource m_source;
    QSet<qint64> m_changed;
    QSet<qint64> m_removed;
    bool m_allRemoved = false;
    // The group being read, before it goes to the thread.
    bool m_gathering = false;
    bool m_groupAllRemoved = false;
    QVector<qint64> m_groupRemoved;
    QVector<Row> m_groupRows;
    QTimer m_writeTimer;
    QTimer m_sliceTimer; // the next slice of a large group
    QThread m_thread;
    QObject* m_threadContext = nullptr; // lives on m_thread
    RowStoreWriter* m_writer = nullptr; // used only on m_thread
};

// Which row of a store's file each row of a list is, both ways. Id is how the list knows
// a row; Tracked is what the owner keeps of it, with the row's file key in its member key.
template <class Id, class Tracked> class RowKeys
{
public:
    void insert(const Id& id, const Tracked& tracked)
    {
        m_byId.insert(id, tracked);
        m_idOfKey.insert(tracked.key, id);
    }
    Tracked* find(const Id& id)
    {
        const auto it = m_byId.find(id);
        return it == m_byId.end() ? nullptr : &*it;
    }
    const Tracked* find(const Id& id) const
    {
        const auto it = m_byId.constFind(id);
        return it == m_byId.cend() ? nullptr : &*it;
    }
    bool contains(const Id& id) const { return m_byId.contains(id); }
    // The row a file key belongs to, or nothing.
    std::optional<Id> idOf(qint64 key) const
    {
        const auto it = m_idOfKey.constFind(key);
        return it == m_idOfKey.cend() ? std::nullopt : std::optional<Id>(*it);
    }
    // Forgets the row; its file key, or 0 when it was not known.
    qint64 remove(const Id& id)
    {
        const auto it = m_byId.find(id);
        if (it == m_byId.end())
            return 0;
        const qint64 key = it->key;
        m_idOfKey.remove(key);
        m_byId.erase(it);
        return key;
    }
    void clear()
    {
        m_byId.clear();
        m_idOfKey.clear();
    }

private:
    QHash<Id, Tracked> m_byId;
    QHash<qint64, Id> m_idOfKey;
};
