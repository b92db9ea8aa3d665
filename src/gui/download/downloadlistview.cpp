#include "gui/download/downloadlistview.h"

#include "core/download/downloadlist.h"
#include "gui/platform/listviewhelpers.h"
#include "gui/platform/stateicons.h"

#include <QHeaderView>

DownloadListView::DownloadListView(DownloadList& list, QWidget* parent) : QTreeView(parent)
{
    setObjectName(QStringLiteral("list"));
    setModel(&list);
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
