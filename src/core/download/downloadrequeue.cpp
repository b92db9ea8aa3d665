#include "core/download/downloadrequeue.h"

#include "core/base/messageloop.h"
#include "core/download/candidateaddresses.h"
#include "core/download/downloadlist.h"
#include "core/files/filenames.h"
#include "core/files/filetypedetection.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <functional>
#include <optional>

namespace DownloadRequeue {

namespace {
void deleteItemFile(const DownloadList& list, int rowId)
{
    const QString path = list.fullPath(rowId);
    if (QFileInfo(path).isFile())
        QFile::remove(path);
}

bool isFinished(DownloadState state)
{
    return state == DownloadState::Failed || state == DownloadState::Completed;
}

// Whole numbers may be written with thousands separators.
std::optional<double> countOf(const QString& text)
{
    QString digits = text;
    digits.remove(QLatin1Char(','));
    if (!FileUtils::isNumericText(digits))
        return std::nullopt;
    return digits.trimmed().toDouble();
}

// Walks every row once (the message loop turns first) and re-queues those picked, with
// one change for views at the end.
int requeueWhere(DownloadList& list, const std::function<bool(const DownloadItem&)>& picked,
                 const Allowed& allowed = {}, bool forceUnknownType = false)
{
    MessageLoop::turn(0);
    QList<int> ids;
    for (const DownloadItem& row : list.items()) {
        if (picked(row) && (!allowed || allowed(row.id)))
            ids << row.id;
    }
    const DownloadList::Batch batch(list);
    for (const int id : std::as_const(ids))
        requeueRow(list, id, forceUnknownType);
    return int(ids.size());
}
} // namespace

void requeueRow(DownloadList& list, int rowId, bool forceUnknownType)
{
    if (!list.contains(rowId))
        return;
    deleteItemFile(list, rowId);
    list.setState(rowId, DownloadState::Waiting);
    if (forceUnknownType ||
        FileTypeDetection::isWebPageType(list.type(rowId), FileTypeDetection::XmlCounts::No))
        list.setType(rowId, QStringLiteral("xxx"));
    list.clearProgressTexts(rowId);
    deleteItemFile(list, rowId);
    list.setAddresses(rowId, CandidateAddresses::rotateCandidates(list.addresses(rowId)));
}

int requeueFailed(DownloadList& list, const Allowed& allowed)
{
    if (list.countInState(DownloadState::Failed) == 0)
        return 0;
    return requeueWhere(
        list, [](const DownloadItem& row) { return row.state == DownloadState::Failed; }, allowed);
}

int requeueWebPages(DownloadList& list, const Allowed& allowed)
{
    return requeueWhere(
        list,
        [](const DownloadItem& row) {
            return isFinished(row.state) &&
                   FileTypeDetection::isWebPageType(row.type, FileTypeDetection::XmlCounts::Yes);
        },
        allowed, true);
}

int requeueSelected(DownloadList& list, const QList<int>& rowIds)
{
    const QSet<int> chosen(rowIds.cbegin(), rowIds.cend());
    return requeueWhere(list, [&chosen](const DownloadItem& row) {
        return chosen.contains(row.id) && isFinished(row.state);
    });
}

int requeueFailedAndWebPages(DownloadList& list)
{
    return requeueWhere(list, [](const DownloadItem& row) {
        return row.state == DownloadState::Failed ||
               (row.state == DownloadState::Completed &&
                FileTypeDetection::isWebPageType(row.type, FileTypeDetection::XmlCounts::No));
    });
}

int requeueSmallerThan(DownloadList& list, double limit)
{
    return requeueWhere(list, [limit](const DownloadItem& row) {
        if (!isFinished(row.state))
            return false;
        const std::optional<double> size = countOf(row.sizeText);
        const std::optional<double> received = countOf(row.receivedText);
        return size && received && *size == *received && *size < limit;
    });
}

} // namespace DownloadRequeue
