/*
 * Runs the search window's commands by joining prompts, the harvest list and the file system. A
 * clearing command tests the analysis flag first, then changes the list, then reports how many
 * rows are left. The two open commands check the row index before they read an entry, and both
 * exports pass their text through one save path of asking, writing and reporting the size. The
 * object keeps references to the list and to the flag, so both must outlive it, and a change of
 * the flag counts from the next command on.
 */
#include "core/harvest/harvestlistcommands.h"

#include "core/base/appconfig.h"
#include "core/base/desktop.h"
#include "core/base/prompter.h"
#include "core/files/fileutils.h"
#include "core/harvest/harvestlist.h"

#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>

namespace {

// Asks for a file to save to; adds the default extension when the name has none.
QString chooseSaveFile(const QString& title, const QString& extension)
{
    const QString filter = QStringLiteral("*.") + extension;
    return Prompt::withDefaultSuffix(Prompter::instance().saveFileName(title, QString(), filter),
                                     filter);
}

// Replaces the file with the text (UTF-8); an existing file survives a failed write.
bool writeWholeFile(const QString& path, const QString& text)
{
    // QSaveFile writes to a temporary file and puts it in place of the target at commit(); on an
    // early return its destructor throws the temporary file away.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = text.toUtf8();
    // Compared in bytes, not in characters: "成功" is 2 characters but 6 bytes in UTF-8.
    if (file.write(bytes) != bytes.size())
        return false;
    return file.commit();
}

void showSavedMessage(const QString& path)
{
    // The size is read from the disk, so call this after the commit. 1536 bytes show as "1.5KB";
    // the fixed English locale keeps the point as decimal separator on every system.
    const double kb = double(QFileInfo(path).size()) / 1024.0;
    Prompt::info(QStringLiteral("保存文件完毕：") + QLocale(QLocale::English).toString(kb, 'f', 1) +
                 QStringLiteral("KB"));
}

bool saveText(const QString& title, const QString& extension, const QString& text)
{
    const QString path = chooseSaveFile(title, extension);
    // An empty path ends the command before any file is touched. False therefore stands for
    // "nothing was saved", whichever of the two steps ended it.
    if (path.isEmpty() || !writeWholeFile(path, text))
        return false;
    showSavedMessage(path);
    return true;
}

} // namespace

HarvestListCommands::HarvestListCommands(HarvestList& list, const qint16& analysisStop)
    : m_list(list), m_analysisStop(analysisStop)
{
}

bool HarvestListCommands::refusedWhileAnalysing() const
{
    // Zero means an analysis is running; any other value lets the command go on.
    if (m_analysisStop != 0)
        return false;
    Prompt::error(QStringLiteral("正在分析，不能清除！"));
    return true;
}

// Both callbacks are called without a test, so they must stay callable: an empty std::function
// would throw here. The count is read after the removal so that the label shows what is left.
void HarvestListCommands::removeWithListHidden(const std::function<void()>& remove)
{
    setListVisible(false);
    remove();
    setListVisible(true);
    showRowCount(m_list.count());
}

bool HarvestListCommands::removeSelected(const QList<int>& selectedRows)
{
    if (refusedWhileAnalysing())
        return false;
    removeWithListHidden([&] { m_list.removeRowList(selectedRows); });
    return true;
}

bool HarvestListCommands::removeSucceeded()
{
    if (refusedWhileAnalysing())
        return false;
    removeWithListHidden([&] {
        m_list.removeRowsWhere([](const ResourceEntry& entry) {
            // A prefix test, so a state with more text after "成功" counts too, while an empty state
            // keeps its row.
            return entry.state.startsWith(QStringLiteral("成功"));
        });
    });
    return true;
}

bool HarvestListCommands::removeTitlesContaining()
{
    return removeTitlesMatching(true);
}

bool HarvestListCommands::removeTitlesNotContaining()
{
    return removeTitlesMatching(false);
}

// One predicate serves both commands by comparing the match with the flag. For the answer "abc"
// the title "ABC-1" matches; it is removed when containing is true and kept when it is false.
bool HarvestListCommands::removeTitlesMatching(bool containing)
{
    if (refusedWhileAnalysing())
        return false;
    const std::optional<QString> answer = Prompter::instance().inputBox(
        QStringLiteral("请输入指定字符："), AppConfig::programTitle(), QString());
    // An empty text must stop here, because contains() finds it in every title and the containing
    // command would empty the list. The result is still true, since false is kept for a refusal.
    if (!answer || answer->isEmpty()) {
        showRowCount(m_list.count());
        return true;
    }
    removeWithListHidden([&] {
        m_list.removeRowsWhere([&](const ResourceEntry& entry) {
            return entry.title.contains(*answer, Qt::CaseInsensitive) == containing;
        });
    });
    return true;
}

bool HarvestListCommands::clearAll()
{
    if (refusedWhileAnalysing())
        return false;
    if (Prompt::ask(QStringLiteral("您确定要清空辛辛苦苦搜索的列表数据吗？")))
        m_list.clear();
    showRowCount(m_list.count());
    return true;
}

// The row must be valid; callers check it first. With an empty savedFileName the result is just
// the folder with a slash, so callers test the name as well.
QString HarvestListCommands::savedFilePath(int row) const
{
    const ResourceEntry& entry = m_list.entry(row);
    QString folder = FileUtils::withSlashes(entry.folder);
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder + entry.savedFileName;
}

void HarvestListCommands::openDownloadedFile(int row)
{
    if (row < 0 || row >= m_list.count())
        return;
    if (m_list.entry(row).savedFileName.isEmpty()) {
        Prompt::error(QStringLiteral("该文件还没有下载！"));
        return;
    }
    const QString path = savedFilePath(row);
    if (!FileUtils::fileExists(path)) {
        Prompt::error(QStringLiteral("该文件不存在！"));
        return;
    }
    Shell::openFile(path);
}

void HarvestListCommands::openFileLocation(int row)
{
    if (row < 0 || row >= m_list.count())
        return;
    const QString folder = m_list.entry(row).folder;
    if (!FileUtils::folderExists(folder)) {
        Prompt::error(QStringLiteral("文件夹不存在！"));
        return;
    }
    const QString path = savedFilePath(row);
    // The name is tested before the path because an empty name would make the path point at the
    // folder itself. A row that is not downloaded, or whose file has gone, falls through to
    // opening the plain folder.
    if (!m_list.entry(row).savedFileName.isEmpty() && FileUtils::fileExists(path)) {
        if (!Shell::openFolderAndSelect(path))
            Prompt::error(QStringLiteral("打开失败！"));
        return;
    }
    Shell::openUrl(FileUtils::withSlashes(folder));
}

bool HarvestListCommands::exportNames()
{
    if (m_list.isEmpty())
        return false;
    QString text;
    for (const ResourceEntry& entry : m_list.entries()) {
        // One line per row, whatever the title holds.
        text += FileUtils::removeLineBreaks(entry.title) + QLatin1Char('.') + entry.type +
                QStringLiteral("\r\n");
    }
    return saveText(QStringLiteral("导出数据"), QStringLiteral("txt"), text);
}

bool HarvestListCommands::savePageSource(const QString& markup)
{
    if (markup.isEmpty())
        return false;
    return saveText(QStringLiteral("网页源码保存到"), QStringLiteral("htm"), markup);
}
