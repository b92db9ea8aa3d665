/*
 * Sets column widths and striped rows on item views, ignoring null views. Both width functions
 * share one set of codes, and the stripes are a palette change plus the view's alternating-row
 * switch.
 */
#include "gui/platform/listviewhelpers.h"

#include <QColor>
#include <QHeaderView>
#include <QPalette>
#include <QTreeView>

namespace UiHelpers {

void setListViewColumnWidth(QTreeView* listView, int column, int widthCode)
{
    if (!listView || !listView->model())
        return;
    const int count = listView->header()->count();
    // Callers count columns from 1 and Qt from 0, so column 1 becomes section 0 below.
    if (column < 1 || column > count)
        return;
    const int index = column - 1;
    // The cast in the content-only branch reaches sizeHintForColumn, which QTreeView itself makes
    // protected; a negative hint becomes width 0. Codes below -2 change nothing.
    if (widthCode == kColumnFitContentAndHeader)
        listView->resizeColumnToContents(index); // the wider of header and content
    else if (widthCode == kColumnFitContent)
        listView->setColumnWidth(
            index,
            std::max(0, static_cast<QAbstractItemView*>(listView)->sizeHintForColumn(index)));
    else if (widthCode >= 0)
        listView->setColumnWidth(index, widthCode);
}

void autoSizeListViewColumns(QTreeView* listView, int widthCode)
{
    if (!listView)
        return;
    const int count = listView->header()->count();
    for (int column = 1; column <= count; ++column)
        setListViewColumnWidth(listView, column, widthCode);
}

QColor stripeColour()
{
    return QColor(231, 248, 237);
}

QColor stripeAlternateColour()
{
    return QColor(Qt::white);
}

void setListViewStripes(QAbstractItemView* listView)
{
    if (!listView)
        return;
    QPalette palette = listView->palette();
    palette.setColor(QPalette::Base, stripeColour());
    palette.setColor(QPalette::AlternateBase, stripeAlternateColour());
    listView->setPalette(palette);
    listView->setAlternatingRowColors(true);
}

void clearListViewStripes(QAbstractItemView* listView)
{
    if (!listView)
        return;
    listView->setAlternatingRowColors(false);
    // An empty palette drops both stripe colours, so the view inherits its colours again.
    listView->setPalette(QPalette());
}

} // namespace UiHelpers
