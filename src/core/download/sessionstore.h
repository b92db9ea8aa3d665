#pragma once

#include "core/base/rowstore.h"
#include "core/download/downloaditem.h"

#include <QObject>

class DownloadList;

// The download list kept in a session file, so that a program that is killed, crashes or
// loses power finds its rows again. It follows the list through the list's row signals and
// never changes a row itself, except when it puts the stored rows back.
class DownloadSessionStore final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DownloadSessionStore)

public:
    explicit DownloadSessionStore(DownloadList& list, QObject* parent = nullptr);
    // Writes what is pending while the rows it reads are still known.
    ~DownloadSessionStore() override;

    // The session file of the download window, in the data folder.
    static QString windowSessionPath();

    // Opens the file (see RowStore::Status); its rows are kept until restore() or startFresh().
    RowStore::Status open(const QString& path);
    bool isOpen() const { return m_store.isOpen(); }
    QString message() const { return m_store.message(); }
    // Rows of the file that are not Completed.
    int unfinishedCount() const;
    int storedCount() const { return int(m_store.storedRows().size()); }

    // Puts the stored rows into the list, then follows it. Rows that were transferring wait
    // again; a waiting row whose file was placed after it was queued (the moment before a
    // crash that the file had not yet recorded) is Completed; failed rows wait again when
    // requeueFailed is set.
    void restore(bool requeueFailed = false);
    // Drops the stored rows and follows the list from now on.
    void startFresh();
    // The list was discarded as a whole (a normal unload): the file keeps no rows.
    void discard();
    // Writes what is pending and waits until it is in the file.
    void flush() { m_store.flush(); }
    // Closes the file; remove deletes it when it holds no rows.
    void close(bool removeWhenEmpty);

private:
    struct Tracked
    {
        qint64 key = 0;
        qint64 seq = 0;
        qint64 queuedAt = 0; // ms since the epoch when the row last became Waiting
        DownloadState state = DownloadState::Waiting;
    };

    void follow();
    void rowAdded(int id);
    void rowChanged(int id);
    void rowRemoved(int id);
    void rowsRemoved(const QList<int>& ids);
    void rowsCleared();
    void orderChanged();
    std::optional<RowStore::Row> rowOf(qint64 key) const;

    DownloadList& m_list;
    RowStore m_store;
    bool m_following = false;
    RowKeys<int, Tracked> m_rows; // by row id
    qint64 m_nextKey = 1;
    qint64 m_nextSeq = 1;
};
