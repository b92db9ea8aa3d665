#include "core/download/downloadlistcommands.h"

#include "core/base/appconfig.h"
#include "core/base/desktop.h"
#include "core/base/messageloop.h"
#include "core/base/prompter.h"
#include "core/download/candidateaddresses.h"
#include "core/download/downloadengine.h"
#include "core/download/downloadlistorder.h"
#include "core/download/downloadrequeue.h"
#include "core/files/filetypedetection.h"
#include "core/files/fileutils.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

constexpr qint64 kLargestTextFileKB = 2048;

void deleteFileOf(const DownloadList& list, int position)
{
    const QString path = list.fullPath(position);
    if (QFileInfo(path).isFile())
        QFile::remove(path);
}

bool isWebPageRow(const DownloadList& list, int position)
{
    const DownloadState state = list.state(position);
    return (state == DownloadState::Failed || state == DownloadState::Completed) &&
           FileTypeDetection::isWebPageType(list.type(position), FileTypeDetection::XmlCounts::Yes);
}

} // namespace

DownloadListCommands::DownloadListCommands(DownloadEngine& engine) : m_engine(engine)
{
}

bool DownloadListCommands::validPosition(int position) const
{
    return m_engine.list().isValidPosition(position);
}

bool DownloadListCommands::refusedWhileActive() const
{
    if (!m_engine.scheduler().transferMayBeActive())
        return false;
    Prompt::info(QStringLiteral("停止下载以后，才能执行此操作！"));
    return true;
}

void DownloadListCommands::withListHidden(const std::function<void()>& walk)
{
    setListVisible(false);
    walk();
    setListVisible(true);
}

int DownloadListCommands::countWithListHidden(const std::function<int(DownloadList&)>& walk)
{
    int count = 0;
    withListHidden([&] { count = walk(m_engine.list()); });
    return count;
}

int DownloadListCommands::requeueSelected(const QList<int>& positions)
{
    return countWithListHidden([&positions](DownloadList& list) {
        return DownloadRequeue::requeueSelected(list, positions);
    });
}

int DownloadListCommands::requeueFailed()
{
    return countWithListHidden(DownloadRequeue::requeueFailed);
}

int DownloadListCommands::requeueWebPages()
{
    return countWithListHidden(DownloadRequeue::requeueWebPages);
}

int DownloadListCommands::requeueFailedAndWebPages()
{
    return countWithListHidden(DownloadRequeue::requeueFailedAndWebPages);
}

int DownloadListCommands::requeueSmallerThan()
{
    const std::optional<QString> answer = Prompter::instance().inputBox(
        QStringLiteral("请输入数字："), AppConfig::programTitle(), {});
    if (!answer || !FileUtils::isNumericText(*answer))
        return 0;
    const double limit = answer->trimmed().toDouble();
    return countWithListHidden(
        [limit](DownloadList& list) { return DownloadRequeue::requeueSmallerThan(list, limit); });
}

bool DownloadListCommands::removeWhere(const std::function<bool(int position)>& matches)
{
    if (refusedWhileActive())
        return false;
    DownloadList& list = m_engine.list();
    withListHidden([&] {
        QList<int> ids;
        for (int position = 1; position <= list.count(); ++position) {
            if (matches(position))
                ids << list.idAt(position);
        }
        for (const int id : ids)
            list.removeAt(list.positionOf(id));
    });
    showRowCount(list.count());
    return true;
}

bool DownloadListCommands::removeSelected(const QList<int>& positions)
{
    return removeWhere([&positions](int position) { return positions.contains(position); });
}

bool DownloadListCommands::removeFailed()
{
    const DownloadList& list = m_engine.list();
    return removeWhere(
        [&list](int position) { return list.state(position) == DownloadState::Failed; });
}

bool DownloadListCommands::removeCompleted()
{
    const DownloadList& list = m_engine.list();
    return removeWhere(
        [&list](int position) { return list.state(position) == DownloadState::Completed; });
}

bool DownloadListCommands::clearAll()
{
    if (refusedWhileActive())
        return false;
    if (!Prompt::askPlain(QStringLiteral("您确定要清空列表的所有信息吗？")))
        return false;
    withListHidden([this] { m_engine.list().clear(); });
    showRowCount(0);
    return true;
}

int DownloadListCommands::deleteFilesWhere(const std::function<bool(int position)>& matches)
{
    return countWithListHidden([&matches](DownloadList& list) {
        int count = 0;
        for (int position = 1; position <= list.count(); ++position) {
            if (matches(position)) {
                deleteFileOf(list, position);
                ++count;
            }
        }
        return count;
    });
}

int DownloadListCommands::deleteWebPageFiles()
{
    const DownloadList& list = m_engine.list();
    return deleteFilesWhere([&list](int position) { return isWebPageRow(list, position); });
}

int DownloadListCommands::deleteFailedFiles()
{
    const DownloadList& list = m_engine.list();
    return deleteFilesWhere(
        [&list](int position) { return list.state(position) == DownloadState::Failed; });
}

bool DownloadListCommands::cancelSelected(const QList<int>& positions)
{
    MessageLoop::turn(0);
    if (m_engine.session().transferBusy) {
        Prompt::error(QStringLiteral("停止下载后方可设置！"));
        return false;
    }
    DownloadList& list = m_engine.list();
    withListHidden([&] {
        for (const int position : positions) {
            if (list.state(position) == DownloadState::Waiting)
                list.setState(position, DownloadState::Failed);
        }
    });
    return true;
}

bool DownloadListCommands::shuffle()
{
    if (refusedWhileActive())
        return false;
    withListHidden([this] { DownloadListOrder::shuffle(m_engine.list()); });
    Prompt::info(QStringLiteral("随机排序完成！"));
    return true;
}

bool DownloadListCommands::sortByColumn(int column)
{
    if (m_engine.scheduler().isRunning() || m_engine.session().transferBusy) {
        Prompt::info(QStringLiteral("停止下载后方可排序！"));
        return false;
    }
    if (column < 1 || column > DownloadList::ColumnCount)
        return false;
    m_sortOrder = m_sortOrder == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    DownloadListOrder::sortByColumn(m_engine.list(), DownloadList::Column(column - 1), m_sortOrder);
    return true;
}

void DownloadListCommands::openFile(int position)
{
    if (!validPosition(position))
        return;
    const QString path = m_engine.list().fullPath(position);
    if (!FileUtils::fileExists(path)) {
        Prompt::error(QStringLiteral("该文件不存在！"));
        return;
    }
    Shell::openFile(path);
}

void DownloadListCommands::openFolder(int position)
{
    if (!validPosition(position))
        return;
    const DownloadList& list = m_engine.list();
    const QString folder = list.folder(position);
    if (!FileUtils::folderExists(folder)) {
        Prompt::error(QStringLiteral("文件夹不存在！"));
        return;
    }
    const QString path = list.fullPath(position);
    if (!FileUtils::fileExists(path)) {
        Shell::openUrl(FileUtils::withSlashes(folder));
        return;
    }
    if (!Shell::openFolderAndSelect(path))
        Prompt::error(QStringLiteral("打开失败！"));
}

void DownloadListCommands::openInTextEditor(int position)
{
    if (!validPosition(position))
        return;
    const QString path = m_engine.list().fullPath(position);
    if (!FileUtils::fileExists(path)) {
        Prompt::error(QStringLiteral("该文件不存在！"));
        return;
    }
    if (double(QFileInfo(path).size()) / 1024.0 > double(kLargestTextFileKB)) {
        Prompt::error(QStringLiteral("该文件太大，超过了2M，不便于用记事本打开！"));
        return;
    }
    Shell::openInTextEditor(path);
}

void DownloadListCommands::copyName(int position)
{
    if (validPosition(position))
        Prompter::instance().setClipboardText(m_engine.list().name(position));
}

void DownloadListCommands::openAddress(int position)
{
    if (validPosition(position))
        Shell::openUrl(CandidateAddresses::firstCandidate(m_engine.list().addresses(position)));
}

bool DownloadListCommands::exportNames(bool unfinishedOnly)
{
    const DownloadList& list = m_engine.list();
    if (list.isEmpty())
        return false;
    const QString path = Prompter::instance().saveFileName(QStringLiteral("导出名称"), QString(),
                                                           QStringLiteral("*.txt"));
    if (path.isEmpty())
        return false;
    QByteArray text;
    for (const DownloadItem& row : list.items()) {
        if (unfinishedOnly && row.state == DownloadState::Completed)
            continue;
        text += row.name.toUtf8() + "\r\n";
    }
    // A failed write leaves an existing file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
        Prompt::error(file.errorString());
        return false;
    }
    return true;
}

void DownloadListCommands::activateRow(int position)
{
    if (!validPosition(position))
        return;
    DownloadList& list = m_engine.list();
    switch (list.state(position)) {
    case DownloadState::Completed:
        Shell::openFile(list.fullPath(position)); // says "文件不存在！" when it is gone
        break;
    case DownloadState::Failed:
        deleteFileOf(list, position);
        list.setState(position, DownloadState::Waiting);
        list.clearProgressTexts(position);
        break;
    case DownloadState::Waiting:
    case DownloadState::Downloading:
        break;
    }
}

void DownloadListCommands::showFileType()
{
    const QString path = Prompter::instance().openFileName(QStringLiteral("打开文件判断类型"),
                                                           QString(), QStringLiteral("*.*"));
    if (path.isEmpty())
        return;
    Prompt::info(FileTypeDetection::typeMessage(FileTypeDetection::detectFileType(path)));
}

void DownloadListCommands::correctFileTypes()
{
    if (refusedWhileActive())
        return;
    const int corrected = FileTypeDetection::correctAll(m_engine.list());
    Prompt::info(FileTypeDetection::correctedMessage(corrected));
}

void DownloadListCommands::checkFilesExist()
{
    FileTypeDetection::markMissingFiles(m_engine.list());
}
