/*
 * Mirrors the rows of the download list into a RowStore file so that a later run can put them
 * back. open() loads the stored rows, and then either restore() or startFresh() has to run, since
 * these two drop the loaded rows and start following the list. From then on the list's signals
 * only mark keys as changed or removed, and the store fetches the current values of a key through
 * rowOf(). m_rows ties the list's row ids to the file's keys, so it has to stay filled until
 * pending writes are done.
 */
#include "core/download/sessionstore.h"

#include "core/base/userpaths.h"
#include "core/download/downloadlist.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <tuple>

namespace {

// The columns of a row, in the order of rowOf() and restore().
enum Column { Name, Type, Size, Received, Percent, Folder, Addresses, Referer, State, QueuedAt };
const QStringList& columnNames()
{
    static const QStringList names{QStringLiteral("name"),      QStringLiteral("type"),
                                   QStringLiteral("size_text"), QStringLiteral("received"),
                                   QStringLiteral("percent"),   QStringLiteral("folder"),
                                   QStringLiteral("addresses"), QStringLiteral("referer"),
                                   QStringLiteral("state"),     QStringLiteral("queued_at")};
    return names;
}

qint64 now()
{
    return QDateTime::currentMSecsSinceEpoch();
}

// A number outside Waiting to Failed, as a damaged file might hold, becomes Waiting, so the cast
// never yields a value the enum lacks.
DownloadState stateFrom(const QVariant& value)
{
    const int state = value.toInt();
    return state >= int(DownloadState::Waiting) && state <= int(DownloadState::Failed)
               ? DownloadState(state)
               : DownloadState::Waiting;
}

void clearProgress(DownloadItem& item)
{
    item.sizeText.clear();
    item.receivedText.clear();
    item.percentText.clear();
}

// Rows are compared by this text; cleaning makes "/d//a.zip" and "/d/a.zip" the same file.
QString targetKey(const DownloadItem& item)
{
    return QDir::cleanPath(item.fullPath());
}

} // namespace

DownloadSessionStore::DownloadSessionStore(DownloadList& list, QObject* parent)
    : QObject(parent), m_list(list),
      m_store(QStringLiteral("下载会话文件"), QStringLiteral("download_rows"), columnNames())
{
    m_store.setRowSource([this](qint64 key) { return rowOf(key); });
}

// m_rows is declared after m_store and is therefore destroyed first. Closing here lets rowOf()
// still find the rows of pending changes.
DownloadSessionStore::~DownloadSessionStore()
{
    m_store.close();
}

QString DownloadSessionStore::windowSessionPath()
{
    return QDir(UserPaths::dataFolder()).filePath(QStringLiteral("download-session.db"));
}

RowStore::Status DownloadSessionStore::open(const QString& path)
{
    m_following = false;
    m_rows.clear();
    const RowStore::Status status = m_store.open(path);
    std::tie(m_nextKey, m_nextSeq) = m_store.nextFreeKeyAndSeq();
    return status;
}

// Failed rows count too. The number comes from the loaded rows, so ask for it before restore() or
// startFresh() drops them.
int DownloadSessionStore::unfinishedCount() const
{
    int count = 0;
    for (const RowStore::Row& row : m_store.storedRows())
        count += stateFrom(row.values.value(State)) != DownloadState::Completed ? 1 : 0;
    return count;
}

void DownloadSessionStore::restore(bool requeueFailed)
{
    struct Stored
    {
        RowStore::Row row;
        DownloadItem item;
        qint64 queuedAt = 0;
    };
    // Two passes are needed: whether a file on disk belongs to a row depends on the targets of all
    // rows, including those stored after it. With two waiting rows for "/d/a.zip" the count is 2
    // and neither is taken as completed.
    QVector<Stored> stored;
    stored.reserve(m_store.storedRows().size());
    // Files rows already own, and how many unfinished rows would name each file.
    QSet<QString> completedTargets;
    QHash<QString, int> unfinishedTargets;
    for (const RowStore::Row& row : m_store.storedRows()) {
        Stored entry;
        entry.row = row;
        DownloadItem& item = entry.item;
        const QVariantList& v = row.values;
        item.name = v.value(Name).toString();
        item.type = v.value(Type).toString();
        item.sizeText = v.value(Size).toString();
        item.receivedText = v.value(Received).toString();
        item.percentText = v.value(Percent).toString();
        item.folder = v.value(Folder).toString();
        item.addresses = v.value(Addresses).toString();
        item.referer = v.value(Referer).toString();
        item.state = stateFrom(v.value(State));
        entry.queuedAt = v.value(QueuedAt).toLongLong();
        if (item.state == DownloadState::Completed)
            completedTargets.insert(targetKey(item));
        else if (item.state != DownloadState::Failed)
            ++unfinishedTargets[targetKey(item)];
        stored.append(std::move(entry));
    }

    for (Stored& entry : stored) {
        DownloadItem& item = entry.item;
        bool changed = false;
        if (item.state == DownloadState::Waiting || item.state == DownloadState::Downloading) {
            // A file placed after the row was queued, that no other row can claim, is the
            // row's own: its completion had not reached the file when the program ended.
            const QString target = targetKey(item);
            // The metadata change time is used because moving a finished body into place can leave
            // its modification time at the last write. With a row queued at 1000, a file changed
            // at 5000 completes it, while one changed at 900 was there before and does not.
            const QFileInfo file(target);
            if (!completedTargets.contains(target) && unfinishedTargets.value(target) == 1 &&
                file.isFile() && file.metadataChangeTime().toMSecsSinceEpoch() >= entry.queuedAt) {
                const QString length = QString::number(file.size());
                item.state = DownloadState::Completed;
                item.sizeText = length;
                item.receivedText = length;
                item.percentText = QStringLiteral("100%");
                changed = true;
            } else if (item.state == DownloadState::Downloading) {
                // Its part file, if any, is continued by the transfer.
                item.state = DownloadState::Waiting;
                clearProgress(item);
                changed = true;
            }
        } else if (item.state == DownloadState::Failed && requeueFailed) {
            item.state = DownloadState::Waiting;
            clearProgress(item);
            // A fresh queue time keeps a file older than this requeue from being taken for the
            // row's own at a later restore.
            entry.queuedAt = now();
            changed = true;
        }
        const int id = m_list.addRestored(item);
        // The list refused the row, so its key leaves the file as well; otherwise it would come
        // back at every start.
        if (id == 0) {
            m_store.markRemoved(entry.row.key);
            continue;
        }
        // The row keeps its stored key and sequence, so later changes update the same record
        // instead of adding a second one.
        m_rows.insert(id, {entry.row.key, entry.row.seq, entry.queuedAt, item.state});
        if (changed)
            m_store.markChanged(entry.row.key);
    }
    // Following begins only after the rows are in the list and in m_rows. With the signals
    // connected earlier, rowAdded() could give a restored row a second key.
    m_store.dropStoredRows();
    follow();
}

void DownloadSessionStore::startFresh()
{
    // The old records are marked removed before the present rows are added, because marking
    // everything afterwards would take the new rows along.
    if (!m_store.storedRows().isEmpty())
        m_store.markAllRemoved();
    m_store.dropStoredRows();
    // Rows already in the list belong to the session from now on.
    for (int position = 1; position <= m_list.count(); ++position)
        rowAdded(m_list.idAt(position));
    follow();
}

void DownloadSessionStore::follow()
{
    if (m_following)
        return;
    m_following = true;
    connect(&m_list, &DownloadList::rowAdded, this, &DownloadSessionStore::rowAdded);
    connect(&m_list, &DownloadList::rowChanged, this, &DownloadSessionStore::rowChanged);
    connect(&m_list, &DownloadList::rowsRemoved, this, &DownloadSessionStore::rowsRemoved);
    connect(&m_list, &QAbstractItemModel::layoutChanged, this, &DownloadSessionStore::orderChanged);
    connect(&m_list, &QAbstractItemModel::rowsMoved, this, &DownloadSessionStore::orderChanged);
}

// m_rows is emptied first, so rowOf() has no values left to give for any key. The signals stay
// connected, and rows added later are tracked again.
void DownloadSessionStore::discard()
{
    m_rows.clear();
    m_store.dropStoredRows();
    m_store.markAllRemoved();
    m_store.flush();
}

// The signals are cut first so that no list change reaches a closing store. m_rows is cleared
// last, because closing may still ask rowOf() for pending rows.
void DownloadSessionStore::close(bool removeWhenEmpty)
{
    disconnect(&m_list, nullptr, this, nullptr);
    m_following = false;
    if (removeWhenEmpty && m_store.rowCount() == 0)
        m_store.closeAndRemove();
    else
        m_store.close();
    m_rows.clear();
}

void DownloadSessionStore::rowAdded(int id)
{
    // A row that is already tracked keeps its key, so a repeated call does no harm.
    if (!m_list.contains(id) || m_rows.contains(id))
        return;
    Tracked tracked;
    tracked.key = m_nextKey++;
    tracked.seq = m_nextSeq++;
    tracked.queuedAt = now();
    tracked.state = m_list.state(id);
    m_rows.insert(id, tracked);
    m_store.markChanged(tracked.key);
}

void DownloadSessionStore::rowChanged(int id)
{
    Tracked* tracked = m_rows.find(id);
    if (!tracked)
        return;
    const DownloadState state = m_list.state(id);
    // Only the step into Waiting renews the queue time. A waiting row that is merely edited keeps
    // its old one, so restore() can still recognise a file placed since then.
    if (state == DownloadState::Waiting && tracked->state != DownloadState::Waiting)
        tracked->queuedAt = now();
    tracked->state = state;
    m_store.markChanged(tracked->key);
}

void DownloadSessionStore::rowRemoved(int id)
{
    if (const qint64 key = m_rows.remove(id))
        m_store.markRemoved(key);
}

void DownloadSessionStore::rowsRemoved(const QList<int>& ids)
{
    // An emptied list is wiped with one mark for the whole file instead of one for each id.
    if (m_list.isEmpty()) {
        rowsCleared();
        return;
    }
    for (const int id : ids)
        rowRemoved(id);
}

void DownloadSessionStore::rowsCleared()
{
    m_rows.clear();
    m_store.markAllRemoved();
}

// Three rows with sequences 4, 7 and 9 get 1, 2 and 3 in their new order, and the next added row
// gets 4. Tracked rows are marked even if their place is unchanged.
void DownloadSessionStore::orderChanged()
{
    // Rows are read back by their sequence: it becomes their place in the list.
    for (int position = 1; position <= m_list.count(); ++position) {
        Tracked* tracked = m_rows.find(m_list.idAt(position));
        if (!tracked)
            continue;
        tracked->seq = position;
        m_store.markChanged(tracked->key);
    }
    m_nextSeq = m_list.count() + 1;
}

// Gives nothing for a key that is no longer tracked or whose row has left the list. Positions
// count from 1, so 0 means absent and the index into items() is one less.
std::optional<RowStore::Row> DownloadSessionStore::rowOf(qint64 key) const
{
    const int id = m_rows.idOf(key).value_or(0);
    const Tracked* tracked = m_rows.find(id);
    const int position = tracked ? m_list.positionOf(id) : 0;
    if (position == 0)
        return std::nullopt;
    const DownloadItem& item = m_list.items()[position - 1];
    RowStore::Row row;
    row.key = key;
    row.seq = tracked->seq;
    // The values must stand in the order of Column and columnNames(), because restore() reads them
    // back by index.
    row.values = {item.name,   item.type,      item.sizeText, item.receivedText, item.percentText,
                  item.folder, item.addresses, item.referer,  int(item.state),   tracked->queuedAt};
    return row;
}
