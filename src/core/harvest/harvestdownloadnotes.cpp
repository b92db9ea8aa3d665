/*
 * Listens for the end of each transfer and writes the outcome into the matching harvest row. The
 * download row is looked up by its id, its addresses lead to the harvest row, and the status
 * decides between a failure text, no change, and the full set of file details. Both lists are used
 * by reference and must outlive this object.
 */
#include "core/harvest/harvestdownloadnotes.h"

#include "core/download/downloadengine.h"
#include "core/harvest/harvestlist.h"

#include <QFileInfo>

HarvestDownloadNotes::HarvestDownloadNotes(HarvestList& harvest, DownloadEngine& engine,
                                           QObject* parent)
    : QObject(parent), m_harvest(harvest), m_engine(engine)
{
    connect(&engine, &DownloadEngine::transferEnded, this, &HarvestDownloadNotes::noteResult);
}

void HarvestDownloadNotes::noteResult(const TransferResult& result)
{
    const DownloadList& downloads = m_engine.list();
    const int position = downloads.positionOf(result.rowId);
    if (position == 0)
        return;
    int row = -1;
    // A download row can hold several addresses joined by "|"; the first one found in the harvest
    // list decides the row.
    for (const QString& address : downloads.addresses(position).split(QLatin1Char('|'))) {
        row = m_harvest.findByKey(address.trimmed());
        if (row >= 0)
            break;
    }
    if (row < 0)
        return;

    // Only Completed leaves the switch for the part below. A new status without a case would also
    // get there and be noted as a success, so it must be listed here.
    switch (result.status) {
    case TransferStatus::Completed:
        break;
    case TransferStatus::Failed:
    case TransferStatus::Broken:
    case TransferStatus::Unreplaceable:
    case TransferStatus::NothingReceived:
    case TransferStatus::Incomplete:
    case TransferStatus::HttpError:
        m_harvest.setState(row, FailedText);
        emit rowNoted(row);
        return;
    case TransferStatus::SkippedTooLarge:
    case TransferStatus::Cancelled:
    case TransferStatus::Requeued:
    case TransferStatus::SkippedExisting:
        return;
    }
    // A web page in place of the document (an expired login) is no document.
    if (result.webPage) {
        m_harvest.setState(row, FailedText);
        emit rowNoted(row);
        return;
    }
    const QFileInfo saved(downloads.fullPath(position));
    // When no file is found at the path, the received byte count stands in, with a negative one
    // raised to 0.
    const qint64 bytes = saved.isFile() ? saved.size() : qMax<qint64>(result.bytesReceived, 0);
    m_harvest.setFolder(row, saved.absolutePath() + QLatin1Char('/'));
    m_harvest.setSavedFileName(row, saved.fileName());
    // The size is kept as text with one decimal: 1536 bytes become "1.5".
    m_harvest.setSizeKB(row, QString::number(double(bytes) / 1024.0, 'f', 1));
    // The state comes last, so whoever reacts to the success text finds folder, name and size
    // already filled in.
    m_harvest.setState(row, SucceededText);
    emit rowNoted(row);
}
