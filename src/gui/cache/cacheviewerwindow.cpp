/*
 * Lists browser cache files in a table, deletes or copies the rows shown, and runs the same steps
 * unseen to clear the cache. A listing refills the table and notes in m_viewTag which view it was.
 * Deletion then works from the text of the rows alone, tidies the folders noted in m_folders and
 * repeats the listing named by the tag. Listing must therefore come before deleting: on a fresh
 * window deleteAll() finds no rows. clearBrowserCache() shows the full order: list the own cache,
 * delete, list the caches of all users, delete.
 */
#include "gui/cache/cacheviewerwindow.h"

#include "core/base/appconfig.h"
#include "core/base/prompter.h"
#include "core/files/fileutils.h"
#include "core/net/urlcache.h"
#include "core/net/usercaches.h"
#include "gui/cache/browsercache.h"
#include "gui/platform/listviewhelpers.h"
#include "gui/platform/windowregistry.h"

#include <QCloseEvent>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
// Stored in m_viewTag at the end of a listing and compared in deleteRows() to decide which listing
// to repeat.
const QString kOwnView = QStringLiteral("我的缓存");
const QString kAllView = QStringLiteral("所有缓存");
// Marks a row as a plain file from a cache folder rather than a cache entry: for user1 the URL
// cell reads "用户:user1". listAllUsersCaches() writes it and deleteRows() tests for it, so both
// must use this constant.
const QString kUserPrefix = QStringLiteral("用户:");

// Sizes sort as numbers (zero-padded text), empty cells as empty text; the rest as text
// without regard to case.
class CacheRow final : public QTreeWidgetItem
{
public:
    using QTreeWidgetItem::QTreeWidgetItem;

    // The tree widget calls this while sorting. A row that is in no widget has no sort column, so
    // column 0 stands in.
    bool operator<(const QTreeWidgetItem& other) const override
    {
        const int column = treeWidget() ? treeWidget()->sortColumn() : 0;
        if (column == CacheViewerWindow::SizeColumn)
            return padded(text(column)) < padded(other.text(column));
        return text(column).compare(other.text(column), Qt::CaseInsensitive) < 0;
    }

private:
    // Pads to 12 digits so that text order equals number order: 950 becomes 000000000950 and sorts
    // before 000000001024, while as plain text it would come after 1024. This holds for sizes of
    // up to 12 digits; longer ones are left as they are.
    static QString padded(const QString& size)
    {
        return size.isEmpty() ? size : size.rightJustified(12, QLatin1Char('0'));
    }
};

// Extended selection lets deleteSelected() and copySelected() work on several rows at once.
QTreeWidget* makeList(const QString& name, const QStringList& headers, QWidget* parent)
{
    auto* list = new QTreeWidget(parent);
    list->setObjectName(name);
    list->setHeaderLabels(headers);
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    UiHelpers::setListViewStripes(list);
    return list;
}

QString extensionOf(const QString& addressOrPath)
{
    return FileUtils::fileNameFromUrl(addressOrPath);
}

QPushButton* makeButton(const QString& name, const QString& caption, QWidget* parent)
{
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    return button;
}
} // namespace

CacheViewerWindow::CacheViewerWindow(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("fIEcache"));
    setWindowTitle(QStringLiteral("IE浏览器Cookie 缓存和历史列表-") + AppConfig::programTitle());
    resize(900, 560);

    m_cacheList = makeList(QStringLiteral("cacheList"),
                           {QStringLiteral("URL"), QStringLiteral("TYPE"),
                            QStringLiteral("SIZE(Byte)"), QStringLiteral("FilePath")},
                           this);
    // Sorting goes through sortByColumn() and not through the widget's built-in sorting, so the
    // header has to be made clickable here or sectionClicked would not be emitted.
    m_cacheList->header()->setSectionsClickable(true);
    m_cacheList->header()->setSortIndicatorShown(true);
    m_cacheList->header()->setSortIndicator(-1, Qt::AscendingOrder); // unsorted until clicked
    connect(m_cacheList->header(), &QHeaderView::sectionClicked, this,
            &CacheViewerWindow::sortByColumn);
    m_usersList = makeList(QStringLiteral("usersList"),
                           {QStringLiteral("用户名"), QStringLiteral("文件夹")}, this);
    m_foldersList = makeList(QStringLiteral("foldersList"), {QStringLiteral("文件夹")}, this);
    m_countLabel = new QLabel(QStringLiteral("000"), this);
    m_countLabel->setObjectName(QStringLiteral("countLabel"));

    auto* ownButton =
        makeButton(QStringLiteral("ownCacheButton"), QStringLiteral("查看我的缓存"), this);
    auto* allButton =
        makeButton(QStringLiteral("allCachesButton"), QStringLiteral("查看所有用户缓存"), this);
    auto* deleteButton =
        makeButton(QStringLiteral("deleteButton"), QStringLiteral("删除所选文件"), this);
    auto* deleteAllButton =
        makeButton(QStringLiteral("deleteAllButton"), QStringLiteral("全部删除"), this);
    auto* copyButton =
        makeButton(QStringLiteral("copyButton"), QStringLiteral("复制选中..."), this);
    auto* closeButton = makeButton(QStringLiteral("closeButton"), QStringLiteral("关闭"), this);

    auto* lower = new QSplitter(Qt::Horizontal, this);
    lower->addWidget(m_usersList);
    lower->addWidget(m_foldersList);
    auto* lists = new QSplitter(Qt::Vertical, this);
    lists->addWidget(m_cacheList);
    lists->addWidget(lower);
    lists->setStretchFactor(0, 3);
    lists->setStretchFactor(1, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ownButton);
    buttons->addWidget(allButton);
    buttons->addWidget(m_countLabel, 1);
    buttons->addWidget(deleteButton);
    buttons->addWidget(deleteAllButton);
    buttons->addWidget(copyButton);
    buttons->addWidget(closeButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lists, 1);
    layout->addLayout(buttons);

    connect(ownButton, &QPushButton::clicked, this, &CacheViewerWindow::listOwnCache);
    connect(allButton, &QPushButton::clicked, this, &CacheViewerWindow::listAllUsersCaches);
    connect(deleteButton, &QPushButton::clicked, this, &CacheViewerWindow::deleteSelected);
    connect(deleteAllButton, &QPushButton::clicked, this, &CacheViewerWindow::deleteAll);
    connect(copyButton, &QPushButton::clicked, this, &CacheViewerWindow::copySelected);
    connect(closeButton, &QPushButton::clicked, this, &QWidget::close);
}

// The registry is told at once, while the object lives on until control returns to the event loop.
// Because of deleteLater(), a viewer that gets closed must have been created with new; the one in
// clearBrowserCache() is on the stack and is never closed.
void CacheViewerWindow::closeEvent(QCloseEvent* event)
{
    WindowRegistry::markUnloaded(this);
    event->accept();
    deleteLater();
}

// With 12 rows the label reads "共有12 个文件"; an incomplete listing puts "出错!!!" in front, so the
// number then counts only what could be read.
void CacheViewerWindow::showCount(bool complete)
{
    const QString count = QStringLiteral("共有") +
                          QString::number(m_cacheList->topLevelItemCount()) +
                          QStringLiteral(" 个文件");
    m_countLabel->setText(complete ? count : QStringLiteral("出错!!!") + count);
}

// Refills only the upper list. The users and folders lists, and m_folders, keep what an earlier
// listAllUsersCaches() put there.
void CacheViewerWindow::listOwnCache()
{
    m_cacheList->clear();
    const UrlCache cache = UrlCache::forCurrentUser();
    bool complete = true;
    QString unknownFormat;
    // Two separate results come back beside the entries: complete only changes the count label,
    // while a non-empty unknownFormat is shown as an error. In both cases the entries that were
    // returned are still listed.
    QList<UrlCacheEntry> entries = cache.entries(&complete, &unknownFormat);
    if (!unknownFormat.isEmpty())
        Prompt::error(unknownFormat);
    std::sort(entries.begin(), entries.end(),
              [](const UrlCacheEntry& a, const UrlCacheEntry& b) { return a.address < b.address; });
    QList<QTreeWidgetItem*> rows;
    for (const UrlCacheEntry& entry : std::as_const(entries)) {
        // Entries of other kinds get no row, so deleteRows() never reaches them through this view.
        if (entry.kind != UrlCacheEntry::Kind::Normal)
            continue;
        auto* row = new CacheRow;
        row->setText(UrlColumn, entry.address);
        row->setText(TypeColumn, extensionOf(entry.address));
        // The local file is the body written out; an entry that cannot be read has none.
        const QString local = cache.localFile(entry);
        // Without a file on disk the size and path cells stay empty. deleteRows() then removes
        // only the cache entry, and copySelected() passes over the row.
        if (!local.isEmpty() && QFileInfo(local).isFile()) {
            row->setText(PathColumn, local);
            row->setText(SizeColumn, QString::number(QFileInfo(local).size()));
        }
        rows.append(row);
    }
    // The rows are gathered first and inserted in one call, so the view is updated once and not
    // for each row. The list owns them from here on.
    m_cacheList->addTopLevelItems(rows);
    showCount(complete);
    UiHelpers::autoSizeListViewColumns(m_cacheList, UiHelpers::kColumnFitContentAndHeader);
    m_viewTag = kOwnView;
}

// Fills all three lists from the same set of folders, and m_folders as well, which
// removeEmptyFolders() needs after a deletion.
void CacheViewerWindow::listAllUsersCaches()
{
    m_cacheList->clear();
    m_usersList->clear();
    m_foldersList->clear();
    m_folders.clear();

    const QList<UserCaches::Folder> caches = UserCaches::existingFolders();
    for (const UserCaches::Folder& cache : caches) {
        m_usersList->addTopLevelItem(new QTreeWidgetItem(QStringList{cache.user, cache.folder}));
        // One list gathers the subfolders of all the caches; its order matters, because
        // removeEmptyFolders() walks it backwards.
        FileUtils::listSubfolders(cache.folder, m_folders, true);
    }
    for (const QString& folder : std::as_const(m_folders)) {
        if (!folder.isEmpty())
            m_foldersList->addTopLevelItem(new QTreeWidgetItem(QStringList{folder}));
    }
    QList<QTreeWidgetItem*> rows;
    for (const UserCaches::Folder& cache : caches) {
        QStringList files;
        FileUtils::listFiles(cache.folder, files, true);
        for (const QString& file : std::as_const(files)) {
            auto* row = new CacheRow;
            row->setText(UrlColumn, kUserPrefix + cache.user);
            row->setText(TypeColumn, extensionOf(file));
            row->setText(SizeColumn, QString::number(QFileInfo(file).size()));
            row->setText(PathColumn, file);
            rows.append(row);
        }
    }
    m_cacheList->addTopLevelItems(rows);
    showCount(true);
    for (QTreeWidget* list : {m_cacheList, m_usersList, m_foldersList})
        UiHelpers::autoSizeListViewColumns(list, UiHelpers::kColumnFitContentAndHeader);
    m_viewTag = kAllView;
}

void CacheViewerWindow::deleteSelected()
{
    deleteRows(true);
}

void CacheViewerWindow::deleteAll()
{
    deleteRows(false);
}

// Handles two kinds of rows, told apart by the prefix in the URL cell: files of cache folders are
// just deleted, while cache entries are removed from the cache and then lose their local file. The
// rows themselves stay until the listing is repeated, so the loop can count upwards and the table
// afterwards shows what is really left.
void CacheViewerWindow::deleteRows(bool selectedOnly)
{
    UrlCache cache = UrlCache::forCurrentUser();
    for (int i = 0; i < m_cacheList->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* row = m_cacheList->topLevelItem(i);
        if (selectedOnly && !row->isSelected())
            continue;
        const QString text = row->text(UrlColumn);
        const QString path = row->text(PathColumn);
        if (text.startsWith(kUserPrefix)) {
            // Text files of the cache folders are kept.
            if (!path.isEmpty() && row->text(TypeColumn).toLower() != QLatin1String("txt"))
                forceDelete(path);
            continue;
        }
        // Keeps entries with "cookie" anywhere in the address, in upper or lower case. A row
        // without an address names no entry that could be removed.
        if (text.isEmpty() || text.contains(QLatin1String("cookie"), Qt::CaseInsensitive))
            continue;
        cache.remove(text);
        if (!path.isEmpty())
            forceDelete(path);
    }
    // Has to follow the loop, since a folder can go only after its files have gone.
    removeEmptyFolders();
    // The tag is empty until something has been listed; then nothing is listed here either.
    if (m_viewTag == kOwnView)
        listOwnCache();
    else if (m_viewTag == kAllView)
        listAllUsersCaches();
}

// A path that is missing or names a folder is left alone.
void CacheViewerWindow::forceDelete(const QString& path)
{
    if (!QFileInfo(path).isFile())
        return;
    // Windows refuses to delete a read-only file, so the owner's write permission is added to
    // those the file already has.
    QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::WriteOwner);
    // A failed removal is tried once more, and the second result is not looked at.
    if (!QFile::remove(path))
        QFile::remove(path);
}

// With the folders a, a/b and a/b/c noted in that order, c is tried first, then b, then a, so a
// whole chain of empty folders goes in one pass.
void CacheViewerWindow::removeEmptyFolders()
{
    // From the last: deeper folders go before their parents.
    for (qsizetype i = m_folders.size() - 1; i >= 0; --i) {
        const QString& folder = m_folders.at(i);
        // The list dates from the last listing of all users, so a folder in it may be gone by now.
        if (folder.isEmpty() || !QFileInfo(folder).isDir())
            continue;
        QFile::setPermissions(folder, QFile::permissions(folder) | QFileDevice::WriteOwner);
        QDir().rmdir(folder); // fails, as it should, while the folder holds anything
    }
}

// Rows without a local file add nothing. If no path is left the dialog still opens, with 0 in its
// title.
void CacheViewerWindow::copySelected()
{
    QStringList files;
    for (const QTreeWidgetItem* row : m_cacheList->selectedItems()) {
        if (!row->text(PathColumn).isEmpty())
            files << row->text(PathColumn);
    }
    QWidget* window = WindowRegistry::getOrCreate(WindowKey::CopyFiles);
    auto* dialog = qobject_cast<QDialog*>(window);
    if (!dialog)
        return;
    // The paths are handed over by property name. The compiler does not check that name, and a
    // misspelt one would merely create a new dynamic property, so it must be kept equal to the one
    // the dialog uses.
    dialog->setProperty("sourceFiles", files);
    dialog->setWindowTitle(QStringLiteral("复制文件：") + QString::number(files.size()) +
                           QStringLiteral(" 个文件..."));
    dialog->exec();
}

// One direction flag serves all the columns: after a descending sort by URL, a click on the size
// header sorts ascending.
void CacheViewerWindow::sortByColumn(int column)
{
    m_descending = !m_descending; // descending first, then back and forth
    m_sortColumn = column;
    const Qt::SortOrder order = m_descending ? Qt::DescendingOrder : Qt::AscendingOrder;
    m_cacheList->header()->setSortIndicator(column, order);
    m_cacheList->sortItems(column, order);
}

namespace BrowserCache {

// Each deleteAll() works on the rows of the listing just before it, so the calls cannot be
// regrouped. The own cache goes through its entries first; the second pass then deletes the files
// found in the cache folders, except text files.
void clearBrowserCache(bool report)
{
    CacheViewerWindow viewer;
    WindowRegistry::markUnloaded(&viewer); // never shown: an open viewer keeps its name
    viewer.listOwnCache();
    viewer.deleteAll();
    viewer.listAllUsersCaches();
    viewer.deleteAll();
    if (report)
        Prompt::info(QStringLiteral("IE缓存清空完毕！"));
}

} // namespace BrowserCache
