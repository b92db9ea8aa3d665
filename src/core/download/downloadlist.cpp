#include "core/download/downloadlist.h"

#include "core/files/fileutils.h"

#include <algorithm>

namespace {
bool endsWithSeparator(const QString& folder)
{
    return folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\'));
}
} // namespace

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

DownloadList::DownloadList(QObject* parent) : QAbstractTableModel(parent)
{
}

int DownloadList::add(const QString& addresses, const QString& name, const QString& type,
                      const QString& folder, const QString& referer)
{
    if (addresses.isEmpty() || m_keys.contains(addresses))
        return 0;
    DownloadItem item;
    item.addresses = addresses;
    item.name = FileUtils::legalFileName(name);
    item.type = type;
    item.folder = folder.isEmpty() ? m_defaultFolder : folder;
    item.referer = referer;
    item.state = DownloadState::Waiting;
    return append(item);
}

int DownloadList::addRestored(const DownloadItem& item)
{
    if (item.addresses.isEmpty() || m_keys.contains(item.addresses))
        return 0;
    return append(item);
}

int DownloadList::append(const DownloadItem& item)
{
    const int row = count();
    beginInsertRows({}, row, row);
    m_items.append(item);
    const int id = m_nextId++;
    m_ids.append(id);
    m_keys.insert(item.addresses);
    endInsertRows();
    emit rowAdded(id);
    return id;
}

int DownloadList::idAt(int position) const
{
    return isValidPosition(position) ? m_ids[position - 1] : 0;
}

int DownloadList::positionOf(int id) const
{
    if (id <= 0)
        return 0;
    const qsizetype index = m_ids.indexOf(id);
    return index < 0 ? 0 : int(index) + 1;
}

int DownloadList::find(const QString& addresses) const
{
    if (!m_keys.contains(addresses))
        return 0;
    for (int i = 0; i < count(); ++i) {
        if (m_items[i].addresses == addresses)
            return i + 1;
    }
    return 0;
}

DownloadItem DownloadList::item(int position) const
{
    return row(position);
}

const DownloadItem& DownloadList::row(int position) const
{
    static const DownloadItem none;
    return isValidPosition(position) ? m_items[position - 1] : none;
}

DownloadItem* DownloadList::at(int position)
{
    return isValidPosition(position) ? &m_items[position - 1] : nullptr;
}

QString DownloadList::name(int position) const
{
    return row(position).name;
}
QString DownloadList::type(int position) const
{
    return row(position).type;
}
QString DownloadList::sizeText(int position) const
{
    return row(position).sizeText;
}
QString DownloadList::receivedText(int position) const
{
    return row(position).receivedText;
}
QString DownloadList::percentText(int position) const
{
    return row(position).percentText;
}
QString DownloadList::folder(int position) const
{
    return row(position).folder;
}
QString DownloadList::addresses(int position) const
{
    return row(position).addresses;
}
QString DownloadList::referer(int position) const
{
    return row(position).referer;
}
DownloadState DownloadList::state(int position) const
{
    return row(position).state;
}

QString DownloadList::fullPath(int position) const
{
    return isValidPosition(position) ? m_items[position - 1].fullPath() : QString();
}

QString DownloadList::text(int position, Column column) const
{
    const DownloadItem* row = isValidPosition(position) ? &m_items[position - 1] : nullptr;
    if (!row)
        return {};
    switch (column) {
    case Name:
        return row->name;
    case Type:
        return row->type;
    case Size:
        return row->sizeText;
    case Received:
        return row->receivedText;
    case Percent:
        return row->percentText;
    case Folder:
        return row->folder;
    case ColumnCount:
        break;
    }
    return {};
}

void DownloadList::setText(int position, Column column, const QString& value)
{
    DownloadItem* row = at(position);
    if (!row)
        return;
    QString* field = nullptr;
    switch (column) {
    case Name:
        field = &row->name;
        break;
    case Type:
        field = &row->type;
        break;
    case Size:
        field = &row->sizeText;
        break;
    case Received:
        field = &row->receivedText;
        break;
    case Percent:
        field = &row->percentText;
        break;
    case Folder:
        field = &row->folder;
        break;
    case ColumnCount:
        return;
    }
    if (*field == value)
        return;
    *field = value;
    changed(position, column, column);
}

void DownloadList::setName(int position, const QString& value)
{
    setText(position, Name, value);
}
void DownloadList::setType(int position, const QString& value)
{
    setText(position, Type, value);
}
void DownloadList::setSizeText(int position, const QString& value)
{
    setText(position, Size, value);
}
void DownloadList::setReceivedText(int position, const QString& value)
{
    setText(position, Received, value);
}
void DownloadList::setPercentText(int position, const QString& value)
{
    setText(position, Percent, value);
}
void DownloadList::setFolder(int position, const QString& value)
{
    setText(position, Folder, value);
}

bool DownloadList::setAddresses(int position, const QString& value)
{
    DownloadItem* row = at(position);
    if (!row || value.isEmpty())
        return false;
    if (row->addresses == value)
        return true;
    if (m_keys.contains(value))
        return false;
    m_keys.remove(row->addresses);
    m_keys.insert(value);
    row->addresses = value;
    emit rowChanged(idAt(position));
    return true;
}

void DownloadList::setReferer(int position, const QString& value)
{
    DownloadItem* row = at(position);
    if (!row || row->referer == value)
        return;
    row->referer = value;
    emit rowChanged(idAt(position));
}

void DownloadList::setState(int position, DownloadState value)
{
    DownloadItem* row = at(position);
    if (!row || row->state == value)
        return;
    row->state = value;
    changed(position, Name, Name);
}

void DownloadList::clearProgressTexts(int position)
{
    DownloadItem* row = at(position);
    if (!row)
        return;
    row->sizeText.clear();
    row->receivedText.clear();
    row->percentText.clear();
    changed(position, Size, Percent);
}

void DownloadList::changed(int position, Column first, Column last)
{
    emit dataChanged(index(position - 1, first), index(position - 1, last));
    emit rowChanged(idAt(position));
}

void DownloadList::removeAt(int position)
{
    if (!isValidPosition(position))
        return;
    const int row = position - 1;
    const int id = m_ids[row];
    beginRemoveRows({}, row, row);
    m_keys.remove(m_items[row].addresses);
    m_items.removeAt(row);
    m_ids.removeAt(row);
    endRemoveRows();
    emit rowRemoved(id);
}

void DownloadList::clear()
{
    beginResetModel();
    m_items.clear();
    m_ids.clear();
    m_keys.clear();
    endResetModel();
    emit rowsCleared();
}

void DownloadList::move(int from, int to)
{
    if (!isValidPosition(from) || !isValidPosition(to) || from == to)
        return;
    // Qt names the destination as the row before which the moved row lands.
    const int destination = to > from ? to : to - 1;
    beginMoveRows({}, from - 1, from - 1, {}, destination);
    m_items.move(from - 1, to - 1);
    m_ids.move(from - 1, to - 1);
    endMoveRows();
}

int DownloadList::removeIf(const std::function<bool(const DownloadItem&)>& matches)
{
    int removed = 0;
    int position = 1;
    while (position <= count()) {
        if (matches(m_items[position - 1])) {
            removeAt(position);
            ++removed;
        } else {
            ++position;
        }
    }
    return removed;
}

void DownloadList::sortRows(
    const std::function<bool(const DownloadItem&, const DownloadItem&)>& lessThan)
{
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    QVector<int> order(count());
    for (int i = 0; i < count(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return lessThan(m_items[a], m_items[b]); });
    QVector<DownloadItem> sorted;
    QVector<int> sortedIds;
    sorted.reserve(count());
    sortedIds.reserve(count());
    QVector<int> newRowOf(count());
    for (int i = 0; i < count(); ++i) {
        sorted.append(m_items[order[i]]);
        sortedIds.append(m_ids[order[i]]);
        newRowOf[order[i]] = i;
    }
    m_items = std::move(sorted);
    m_ids = std::move(sortedIds);
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& old : before)
        after.append(index(newRowOf[old.row()], old.column()));
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

int DownloadList::untriedCount() const
{
    return int(std::count_if(m_items.cbegin(), m_items.cend(),
                             [](const DownloadItem& row) { return row.untried(); }));
}

bool DownloadList::allFinished() const
{
    return std::all_of(m_items.cbegin(), m_items.cend(), [](const DownloadItem& row) {
        return row.state == DownloadState::Completed || row.state == DownloadState::Failed;
    });
}

int DownloadList::countInState(DownloadState state) const
{
    return int(std::count_if(m_items.cbegin(), m_items.cend(),
                             [state](const DownloadItem& row) { return row.state == state; }));
}

QString DownloadList::summaryText() const
{
    int counts[5] = {};
    for (const DownloadItem& row : m_items)
        ++counts[int(row.state)];
    return QStringLiteral("总数:%1 正在下载:%2 等待:%3 已完成:%4 失败:%5")
        .arg(count())
        .arg(counts[int(DownloadState::Downloading)])
        .arg(counts[int(DownloadState::Waiting)])
        .arg(counts[int(DownloadState::Completed)])
        .arg(counts[int(DownloadState::Failed)]);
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
    const int position = index.row() + 1;
    if (role == Qt::DisplayRole)
        return text(position, Column(index.column()));
    if (role == StateRole && index.column() == Name)
        return int(m_items[index.row()].state);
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
