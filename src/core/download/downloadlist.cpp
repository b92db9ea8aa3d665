/*
 * Holds the download rows in one vector and serves them as a flat table, with hashes from id to
 * index and from address key to id beside it. Mutators have to leave the vector, both hashes, the
 * counters and m_firstWaiting in agreement. Field setters do so by calling changing(), editing the
 * row, then calling changed(), which recounts the row and announces it. Additions meet in
 * insertRows(); removals, moves and reorders repair the indexes themselves between Qt's begin/end
 * or layout signals. m_firstWaiting may lag behind the first Waiting row but must not pass it, so
 * it is lowered when rows shift.
 */
#include "core/download/downloadlist.h"

#include "core/files/filetypedetection.h"
#include "core/files/savednaming.h"

#include <QSet>
#include <algorithm>

namespace {
bool endsWithSeparator(const QString& folder)
{
    return folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\'));
}

constexpr int kRowByRowRemovals = 32;

// XmlCounts::No keeps xml rows out of m_webPageRows, so a failed xml row is counted in
// m_failedOtherRows instead.
bool isWebPage(const DownloadItem& row)
{
    return FileTypeDetection::isWebPageType(row.type, FileTypeDetection::XmlCounts::No);
}

// Maps a shown column to the field behind it, so text(), setText() and data() share one mapping.
// Gives null for ColumnCount or a value outside the enum, and callers test for that before
// dereferencing.
const QString* fieldOf(const DownloadItem& row, DownloadList::Column column)
{
    switch (column) {
    case DownloadList::Name:
        return &row.name;
    case DownloadList::Type:
        return &row.type;
    case DownloadList::Size:
        return &row.sizeText;
    case DownloadList::Received:
        return &row.receivedText;
    case DownloadList::Percent:
        return &row.percentText;
    case DownloadList::Folder:
        return &row.folder;
    case DownloadList::ColumnCount:
        break;
    }
    return nullptr;
}

QString* fieldOf(DownloadItem& row, DownloadList::Column column)
{
    return const_cast<QString*>(fieldOf(std::as_const(row), column));
}
} // namespace

// Folder "D:/a", name "b" and type "txt" give "D:/a/b.txt"; an empty type gives "D:/a/b" without a
// trailing dot, and an empty folder gives "b.txt".
QString DownloadItem::fullPath() const
{
    QString path = folder;
    // A row gets its trailing separator when it starts; a row not yet started still names
    // the file inside its folder.
    if (!path.isEmpty() && !endsWithSeparator(path))
        path += QLatin1Char('/');
    path += name;
    if (!type.isEmpty())
        path += QLatin1Char('.') + type;
    return path;
}

bool DownloadItem::untried() const
{
    return sizeText.isEmpty() && receivedText.isEmpty() && percentText.isEmpty();
}

DownloadList::Batch::Batch(DownloadList& list) : m_list(list)
{
    ++m_list.m_batchDepth;
}

DownloadList::Batch::~Batch()
{
    // An inner batch leaves the range to the outermost one; a negative first means no row was
    // touched. Changes to rows 3 and 9 are sent as the one range 3 to 9, rows between included.
    if (--m_list.m_batchDepth > 0 || m_list.m_batchFirst < 0)
        return;
    const int first = m_list.m_batchFirst;
    // Rows may have been removed since the last change was noted, so the end is cut back to the
    // current last row.
    const int last = qMin(m_list.m_batchLast, m_list.count() - 1);
    m_list.m_batchFirst = m_list.m_batchLast = -1;
    if (first <= last)
        emit m_list.dataChanged(m_list.index(first, 0), m_list.index(last, ColumnCount - 1));
}

DownloadList::DownloadList(QObject* parent) : QAbstractTableModel(parent)
{
}

// Must see the row as it was when added in order to take the same share away. A failed html row
// goes into m_webPageRows and not into m_failedOtherRows, so errorAndPageCount() counts it once.
void DownloadList::account(const DownloadItem& row, int sign)
{
    m_stateCounts[size_t(row.state)] += sign;
    if (row.untried())
        m_untried += sign;
    if (isWebPage(row))
        m_webPageRows += sign;
    else if (row.state == DownloadState::Failed)
        m_failedOtherRows += sign;
}

// Call this before touching a field that account() reads, and pair it with changed() on the same
// index; without it the old share stays in the counters and the row is counted twice.
void DownloadList::changing(int index)
{
    account(m_items[index], -1);
}

void DownloadList::changed(int index, Column first, Column last)
{
    DownloadItem& row = m_items[index];
    account(row, +1);
    if (row.state == DownloadState::Waiting)
        rowBecameWaiting(index);
    // A batch holds back dataChanged alone; rowChanged below is still sent for each change.
    if (m_batchDepth > 0) {
        m_batchFirst = m_batchFirst < 0 ? index : qMin(m_batchFirst, index);
        m_batchLast = qMax(m_batchLast, index);
    } else {
        emit dataChanged(this->index(index, first), this->index(index, last));
    }
    emit rowChanged(row.id);
}

void DownloadList::rowBecameWaiting(int index)
{
    m_firstWaiting = qMin(m_firstWaiting, index);
}

QString DownloadList::shared(Column column, const QString& value)
{
    // Rows of one run mostly repeat their neighbours' folder, size and percent: those
    // texts share one copy, which keeps a list of 100,000 rows small.
    QString& last = m_lastTexts[size_t(column)];
    if (last != value)
        last = value;
    return last;
}

// Unknown ids get a shared empty row, which is what lets the header's getters skip a check. The
// reference points into m_items, so it must not be kept across a change to the list.
const DownloadItem& DownloadList::row(int id) const
{
    static const DownloadItem none;
    const int index = indexOf(id);
    return index < 0 ? none : m_items[index];
}

// Builds the row without an id; addAll() gives it one. SavedNaming::settle() takes name and type
// together, and the row keeps its results rather than the arguments.
DownloadItem DownloadList::makeRow(const NewRow& row)
{
    DownloadItem item;
    item.addresses = row.addresses;
    const SavedNaming::Settled settled = SavedNaming::settle(row.name, row.type);
    item.name = settled.name;
    item.type = shared(Type, settled.type);
    item.folder = shared(Folder, row.folder.isEmpty() ? m_defaultFolder : row.folder);
    item.referer = row.referer;
    item.state = DownloadState::Waiting;
    return item;
}

int DownloadList::add(const QString& addresses, const QString& name, const QString& type,
                      const QString& folder, const QString& referer)
{
    return add(NewRow{addresses, name, type, folder, referer});
}

int DownloadList::add(const NewRow& row)
{
    const QList<int> added = addAll({row});
    return added.isEmpty() ? 0 : added.first();
}

QList<int> DownloadList::addAll(const QVector<NewRow>& rows)
{
    QVector<DownloadItem> fresh;
    fresh.reserve(rows.size());
    QList<int> ids;
    for (const NewRow& row : rows) {
        // The key is claimed at once, so a key given twice in one call adds one row.
        if (row.addresses.isEmpty() || m_idOfKey.contains(row.addresses))
            continue;
        DownloadItem item = makeRow(row);
        item.id = m_nextId++;
        m_idOfKey.insert(item.addresses, item.id);
        ids << item.id;
        fresh.append(std::move(item));
    }
    if (!fresh.isEmpty())
        insertRows(std::move(fresh));
    return ids;
}

void DownloadList::reserve(int moreRows)
{
    const qsizetype rows = count() + qMax(0, moreRows);
    if (m_items.capacity() < rows)
        m_items.reserve(rows);
    m_indexOf.reserve(rows);
    m_idOfKey.reserve(rows);
}

// Keeps name, type, state and texts as stored, without the naming rules or default folder that
// makeRow() applies. The id from the earlier run is replaced by a fresh one.
int DownloadList::addRestored(const DownloadItem& item)
{
    if (item.addresses.isEmpty() || m_idOfKey.contains(item.addresses))
        return 0;
    DownloadItem restored = item;
    restored.id = m_nextId++;
    const int id = restored.id;
    m_idOfKey.insert(restored.addresses, id);
    insertRows({restored});
    return id;
}

// The caller must already have set the ids and entered the keys in m_idOfKey; this adds the index
// entries, the counters and the rows themselves.
void DownloadList::insertRows(QVector<DownloadItem> rows)
{
    const int first = count();
    beginInsertRows({}, first, first + int(rows.size()) - 1);
    for (qsizetype i = 0; i < rows.size(); ++i) {
        m_indexOf.insert(rows.at(i).id, first + int(i));
        account(rows.at(i), +1);
    }
    // An empty list takes over the incoming vector whole, unless reserve() already made enough
    // room, which is then kept by appending.
    if (m_items.isEmpty() && m_items.capacity() < rows.size()) {
        m_items = std::move(rows);
    } else {
        // Room grows by doubling: a list filled a few hundred rows at a time must not move
        // every row it holds on each addition.
        if (m_items.capacity() < first + rows.size())
            m_items.reserve(qMax(first + rows.size(), 2 * m_items.capacity()));
        m_items.append(std::move(rows));
    }
    rowBecameWaiting(first);
    endInsertRows();
    for (int index = first; index < count(); ++index)
        emit rowAdded(m_items[index].id);
}

// Rebuilds the index after rows changed places wholesale. Zero is a valid bound for m_firstWaiting
// whatever the order; nextWaiting() moves it up again.
void DownloadList::reindex()
{
    m_indexOf.clear();
    m_indexOf.reserve(count());
    for (int index = 0; index < count(); ++index)
        m_indexOf.insert(m_items[index].id, index);
    m_firstWaiting = 0;
}

int DownloadList::idAt(int position) const
{
    return position >= 1 && position <= count() ? m_items[position - 1].id : 0;
}

int DownloadList::positionOf(int id) const
{
    return indexOf(id) + 1;
}

QList<int> DownloadList::idsAt(const QList<int>& positions) const
{
    QList<int> result;
    result.reserve(positions.size());
    for (const int position : positions) {
        if (const int id = idAt(position))
            result << id;
    }
    return result;
}

QList<int> DownloadList::ids() const
{
    QList<int> result;
    result.reserve(count());
    for (const DownloadItem& item : m_items)
        result << item.id;
    return result;
}

QString DownloadList::text(int id, Column column) const
{
    const int index = indexOf(id);
    if (index < 0)
        return {};
    const QString* field = fieldOf(m_items[index], column);
    return field ? *field : QString();
}

// Stores the value as given; the naming rules applied in makeRow() are not run here. An equal text
// returns before any signal is sent.
void DownloadList::setText(int id, Column column, const QString& value)
{
    const int index = indexOf(id);
    if (index < 0)
        return;
    QString* field = fieldOf(m_items[index], column);
    if (!field || *field == value)
        return;
    changing(index);
    *field = shared(column, value);
    changed(index, column, column);
}

bool DownloadList::setAddresses(int id, const QString& value)
{
    const int index = indexOf(id);
    if (index < 0 || value.isEmpty())
        return false;
    DownloadItem& row = m_items[index];
    if (row.addresses == value)
        return true;
    if (m_idOfKey.contains(value))
        return false;
    changing(index);
    m_idOfKey.remove(row.addresses);
    m_idOfKey.insert(value, id);
    row.addresses = value;
    // No column shows the key; Name stands in so that changed() still sends rowChanged for the
    // row.
    changed(index, Name, Name);
    return true;
}

void DownloadList::setReferer(int id, const QString& value)
{
    const int index = indexOf(id);
    if (index < 0 || m_items[index].referer == value)
        return;
    changing(index);
    m_items[index].referer = value;
    changed(index, Name, Name);
}

void DownloadList::setState(int id, DownloadState value)
{
    const int index = indexOf(id);
    if (index < 0 || m_items[index].state == value)
        return;
    changing(index);
    m_items[index].state = value;
    // StateRole is read from the Name column, so that is the cell views must redraw.
    changed(index, Name, Name);
}

void DownloadList::clearProgressTexts(int id)
{
    const int index = indexOf(id);
    if (index < 0 || m_items[index].untried())
        return;
    changing(index);
    DownloadItem& row = m_items[index];
    row.sizeText.clear();
    row.receivedText.clear();
    row.percentText.clear();
    changed(index, Size, Percent);
}

void DownloadList::remove(int id)
{
    const int index = indexOf(id);
    if (index < 0)
        return;
    beginRemoveRows({}, index, index);
    // The counters and the key hash are settled while the row still exists; after removeAt() its
    // fields are gone.
    account(m_items[index], -1);
    m_idOfKey.remove(m_items[index].addresses);
    m_items.removeAt(index);
    m_indexOf.remove(id);
    // Every later row moved up by one. Removing index 3 of 10 rewrites the entries of the rows now
    // at 3 to 8.
    for (int later = index; later < count(); ++later)
        m_indexOf[m_items[later].id] = later;
    m_firstWaiting = qMin(m_firstWaiting, index);
    endRemoveRows();
    emit rowsRemoved({id});
}

void DownloadList::removeAll(const QList<int>& ids)
{
    if (ids.size() == 1)
        return remove(ids.first());
    const QSet<int> doomed(ids.cbegin(), ids.cend());
    removeIf([&doomed](const DownloadItem& row) { return doomed.contains(row.id); });
}

int DownloadList::removeIf(const std::function<bool(const DownloadItem&)>& matches)
{
    QList<int> removed;
    for (const DownloadItem& row : std::as_const(m_items)) {
        if (matches(row))
            removed << row.id;
    }
    if (removed.isEmpty())
        return 0;
    // A few rows go one by one, so that views keep their place; many go in one reset.
    if (removed.size() <= kRowByRowRemovals) {
        // Going from the bottom up leaves each remove() fewer moved rows to reindex.
        for (auto id = removed.crbegin(); id != removed.crend(); ++id)
            remove(*id);
        return int(removed.size());
    }
    const QSet<int> doomed(removed.cbegin(), removed.cend());
    beginResetModel();
    m_items.removeIf([&doomed](const DownloadItem& row) { return doomed.contains(row.id); });
    // The key hash and counters are rebuilt from the survivors, so account() has to start from
    // zeroed counters.
    m_idOfKey.clear();
    m_stateCounts = {};
    m_untried = m_webPageRows = m_failedOtherRows = 0;
    for (const DownloadItem& row : std::as_const(m_items)) {
        m_idOfKey.insert(row.addresses, row.id);
        account(row, +1);
    }
    reindex();
    endResetModel();
    emit rowsRemoved(removed);
    return int(removed.size());
}

void DownloadList::clear()
{
    if (isEmpty())
        return;
    // Taken before the rows go, since rowsRemoved needs the ids. m_nextId is left alone, so ids
    // handed out later don't repeat the removed ones.
    const QList<int> removed = ids();
    beginResetModel();
    m_items.clear();
    m_indexOf.clear();
    m_idOfKey.clear();
    m_stateCounts = {};
    m_untried = m_webPageRows = m_failedOtherRows = 0;
    m_firstWaiting = 0;
    endResetModel();
    emit rowsRemoved(removed);
}

void DownloadList::move(int fromPosition, int toPosition)
{
    if (fromPosition < 1 || fromPosition > count() || toPosition < 1 || toPosition > count() ||
        fromPosition == toPosition)
        return;
    // Qt names the destination as the row before which the moved row lands.
    const int destination = toPosition > fromPosition ? toPosition : toPosition - 1;
    // Moving position 2 to 5 passes source row 1 and destination 5, and the row ends at index 4;
    // moving 5 to 2 passes 4 and 1.
    beginMoveRows({}, fromPosition - 1, fromPosition - 1, {}, destination);
    m_items.move(fromPosition - 1, toPosition - 1);
    const int low = qMin(fromPosition, toPosition) - 1;
    const int high = qMax(fromPosition, toPosition) - 1;
    for (int index = low; index <= high; ++index)
        m_indexOf[m_items[index].id] = index;
    m_firstWaiting = qMin(m_firstWaiting, low);
    endMoveRows();
}

// With order {1, 2, 0} old row 1 comes first, and newRowOf becomes the inverse, {2, 0, 1}, which
// tells where each old row went.
void DownloadList::reorder(const QVector<int>& order)
{
    if (order.size() != count())
        return;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Read after the about-to-change signal, because views may create the persistent indexes they
    // want kept while handling it.
    const QModelIndexList before = persistentIndexList();
    QVector<DownloadItem> sorted;
    sorted.reserve(count());
    QVector<int> newRowOf(count());
    for (int i = 0; i < count(); ++i) {
        sorted.append(std::move(m_items[order[i]]));
        newRowOf[order[i]] = i;
    }
    m_items = std::move(sorted);
    reindex();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& old : before)
        after.append(index(newRowOf[old.row()], old.column()));
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void DownloadList::sortRows(
    const std::function<bool(const DownloadItem&, const DownloadItem&)>& lessThan)
{
    QVector<int> order(count());
    for (int i = 0; i < count(); ++i)
        order[i] = i;
    // Sorting indexes leaves m_items still while lessThan reads it, and the result is already in
    // the form reorder() expects.
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return lessThan(m_items[a], m_items[b]); });
    reorder(order);
}

int DownloadList::nextWaiting(const std::function<bool(int id)>& usable) const
{
    // Stops at the first Waiting row even if usable then refuses it, because that row may be
    // accepted on a later call. With Completed, Failed, Waiting the bound moves from 0 to 2 and
    // the next search starts there.
    while (m_firstWaiting < count() && m_items[m_firstWaiting].state != DownloadState::Waiting)
        ++m_firstWaiting;
    for (int index = m_firstWaiting; index < count(); ++index) {
        const DownloadItem& row = m_items[index];
        if (row.state == DownloadState::Waiting && (!usable || usable(row.id)))
            return row.id;
    }
    return 0;
}

QString DownloadList::summaryText() const
{
    return QStringLiteral("总数:%1 正在下载:%2 等待:%3 已完成:%4 失败:%5")
        .arg(count())
        .arg(stateCount(DownloadState::Downloading))
        .arg(stateCount(DownloadState::Waiting))
        .arg(stateCount(DownloadState::Completed))
        .arg(stateCount(DownloadState::Failed));
}

int DownloadList::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : count();
}

int DownloadList::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant DownloadList::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= count())
        return {};
    const DownloadItem& row = m_items[index.row()];
    if (role == Qt::DisplayRole) {
        const QString* field = fieldOf(row, Column(index.column()));
        return field ? *field : QString();
    }
    // The state is offered for the Name column alone; other columns and the roles not handled here
    // get an invalid QVariant, which leaves views to their defaults.
    if (role == StateRole && index.column() == Name)
        return int(row.state);
    return {};
}

QVariant DownloadList::headerData(int section, Qt::Orientation orientation, int role) const
{
    static const char* const headers[ColumnCount] = {"名称",     "类型",   "文件大小",
                                                     "已下载数", "百分比", "保存路径"};
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= ColumnCount)
        return {};
    return QString::fromUtf8(headers[section]);
}

Qt::ItemFlags DownloadList::flags(const QModelIndex& index) const
{
    // Rows are never edited in place.
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}
