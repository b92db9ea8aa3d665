/*
 * Runs up to six downloads side by side, one Downloader per slot, and turns each ending it hears
 * of into one TransferResult. start() loads an element and wires its signals to the handlers:
 * progress and body growth watch the size limit, completion and error settle the result. The
 * handlers find their row through the session's slotItems, which this code only reads, so an event
 * for a slot without a row id is dropped. A slot is unloaded before finished() goes out, so a
 * listener finds it free and can start the next job in it.
 */
#include "core/download/paralleltransfer.h"

#include "core/download/candidateaddresses.h"
#include "core/download/downloadsession.h"
#include "core/download/savetarget.h"
#include "core/files/filetypedetection.h"
#include "core/files/partfile.h"
#include "core/net/downloader.h"

#include <QFile>
#include <QTimer>
#include <cmath>

namespace {
// The percent a row shows for these counts; the transfer is whole at exactly 100.
qint64 percentOf(qint64 read, qint64 total)
{
    // Integer division rounds down: 199 of 200 gives 99, so with read no larger than total only
    // equal counts give 100. Callers make sure that total is above 0.
    return read * 100 / total;
}
} // namespace

ParallelTransfer::ParallelTransfer(DownloadSession& session, QObject* parent)
    : TransferRoad(parent), m_session(session)
{
    // The design-time element: present, never given a transfer.
    m_elements[0] = new Downloader(this);
}

ParallelTransfer::~ParallelTransfer()
{
    // Cuts the signals of elements 1 to 6, so none reaches a half-destroyed road; element 0 goes
    // with its parent.
    unloadAll();
}

void ParallelTransfer::start(int k, const TransferJob& job)
{
    if (k < 1 || k > kSlotCount)
        return;
    // A transfer still loaded here is dropped without a finished(), and its late events can't be
    // booked on the new job.
    unload(k);
    auto* element = new Downloader(this);
    m_elements[size_t(k)] = element;
    // The counts restart at -1, so what an earlier job showed in this slot can't make this one
    // look whole.
    m_slots[size_t(k)] = Slot{job, -1, -1};
    // The handlers are bound to the slot number, not to the row; the row is looked up when the
    // event arrives.
    connect(element, &Downloader::DownloadProgress, this,
            [this, k](qint64 read, qint64 total) { onDownloadProgress(k, read, total); });
    connect(element, &Downloader::DownloadComplete, this,
            [this, k](qint64 read, qint64 total) { onDownloadComplete(k, read, total); });
    connect(element, &Downloader::DownloadError, this,
            [this, k](const QString& description) { onDownloadError(k, description); });
    connect(element, &Downloader::BodyGrew, this,
            [this, k](qint64 arrived) { onBodyGrew(k, arrived); });
    element->setKeepBody(true);
    // The transfer itself stops past the size limit, so no body ever grows beyond it.
    element->setMaxBodyBytes(qint64(std::floor(job.maxFileSizeMB * 1024.0 * 1024.0)));

    // Set at each start; this class never puts it back to 0.
    m_session.transferBusy = -1;
    element->BeginDownload(CandidateAddresses::firstCandidate(job.addresses), job.targetPath,
                           job.referer);
    // The local pointer still holds if the transfer already ended inside BeginDownload(), because
    // unload() only schedules the deletion.
    if (const QString part = element->partPath(); !part.isEmpty())
        emit partOpened(job.rowId, part);
}

void ParallelTransfer::stop(int k)
{
    // Element 0 counts as loaded, so slot 0 has to be turned away separately. A stopped transfer
    // emits no finished().
    if (!isLoaded(k) || k == 0)
        return;
    // Unloading keeps a part file only when a later attempt can continue it; the target is
    // never touched.
    unload(k);
}

bool ParallelTransfer::isLoaded(int k) const
{
    // The QPointer turns null by itself if its element is deleted elsewhere.
    return k >= 0 && k <= kSlotCount && m_elements[size_t(k)];
}

Downloader* ParallelTransfer::element(int k) const
{
    return isLoaded(k) ? m_elements[size_t(k)].data() : nullptr;
}

void ParallelTransfer::unload(int k)
{
    if (k < 1 || k > kSlotCount || !m_elements[size_t(k)])
        return;
    Downloader* element = m_elements[size_t(k)];
    // The slot is emptied and the signals are cut before the cancel, so whatever the cancel raises
    // reaches no handler.
    m_elements[size_t(k)] = nullptr;
    element->disconnect(this);
    // Stop at once; the object itself goes once its own signal, if any, has returned.
    element->CancelAsyncRead();
    element->deleteLater();
}

void ParallelTransfer::unloadAll()
{
    for (int k = 1; k <= kSlotCount; ++k)
        unload(k);
}

int ParallelTransfer::loadedElementCount() const
{
    int count = 0;
    for (const auto& element : m_elements) {
        if (element)
            ++count;
    }
    return count;
}

int ParallelTransfer::rowOf(int k) const
{
    if (k < 1 || k > kSlotCount)
        return 0;
    return m_session.slotItems[size_t(k)];
}

void ParallelTransfer::onDownloadProgress(int k, qint64 bytesRead, qint64 bytesTotal)
{
    const int rowId = rowOf(k);
    // Counts without a usable total are dropped, so the slot keeps the last pair that made sense.
    if (rowId == 0 || bytesTotal <= 0 || bytesTotal < bytesRead)
        return;
    Slot& slot = m_slots[size_t(k)];
    slot.shownRead = bytesRead;
    slot.shownTotal = bytesTotal;
    emit progress({rowId, bytesRead, bytesTotal});
    // The announced length is judged, not the bytes so far, so a file that is too large ends at
    // its first usable progress event.
    if (slot.job.exceedsSizeLimit(bytesTotal)) {
        TransferResult result;
        result.rowId = rowId;
        result.status = TransferStatus::SkippedTooLarge;
        unload(k);
        emit finished(result);
    }
}

void ParallelTransfer::onBodyGrew(int k, qint64 bytesArrived)
{
    const int rowId = rowOf(k);
    // Without a length the limit is decided on what came; that part is not kept.
    if (rowId == 0 || !m_slots[size_t(k)].job.exceedsSizeLimit(bytesArrived))
        return;
    TransferResult result;
    result.rowId = rowId;
    result.status = TransferStatus::SkippedTooLarge;
    unload(k);
    emit finished(result);
}

void ParallelTransfer::onDownloadComplete(int k, qint64 bytesRead, qint64 bytesTotal)
{
    const int rowId = rowOf(k);
    if (rowId == 0)
        return;
    Slot& slot = m_slots[size_t(k)];
    TransferResult result;
    result.rowId = rowId;
    // Unusable final counts leave the last shown pair to decide. After 500 of 1000 a completion
    // with total 0 is judged at 50 percent and is Incomplete; after 1000 of 1000 it is still
    // whole.
    if (bytesTotal > 0 && bytesTotal >= bytesRead) {
        slot.shownRead = bytesRead;
        slot.shownTotal = bytesTotal;
        result.bytesReceived = bytesRead;
        result.bytesExpected = bytesTotal;
    }
    // Whole only when the counts last shown reach exactly 100 percent.
    const bool whole = slot.shownTotal > 0 && percentOf(slot.shownRead, slot.shownTotal) == 100;
    result.status = whole ? TransferStatus::Completed : TransferStatus::Incomplete;
    if (!whole)
        result.errorText = QStringLiteral("数据不完整");
    Downloader* loaded = element(k);
    // The body has to be taken before unload(), after which element(k) answers null. From here on
    // this function owns it.
    std::unique_ptr<PartFile> body = loaded ? loaded->takeBody() : nullptr;
    unload(k);
    // unload() leaves m_slots alone, so the job is still there to be read and to receive the final
    // name and type.
    TransferJob& job = slot.job;
    if (whole && body) {
        const SaveTarget::Outcome outcome = SaveTarget::place(
            *body, job.folder, job.name, job.type, job.duplicateRule, m_session.targets, rowId);
        job.name = outcome.name;
        job.type = outcome.type;
        switch (outcome.kind) {
        case SaveTarget::Outcome::Placed:
            break;
        case SaveTarget::Outcome::Existing:
            result.status = TransferStatus::SkippedExisting;
            // The row reports the length of the file already on disk, not of the body just
            // fetched.
            result.bytesReceived = outcome.existingLength;
            break;
        case SaveTarget::Outcome::Unreplaceable:
            result.status = TransferStatus::Unreplaceable;
            result.bytesReceived = outcome.existingLength;
            break;
        case SaveTarget::Outcome::Failed:
            result.status = TransferStatus::Broken;
            result.errorText = QStringLiteral("无法写入文件");
            break;
        }
    } else if (whole) {
        // The file already lies under the row's name: only its type is corrected.
        FileTypeDetection::correctFileType(job.folder, &job.name, &job.type);
    }
    result.folder = job.folder;
    result.savedName = job.name;
    result.detectedType = job.type;
    result.webPage = result.status == TransferStatus::Completed &&
                     FileTypeDetection::isWebPageType(job.type, FileTypeDetection::XmlCounts::No);
    emit finished(result);
}

void ParallelTransfer::onDownloadError(int k, const QString& description)
{
    const int rowId = rowOf(k);
    if (rowId == 0)
        return;
    TransferResult result;
    result.rowId = rowId;
    // The element is asked for its reason while it is still loaded. The error text comes from it,
    // but the status below is read from the signal's description alone.
    const Downloader* failed = element(k);
    result.errorText = failed ? failed->failureReason() : description;
    result.httpStatus = Downloader::httpStatusOf(description);
    // An HTTP status decides first, then the broken-transfer text; any other description counts as
    // Failed.
    if (result.httpStatus != 0)
        result.status = TransferStatus::HttpError;
    else if (description == Downloader::brokenText())
        result.status = TransferStatus::Broken;
    else
        result.status = TransferStatus::Failed;
    unload(k);
    emit finished(result);
}
