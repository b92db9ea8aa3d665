#pragma once

#include "core/base/rowstore.h"

#include <QObject>
#include <QPointer>

class HarvestList;

// The search window's harvest list kept in a file, so that it is offered back after a
// crash; a normal close of the window discards it. It follows one list at a time through
// the list's row signals.
class HarvestListStore final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HarvestListStore)

public:
    explicit HarvestListStore(QObject* parent = nullptr);
    // Writes what is pending while the rows it reads are still known.
    ~HarvestListStore() override;

    // The list file of the search window, in the data folder.
    static QString windowListPath();

    RowStore::Status open(const QString& path);
    bool isOpen() const { return m_store.isOpen(); }
    QString message() const { return m_store.message(); }
    int storedCount() const { return int(m_store.storedRows().size()); }

    // Follows the list (rows already in it belong to the file from now on); the list's
    // destruction ends following.
    void attach(HarvestList& list);
    // Puts the stored rows into the followed list (rows whose address is there already are
    // skipped).
    void restore();
    // Drops the stored rows (the file keeps the rows of the followed list only).
    void dropStored();
    // The list was discarded (a normal close of its window): the file keeps no rows.
    void discard();
    void flush() { m_store.flush(); }
    // Closes the file; removeWhenEmpty deletes it when it holds no rows.
    void close(bool removeWhenEmpty);

private:
    struct Tracked
    {
        qint64 key = 0;
        qint64 seq = 0;
    };

    void entryAdded(const QString& address);
    void entryChanged(const QString& address);
    void entryRemoved(const QString& address);
    void entriesCleared();
    void detach();
    std::optional<RowStore::Row> rowOf(qint64 key) const;

    RowStore m_store;
    QPointer<HarvestList> m_list;
    RowKeys<QString, Tracked> m_rows; // by address
    qint64 m_nextKey = 1;
    qint64 m_nextSeq = 1;
};
