#pragma once

#include <QHash>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QTimer>

class DownloadList;
struct TransferResult;

// The hidden part files that rows of the list may have left for a later attempt, so that
// a part goes once no row can continue it: its row left the list (removed, or the list
// emptied), or its row waits again with another address or folder than the part was made
// for, or with a note that does not let it continue. Only rows that opened a part in this
// run, or came back from an earlier run part-way, are followed; rows that never transferred
// cost nothing. Only the exact part a road named for a row (and its note) is ever removed.
class RowPartFiles final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RowPartFiles)

public:
    // More removals than this at once go to a worker thread.
    static constexpr int kRemovalsOnThisThread = 16;

    explicit RowPartFiles(DownloadList& list, QObject* parent = nullptr);

    // A road named this part for the row's transfer (the row as it is now made it).
    void opened(int rowId, const QString& partPath);
    // The row's transfer ended: a part the road did not leave is no longer followed.
    void transferEnded(const TransferResult& result);
    // The part followed for a row, or empty.
    QString partOf(int rowId) const { return m_parts.value(rowId).path; }

private:
    struct Part
    {
        QString path;
        QString target;  // the row's file when the part was named
        QString address; // the address it was fetched from
    };
    void rowAdded(int id);
    void rowChanged(int id);
    void rowsRemoved(const QList<int>& ids);
    // Rows that wait again: parts that they can no longer continue go.
    void checkWaitingRows();
    static void remove(const QStringList& partPaths);

    DownloadList& m_list;
    QHash<int, Part> m_parts;
    QSet<int> m_waitingAgain;
    QTimer m_check; // looks at the rows that wait again once their re-queue step is done
};
