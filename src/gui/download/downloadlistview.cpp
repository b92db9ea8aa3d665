/*
 * Sets up a tree view as a flat, read-only table of the download list, and widens its columns on
 * request, first to header and content and then to the least width that growing texts need.
 */
#include "gui/download/downloadlistview.h"

#include "core/download/downloadlist.h"
#include "gui/platform/listviewhelpers.h"
#include "gui/platform/stateicons.h"

#include <QHeaderView>
#include <algorithm>

DownloadListView::DownloadListView(DownloadList& list, QWidget* parent) : QTreeView(parent)
{
    setObjectName(QStringLiteral("list"));
    setModel(&list);
    // The view does not own its delegate; the parent given here deletes it.
    setItemDelegate(new StateIconDelegate(this));
    setRootIsDecorated(false);
    // Rows of one height let the view place 100,000 rows without measuring each one.
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    header()->setStretchLastSection(true);
    header()->setSectionsClickable(true);
    UiHelpers::setListViewStripes(this);
}

void DownloadListView::fitColumns()
{
    UiHelpers::autoSizeListViewColumns(this, UiHelpers::kColumnFitContentAndHeader);
    const int padding = 2 * fontMetrics().averageCharWidth();
    // Widens but does not narrow: with a sample of 80 pixels and a padding of 12, a column of 70
    // becomes 92 and one of 120 stays.
    const auto atLeast = [&](int column, const QString& sample) {
        setColumnWidth(column, std::max(columnWidth(column),
                                        fontMetrics().horizontalAdvance(sample) + padding));
    };
    atLeast(DownloadList::Size, QStringLiteral("9999999999"));
    atLeast(DownloadList::Received, QStringLiteral("9999999999"));
    atLeast(DownloadList::Percent, QStringLiteral("证书不受信任：www.zxxk.com"));
}
