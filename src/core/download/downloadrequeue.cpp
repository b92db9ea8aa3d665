#include "core/download/downloadrequeue.h"

#include "core/download/downloadlist.h"
#include "core/download/paralleltransfer.h"
#include "core/base/messageloop.h"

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

bool isWebPageType(const QString& type, bool withXml)
{
    const QString lower = type.toLower();
    return lower == QLatin1String("htm") || lower == QLatin1String("html") ||
           (withXml && lower == QLatin1String("xml"));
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
    if (forceUnknownType || isWebPageType(list.type(position), false))
        list.setType(position, QStringLiteral("xxx"));
    list.clearProgressTexts(position);
    deleteItemFile(list, position);
    list.setAddresses(position, ParallelTransfer::对调url(list.addresses(position)));
}

int 重新下载出错项(DownloadList& list)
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

int 重新下载文件类型为HTM和HTML项(DownloadList& list)
{
    MessageLoop::turn(0);
    int picked = 0;
    for (int position = 1; position <= list.count(); ++position) {
        if (!isFinished(list.state(position)) || !isWebPageType(list.type(position), true))
            continue;
        requeueRow(list, position, true);
        ++picked;
    }
    return picked;
}

} // namespace DownloadRequeue
