/*
 * Carries out the commands a user gives on the download list, such as requeueing, removing,
 * sorting, opening, exporting and checking files. View positions are turned into row ids first and
 * the work then goes by id, because positions shift as rows come and go. Commands that must not
 * run beside a transfer ask refusedWhileActive() or test the engine's state themselves, and leave
 * before changing the list. Many walks run between setListVisible(false) and setListVisible(true),
 * through withListHidden() or countWithListHidden(), and some hold a DownloadList::Batch so that
 * views get one update.
 */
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
#include <QSet>

namespace {

constexpr qint64 kLargestTextFileKB = 2048;

// Deletes the row's file if there is one. The isFile() test makes a missing path, or a folder of
// the same name, a quiet no-op.
void deleteFileOf(const DownloadItem& row)
{
    const QString path = row.fullPath();
    if (QFileInfo(path).isFile())
        QFile::remove(path);
}

// Waiting and Downloading rows are left out, so deleteWebPageFiles() doesn't touch a file still to
// be fetched or being written. Xml counts as a page here, unlike in the list's own page counter.
bool isWebPageRow(const DownloadItem& row)
{
    return (row.state == DownloadState::Failed || row.state == DownloadState::Completed) &&
           FileTypeDetection::isWebPageType(row.type, FileTypeDetection::XmlCounts::Yes);
}

} // namespace

DownloadListCommands::DownloadListCommands(DownloadEngine& engine) : m_engine(engine)
{
}

int DownloadListCommands::rowAt(int position) const
{
    return m_engine.list().idAt(position);
}

// True means the command must stop: the user has already been told why, so callers return without
// a message of their own.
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
    const QList<int> ids = m_engine.list().idsAt(positions);
    return countWithListHidden(
        [&ids](DownloadList& list) { return DownloadRequeue::requeueSelected(list, ids); });
}

int DownloadListCommands::requeueFailed()
{
    return countWithListHidden(
        [](DownloadList& list) { return DownloadRequeue::requeueFailed(list); });
}

int DownloadListCommands::requeueWebPages()
{
    return countWithListHidden(
        [](DownloadList& list) { return DownloadRequeue::requeueWebPages(list); });
}

int DownloadListCommands::requeueFailedAndWebPages()
{
    return countWithListHidden(DownloadRequeue::requeueFailedAndWebPages);
}

int DownloadListCommands::requeueSmallerThan()
{
    const std::optional<QString> answer = Prompter::instance().inputBox(
        QStringLiteral("请输入数字："), AppConfig::programTitle(), {});
    // A cancelled box gives no value and is treated like text that isn't a number: 0 comes back
    // and the list is not touched.
    if (!answer || !FileUtils::isNumericText(*answer))
        return 0;
    const double limit = answer->trimmed().toDouble();
    return countWithListHidden(
        [limit](DownloadList& list) { return DownloadRequeue::requeueSmallerThan(list, limit); });
}

// False means refused; true is returned even when no row matched. The count shown is read after
// the removal.
bool DownloadListCommands::removeWhere(const std::function<bool(const DownloadItem&)>& matches)
{
    if (refusedWhileActive())
        return false;
    DownloadList& list = m_engine.list();
    withListHidden([&] { list.removeIf(matches); });
    showRowCount(list.count());
    return true;
}

bool DownloadListCommands::removeSelected(const QList<int>& positions)
{
    const QList<int> ids = m_engine.list().idsAt(positions);
    const QSet<int> chosen(ids.cbegin(), ids.cend());
    return removeWhere([&chosen](const DownloadItem& row) { return chosen.contains(row.id); });
}

bool DownloadListCommands::removeFailed()
{
    return removeWhere([](const DownloadItem& row) { return row.state == DownloadState::Failed; });
}

bool DownloadListCommands::removeCompleted()
{
    return removeWhere(
        [](const DownloadItem& row) { return row.state == DownloadState::Completed; });
}

bool DownloadListCommands::clearAll()
{
    // Checked before the question, so the user isn't asked to confirm something that would then be
    // refused.
    if (refusedWhileActive())
        return false;
    if (!Prompt::askPlain(QStringLiteral("您确定要清空列表的所有信息吗？")))
        return false;
    withListHidden([this] { m_engine.list().clear(); });
    showRowCount(0);
    return true;
}

// Counts matching rows, whether or not a file was found on disk. The rows stay in the list with
// their state unchanged.
int DownloadListCommands::deleteFilesWhere(const std::function<bool(const DownloadItem&)>& matches)
{
    return countWithListHidden([&matches](DownloadList& list) {
        int count = 0;
        for (const DownloadItem& row : list.items()) {
            if (matches(row)) {
                deleteFileOf(row);
                ++count;
            }
        }
        return count;
    });
}

int DownloadListCommands::deleteWebPageFiles()
{
    return deleteFilesWhere(isWebPageRow);
}

int DownloadListCommands::deleteFailedFiles()
{
    return deleteFilesWhere(
        [](const DownloadItem& row) { return row.state == DownloadState::Failed; });
}

bool DownloadListCommands::cancelSelected(const QList<int>& positions)
{
    MessageLoop::turn(0);
    if (m_engine.session().transferBusy) {
        Prompt::error(QStringLiteral("停止下载后方可设置！"));
        return false;
    }
    DownloadList& list = m_engine.list();
    const QList<int> ids = list.idsAt(positions);
    withListHidden([&] {
        // The batch ends with the lambda, so its one dataChanged is sent before the list is shown
        // again.
        const DownloadList::Batch batch(list);
        for (const int id : ids) {
            // Failed takes the row out of nextWaiting()'s reach; rows that are Downloading,
            // Completed or already Failed stay as they are.
            if (list.state(id) == DownloadState::Waiting)
                list.setState(id, DownloadState::Failed);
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
    // Flipped on each accepted call, whichever column it is for; the refusals above return first
    // and so keep the direction. Column 1 is passed on as Name and column 6 as Folder.
    m_sortOrder = m_sortOrder == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    DownloadListOrder::sortByColumn(m_engine.list(), DownloadList::Column(column - 1), m_sortOrder);
    return true;
}

void DownloadListCommands::openFile(int position)
{
    const int id = rowAt(position);
    if (id == 0)
        return;
    const QString path = m_engine.list().fullPath(id);
    if (!FileUtils::fileExists(path)) {
        Prompt::error(QStringLiteral("该文件不存在！"));
        return;
    }
    Shell::openFile(path);
}

void DownloadListCommands::openFolder(int position)
{
    const int id = rowAt(position);
    if (id == 0)
        return;
    const DownloadList& list = m_engine.list();
    const QString folder = list.folder(id);
    if (!FileUtils::folderExists(folder)) {
        Prompt::error(QStringLiteral("文件夹不存在！"));
        return;
    }
    const QString path = list.fullPath(id);
    if (!FileUtils::fileExists(path)) {
        Shell::openUrl(FileUtils::withSlashes(folder));
        return;
    }
    if (!Shell::openFolderAndSelect(path))
        Prompt::error(QStringLiteral("打开失败！"));
}

void DownloadListCommands::openInTextEditor(int position)
{
    const int id = rowAt(position);
    if (id == 0)
        return;
    const QString path = m_engine.list().fullPath(id);
    if (!FileUtils::fileExists(path)) {
        Prompt::error(QStringLiteral("该文件不存在！"));
        return;
    }
    // Compared as doubles so that a fraction of a KB counts: 2,097,152 bytes give 2048.0 and pass,
    // one byte more is refused.
    if (double(QFileInfo(path).size()) / 1024.0 > double(kLargestTextFileKB)) {
        Prompt::error(QStringLiteral("该文件太大，超过了2M，不便于用记事本打开！"));
        return;
    }
    Shell::openInTextEditor(path);
}

void DownloadListCommands::copyName(int position)
{
    if (const int id = rowAt(position))
        Prompter::instance().setClipboardText(m_engine.list().name(id));
}

void DownloadListCommands::openAddress(int position)
{
    // The row's key may be several candidates joined by "|"; the first is the one opened.
    if (const int id = rowAt(position))
        Shell::openUrl(CandidateAddresses::firstCandidate(m_engine.list().addresses(id)));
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
    // One name per line without its extension. When unfinishedOnly skips every row the text is
    // empty, and an empty file is still written.
    QByteArray text;
    for (const DownloadItem& row : list.items()) {
        if (unfinishedOnly && row.state == DownloadState::Completed)
            continue;
        text += row.name.toUtf8() + "\r\n";
    }
    // A failed write leaves an existing file as it was.
    QSaveFile file(path);
    // The target is replaced by commit(); leaving earlier on a failed open or short write drops
    // the temporary file.
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
        Prompt::error(file.errorString());
        return false;
    }
    return true;
}

void DownloadListCommands::activateRow(int position)
{
    const int id = rowAt(position);
    if (id == 0)
        return;
    DownloadList& list = m_engine.list();
    switch (list.state(id)) {
    case DownloadState::Completed:
        Shell::openFile(list.fullPath(id)); // says "文件不存在！" when it is gone
        break;
    case DownloadState::Failed:
        // The leftover file is dealt with before setState() announces the row as Waiting. That
        // call also lowers the list's bound, which lets nextWaiting() find the row again.
        deleteFileOf(list.item(id));
        list.setState(id, DownloadState::Waiting);
        list.clearProgressTexts(id);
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
    DownloadList& list = m_engine.list();
    int corrected = 0;
    {
        // The inner block ends the batch before the message box opens, so views have been told of
        // the corrected rows by then.
        const DownloadList::Batch batch(list);
        for (const int id : list.ids()) {
            QString name = list.name(id);
            QString type = list.type(id);
            // name and type are passed by pointer and may be rewritten; false leaves the row as it
            // is.
            if (!FileTypeDetection::correctFileType(list.folder(id), &name, &type))
                continue;
            list.setType(id, type);
            list.setName(id, name);
            ++corrected;
        }
    }
    Prompt::info(FileTypeDetection::correctedMessage(corrected));
}

void DownloadListCommands::checkFilesExist()
{
    DownloadList& list = m_engine.list();
    const DownloadList::Batch batch(list);
    for (const int id : list.ids()) {
        // A row whose file exists keeps its text. The note also takes a row out of untriedCount(),
        // since its percentText is no longer empty.
        if (!FileUtils::fileExists(list.fullPath(id)))
            list.setPercentText(id, QStringLiteral("不存在"));
    }
}
