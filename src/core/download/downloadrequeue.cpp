#include "core/download/downloadrequeue.h"

#include "core/base/messageloop.h"
#include "core/download/candidateaddresses.h"
#include "core/download/downloadlist.h"
#include "core/files/filenames.h"
#include "core/files/filetypedetection.h"

#include <QFile>
#include <QFileInfo>
#include <functional>
#include <optional>

namespace DownloadRequeue {

namespace {
void deleteItemFile(const DownloadList& list, int position)
{
    const QString path = list.fullPath(position);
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

// Walks every row once (the message loop turns first) and re-queues those picked.
int requeueWhere(DownloadList& list, const std::function<bool(int position)>& picked,
                 bool forceUnknownType = false)
{
    MessageLoop::turn(0);
    int count = 0;
    for (int position = 1; position <= list.count(); ++position) {
        if (!picked(position))
            continue;
        requeueRow(list, position, forceUnknownType);
        ++count;
    }
    return count;
}
} // namespace

void requeueRow(DownloadList& list, int position, bool forceUnknownType)
{
    if (!list.isValidPosition(position))
        return;
    deleteItemFile(list, position);
    list.setState(position, DownloadState::Waiting);
    if (forceUnknownType ||
        FileTypeDetection::isWebPageType(list.type(position), FileTypeDetection::XmlCounts::No))
        list.setType(position, QStringLiteral("xxx"));
    list.clearProgressTexts(position);
    deleteItemFile(list, position);
    list.setAddresses(position, CandidateAddresses::rotateCandidates(list.addresses(position)));
}

int requeueFailed(DownloadList& list)
{
    return requeueWhere(
        list, [&list](int position) { return list.state(position) == DownloadState::Failed; });
}

int requeueWebPages(DownloadList& list)
{
    return requeueWhere(
        list,
        [&list](int position) {
            return isFinished(list.state(position)) &&
                   FileTypeDetection::isWebPageType(list.type(position),
                                                    FileTypeDetection::XmlCounts::Yes);
        },
        true);
}

int requeueSelected(DownloadList& list, const QList<int>& positions)
{
    return requeueWhere(list, [&list, &positions](int position) {
        return positions.contains(position) && isFinished(list.state(position));
    });
}

int requeueFailedAndWebPages(DownloadList& list)
{
    return requeueWhere(list, [&list](int position) {
        const DownloadState state = list.state(position);
        return state == DownloadState::Failed ||
               (state == DownloadState::Completed &&
                FileTypeDetection::isWebPageType(list.type(position),
                                                 FileTypeDetection::XmlCounts::No));
    });
}

int requeueSmallerThan(DownloadList& list, double limit)
{
    return requeueWhere(list, [&list, limit](int position) {
        if (!isFinished(list.state(position)))
            return false;
        const std::optional<double> size = countOf(list.sizeText(position));
        const std::optional<double> received = countOf(list.receivedText(position));
        return size && received && *size == *received && *size < limit;
    });
}

} // namespace DownloadRequeue
