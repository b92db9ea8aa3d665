/*
 * Mirrors one harvest list into a row file. The list's signals only mark keys as changed or
 * removed, and the values are fetched through rowOf(), so the list must still be attached when
 * pending rows are written. m_rows ties an address to its key and sequence number in the file.
 * Open the file first, since open() detaches any list and sets the next free numbers; then attach
 * a list, and then restore or drop the stored rows.
 */
#include "core/harvest/harvestliststore.h"

#include "core/base/userpaths.h"
#include "core/harvest/harvestlist.h"

#include <QDir>
#include <tuple>

namespace {

// The order is a contract: restore() uses these values as indexes into a stored row, so
// columnNames() and the values built in rowOf() must follow the same order. SizeKB, for example,
// is 5 and stands for "size_kb".
enum Column { Title, Type, State, Folder, SavedFileName, SizeKB, Address, PageAddress };
const QStringList& columnNames()
{
    static const QStringList names{QStringLiteral("title"),      QStringLiteral("type"),
                                   QStringLiteral("state"),      QStringLiteral("folder"),
                                   QStringLiteral("saved_name"), QStringLiteral("size_kb"),
                                   QStringLiteral("address"),    QStringLiteral("page_address")};
    return names;
}

} // namespace

HarvestListStore::HarvestListStore(QObject* parent)
    : QObject(parent),
      m_store(QStringLiteral("检索列表文件"), QStringLiteral("harvest_rows"), columnNames())
{
    m_store.setRowSource([this](qint64 key) { return rowOf(key); });
}

HarvestListStore::~HarvestListStore()
{
    // Members are destroyed in reverse order, so m_rows and m_list would be gone before m_store.
    // Closing here lets the row source still work.
    m_store.close();
}

QString HarvestListStore::windowListPath()
{
    return QDir(UserPaths::dataFolder()).filePath(QStringLiteral("harvest-list.db"));
}

RowStore::Status HarvestListStore::open(const QString& path)
{
    detach();
    const RowStore::Status status = m_store.open(path);
    // Numbering goes on after the rows already in the file, so rows added before a restore cannot
    // take a stored row's key.
    std::tie(m_nextKey, m_nextSeq) = m_store.nextFreeKeyAndSeq();
    return status;
}

void HarvestListStore::attach(HarvestList& list)
{
    detach();
    m_list = &list;
    // Rows already in the list get keys and are marked for writing as if they had just been added.
    for (const ResourceEntry& entry : list.entries())
        entryAdded(entry.address);
    connect(&list, &HarvestList::entryAdded, this, &HarvestListStore::entryAdded);
    connect(&list, &HarvestList::entryChanged, this, &HarvestListStore::entryChanged);
    connect(&list, &HarvestList::entryRemoved, this, &HarvestListStore::entryRemoved);
    connect(&list, &HarvestList::entriesCleared, this, &HarvestListStore::entriesCleared);
    connect(&list, &QObject::destroyed, this, &HarvestListStore::detach);
}

void HarvestListStore::detach()
{
    // The QPointer already reads null when the list's destroyed signal arrives; Qt then drops the
    // connections itself and only the keys are left to clear.
    if (m_list)
        disconnect(m_list, nullptr, this, nullptr);
    m_list = nullptr;
    // Rows of a list that went without a normal close stay in the file.
    m_rows.clear();
}

void HarvestListStore::restore()
{
    if (!m_list)
        return;
    // The stored keys are taken over as the rows arrive, so nothing is written twice.
    const QVector<RowStore::Row> rows = m_store.storedRows();
    // The loop below reads the copy taken above, so the stored rows can be dropped first.
    m_store.dropStoredRows();
    // Left connected, entryAdded would give each restored row a new key and mark it for writing.
    disconnect(m_list, &HarvestList::entryAdded, this, &HarvestListStore::entryAdded);
    disconnect(m_list, &HarvestList::entryChanged, this, &HarvestListStore::entryChanged);
    for (const RowStore::Row& row : rows) {
        const QVariantList& v = row.values;
        const QString address = v.value(Address).toString();
        if (address.isEmpty() ||
            !m_list->addEntry(v.value(Title).toString(), address, v.value(PageAddress).toString(),
                              v.value(Type).toString(), v.value(Folder).toString())) {
            // A row without an address, or one the list refuses, gets no entry to stand for it, so
            // its key is marked removed in the file too.
            m_store.markRemoved(row.key);
            continue;
        }
        const int position = m_list->findByKey(address);
        m_list->setState(position, v.value(State).toString());
        m_list->setSavedFileName(position, v.value(SavedFileName).toString());
        m_list->setSizeKB(position, v.value(SizeKB).toString());
        m_rows.insert(address, {row.key, row.seq});
    }
    connect(m_list, &HarvestList::entryAdded, this, &HarvestListStore::entryAdded);
    connect(m_list, &HarvestList::entryChanged, this, &HarvestListStore::entryChanged);
}

void HarvestListStore::dropStored()
{
    if (!m_store.storedRows().isEmpty()) {
        for (const RowStore::Row& row : m_store.storedRows())
            m_store.markRemoved(row.key);
        m_store.dropStoredRows();
    }
}

void HarvestListStore::discard()
{
    // Unlike dropStored(), this gives up the followed rows as well, and it flushes at once instead
    // of leaving the removal pending.
    m_rows.clear();
    m_store.dropStoredRows();
    m_store.markAllRemoved();
    m_store.flush();
}

void HarvestListStore::close(bool removeWhenEmpty)
{
    // Flush before detaching: without a list rowOf() returns nothing, and the pending rows could
    // not be read.
    m_store.flush();
    detach();
    if (removeWhenEmpty && m_store.rowCount() == 0)
        m_store.closeAndRemove();
    else
        m_store.close();
}

void HarvestListStore::entryAdded(const QString& address)
{
    // A known address keeps its key. Otherwise the next numbers are used up: with 8 and 12 free
    // the row gets key 8 and sequence 12, leaving 9 and 13.
    if (m_rows.contains(address))
        return;
    const Tracked tracked{m_nextKey++, m_nextSeq++};
    m_rows.insert(address, tracked);
    m_store.markChanged(tracked.key);
}

void HarvestListStore::entryChanged(const QString& address)
{
    if (const Tracked* tracked = m_rows.find(address))
        m_store.markChanged(tracked->key);
}

void HarvestListStore::entryRemoved(const QString& address)
{
    if (const qint64 key = m_rows.remove(address))
        m_store.markRemoved(key);
}

void HarvestListStore::entriesCleared()
{
    m_rows.clear();
    m_store.markAllRemoved();
}

// Goes from key to address to the current list position. The position is looked up on every call
// because removals shift rows; a miss at any step gives no row.
std::optional<RowStore::Row> HarvestListStore::rowOf(qint64 key) const
{
    if (!m_list)
        return std::nullopt;
    const QString address = m_rows.idOf(key).value_or(QString());
    const Tracked* tracked = m_rows.find(address);
    const int position = tracked ? m_list->findByKey(address) : -1;
    if (position < 0)
        return std::nullopt;
    const ResourceEntry& entry = m_list->entry(position);
    RowStore::Row row;
    row.key = key;
    row.seq = tracked->seq;
    row.values = {entry.title,         entry.type,   entry.state,   entry.folder,
                  entry.savedFileName, entry.sizeKB, entry.address, entry.pageAddress};
    return row;
}
