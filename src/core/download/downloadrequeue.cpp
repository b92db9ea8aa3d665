/*
 * Picks finished rows by state, type or size and makes them wait for download again. The public
 * walks hand a condition to requeueWhere(), which gathers the matching ids first and then changes
 * those rows inside one batch. Re-queueing a row deletes its saved file, resets its state and
 * texts and rotates its candidate addresses. A walk shares one ExistingFiles object among its
 * rows, so its cached folder listings must follow each deletion.
 */
#include "core/download/downloadrequeue.h"

#include "core/base/messageloop.h"
#include "core/download/candidateaddresses.h"
#include "core/download/downloadlist.h"
#include "core/files/filenames.h"
#include "core/files/filetypedetection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <functional>
#include <optional>

namespace DownloadRequeue {

namespace {

// From this many rows on, a walk reads each folder once instead of asking for every file.
constexpr int kListFoldersFrom = 256;

// Whether the files of rows exist: asked for each file, or, for a walk over many rows, read
// once per folder (100,000 questions to the file system take seconds).
class ExistingFiles
{
public:
    explicit ExistingFiles(bool listFolders) : m_listFolders(listFolders) {}

    bool isFile(const QString& path)
    {
        if (!m_listFolders)
            return QFileInfo(path).isFile();
        const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
        // The key keeps the trailing slash: "D:/a/b.jpg" gives folder "D:/a/" and name "b.jpg". A
        // path without a slash is looked up in "."; its name is still right, because slash + 1 is
        // then 0.
        const QString folder = slash < 0 ? QStringLiteral(".") : path.left(slash + 1);
        auto names = m_namesIn.find(folder);
        if (names == m_namesIn.end()) {
            // QDir leaves hidden files out unless asked, while isFile() on a single path reports
            // them; the Hidden flag keeps both ways in agreement.
            const QStringList found = QDir(folder).entryList(QDir::Files | QDir::Hidden);
            names = m_namesIn.insert(folder, QSet<QString>(found.cbegin(), found.cend()));
        }
        return names->contains(path.mid(slash + 1));
    }

    void remove(const QString& path)
    {
        // After a failed deletion the name stays in the cached set, because the file is still
        // there.
        if (!QFile::remove(path) || !m_listFolders)
            return;
        const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
        const auto names = m_namesIn.find(slash < 0 ? QStringLiteral(".") : path.left(slash + 1));
        if (names != m_namesIn.end())
            names->remove(path.mid(slash + 1));
    }

private:
    bool m_listFolders = false;
    QHash<QString, QSet<QString>> m_namesIn; // folder (with its "/") -> names of its files
};

void deleteItemFile(const DownloadList& list, int rowId, ExistingFiles& files)
{
    const QString path = list.fullPath(rowId);
    if (files.isFile(path))
        files.remove(path);
}

void requeueRow(DownloadList& list, int rowId, bool forceUnknownType, ExistingFiles& files)
{
    if (!list.contains(rowId))
        return;
    // Must come before the type changes: the path is derived from the row's current fields, and
    // the old file could no longer be found afterwards.
    deleteItemFile(list, rowId, files);
    list.setState(rowId, DownloadState::Waiting);
    const QString type = list.type(rowId);
    // Without the force flag an xml row keeps its type; htm and html rows lose theirs either way.
    if (forceUnknownType ||
        FileTypeDetection::isWebPageType(type, FileTypeDetection::XmlCounts::No))
        list.setType(rowId, QStringLiteral("xxx"));
    list.clearProgressTexts(rowId);
    // A new type names another file, which goes too.
    if (list.type(rowId) != type)
        deleteItemFile(list, rowId, files);
    list.setAddresses(rowId, CandidateAddresses::rotateCandidates(list.addresses(rowId)));
}

bool isFinished(DownloadState state)
{
    return state == DownloadState::Failed || state == DownloadState::Completed;
}

// Whole numbers may be written with thousands separators.
std::optional<double> countOf(const QString& text)
{
    // For example "1,024" becomes 1024, while a text that is not numeric gives no value instead of
    // 0, so callers can tell unknown from empty.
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
    // Ids are collected before anything changes, so the conditions see the untouched states and
    // texts, and the loop over the rows is not disturbed by its own edits.
    QList<int> ids;
    for (const DownloadItem& row : list.items()) {
        if (picked(row) && (!allowed || allowed(row.id)))
            ids << row.id;
    }
    // The number of picked rows decides, not the length of the list: 10 matches among 5000 rows
    // are still asked for one by one.
    ExistingFiles files(ids.size() >= kListFoldersFrom);
    const DownloadList::Batch batch(list);
    for (const int id : std::as_const(ids))
        requeueRow(list, id, forceUnknownType, files);
    return int(ids.size());
}
} // namespace

void requeueRow(DownloadList& list, int rowId, bool forceUnknownType)
{
    ExistingFiles files(false);
    requeueRow(list, rowId, forceUnknownType, files);
}

int requeueFailed(DownloadList& list, const Allowed& allowed)
{
    // Returns before the walk, so without failed rows the message loop is not turned and no batch
    // is opened.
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
    // A set keeps the lookup cheap for large selections and makes duplicate ids harmless. Ids no
    // longer in the list simply match nothing.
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
        // Equal counts mean the whole file arrived. With limit 2048, "1,024" of "1,024" is taken,
        // "512" of "1,024" is not, and exactly 2048 is not. Rows with an unknown size are left
        // alone.
        return size && received && *size == *received && *size < limit;
    });
}

} // namespace DownloadRequeue
