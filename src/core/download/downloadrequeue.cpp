#include "core/download/downloadrequeue.h"

#include "core/base/messageloop.h"
#include "core/download/candidateaddresses.h"
#include "core/download/downloadlist.h"
#include "core/files/filetypedetection.h"

#include <QFile>
#include <QFileInfo>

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
    MessageLoop::turn(0);
    int picked = 0;
    for (int position = 1; position <= list.count(); ++position) {
        if (list.state(position) != DownloadState::Failed)
            continue;
        requeueRow(list, position);
        ++picked;
    }
    return picked;
}

int requeueWebPages(DownloadList& list)
{
    MessageLoop::turn(0);
    int picked = 0;
    for (int position = 1; position <= list.count(); ++position) {
        if (!isFinished(list.state(position)) ||
            !FileTypeDetection::isWebPageType(list.type(position),
                                              FileTypeDetection::XmlCounts::Yes))
            continue;
        requeueRow(list, position, true);
        ++picked;
    }
    return picked;
}

} // namespace DownloadRequeue
