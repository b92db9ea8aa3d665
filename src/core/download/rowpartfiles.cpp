/*
 * Keeps track of which part file belongs to which row and deletes those that no row can continue.
 * opened() and rowAdded() enter parts in m_parts; the end of a transfer, the removal of a row and
 * the delayed check of waiting rows take them out. The list's signals drive most of this, while
 * opened() and transferEnded() have to be called for each transfer.
 */
#include "core/download/rowpartfiles.h"

#include "core/download/candidateaddresses.h"
#include "core/download/downloadlist.h"
#include "core/download/transferjob.h"
#include "core/net/resumablepart.h"

#include <QFileInfo>
#include <QThreadPool>

RowPartFiles::RowPartFiles(DownloadList& list, QObject* parent) : QObject(parent), m_list(list)
{
    // A zero timer runs once control is back in the event loop, so a burst of row changes leads to
    // one check that sees the rows as they ended up.
    m_check.setSingleShot(true);
    m_check.setInterval(0);
    connect(&m_check, &QTimer::timeout, this, &RowPartFiles::checkWaitingRows);
    connect(&m_list, &DownloadList::rowAdded, this, &RowPartFiles::rowAdded);
    connect(&m_list, &DownloadList::rowChanged, this, &RowPartFiles::rowChanged);
    connect(&m_list, &DownloadList::rowsRemoved, this, &RowPartFiles::rowsRemoved);
}

void RowPartFiles::opened(int rowId, const QString& partPath)
{
    if (!m_list.contains(rowId))
        return;
    const DownloadItem row = m_list.item(rowId);
    // Folder and address are noted as they are now, for checkWaitingRows() to compare when the row
    // waits again.
    Part part{partPath, row.fullPath(), CandidateAddresses::firstCandidate(row.addresses)};
    const auto earlier = m_parts.constFind(rowId);
    // The row now writes another part: the one it left before has nobody to continue it.
    if (earlier != m_parts.cend() && earlier->path != partPath)
        remove({earlier->path});
    m_parts.insert(rowId, std::move(part));
}

void RowPartFiles::transferEnded(const TransferResult& result)
{
    const auto part = m_parts.constFind(result.rowId);
    if (part == m_parts.cend())
        return;
    // What lies on disk decides, not the result's status. The row is followed as long as either
    // the part or its note is left.
    if (!QFileInfo::exists(part->path) &&
        !QFileInfo::exists(part->path + ResumablePart::kNoteSuffix))
        m_parts.erase(part);
}

void RowPartFiles::rowAdded(int id)
{
    // A row kept from an earlier run that had begun may have left a part there.
    const DownloadItem row = m_list.item(id);
    if (row.untried() || row.state == DownloadState::Completed)
        return;
    const QString address = CandidateAddresses::firstCandidate(row.addresses);
    // Entered without a test here whether a part really exists.
    m_parts.insert(id, {ResumablePart(row.fullPath(), address).path(), row.fullPath(), address});
}

void RowPartFiles::rowChanged(int id)
{
    if (!m_parts.contains(id) || m_list.state(id) != DownloadState::Waiting)
        return;
    m_waitingAgain.insert(id);
    m_check.start();
}

void RowPartFiles::checkWaitingRows()
{
    QStringList doomed;
    for (const int id : std::as_const(m_waitingAgain)) {
        const auto part = m_parts.constFind(id);
        // The row may have started or left the list since it was noted. The part is looked up
        // first, so the list isn't asked about a row whose entry is gone.
        if (part == m_parts.cend() || m_list.state(id) != DownloadState::Waiting)
            continue;
        const DownloadItem row = m_list.item(id);
        // A part goes with its folder and address: a new name or type keeps it.
        const bool sameRow =
            QFileInfo(row.fullPath()).absolutePath() == QFileInfo(part->target).absolutePath() &&
            CandidateAddresses::firstCandidate(row.addresses) == part->address;
        if (sameRow && ResumablePart::continuableAt(part->path))
            continue;
        // The path is copied before the erase, which ends the life of the iterator.
        doomed << part->path;
        m_parts.erase(part);
    }
    m_waitingAgain.clear();
    remove(doomed);
}

void RowPartFiles::rowsRemoved(const QList<int>& ids)
{
    QStringList doomed;
    for (const int id : ids) {
        // With nothing followed, the remaining ids need no work; one left in m_waitingAgain is
        // passed over by the check, which finds no part for it.
        if (m_parts.isEmpty())
            break;
        m_waitingAgain.remove(id);
        if (const auto part = m_parts.constFind(id); part != m_parts.cend()) {
            doomed << part->path;
            m_parts.erase(part);
        }
    }
    remove(doomed);
}

void RowPartFiles::remove(const QStringList& partPaths)
{
    // The paths are captured by value because the worker may run after this call has returned.
    // Sixteen paths are removed here, seventeen go to the pool as one job.
    const auto removeAll = [partPaths] {
        for (const QString& path : partPaths)
            ResumablePart::dropAt(path);
    };
    if (partPaths.size() <= kRemovalsOnThisThread)
        removeAll();
    else
        QThreadPool::globalInstance()->start(removeAll);
}
