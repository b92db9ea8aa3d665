#pragma once

class QAbstractItemView;
class QColor;
class QTreeView;

// Column widths and striped rows of report lists.
namespace UiHelpers {

// Width codes besides a width in pixels.
inline constexpr int kColumnFitContent = -1;
inline constexpr int kColumnFitContentAndHeader = -2; // what every caller passes

// Sets column n (1-based) to a width in pixels or to one of the fit codes; columns outside
// 1..column count are left alone.
void setListViewColumnWidth(QTreeView* listView, int column, int widthCode);
void autoSizeListViewColumns(QTreeView* listView, int widthCode);

// The two stripe colours, first row first.
QColor stripeColour();
QColor stripeAlternateColour();
// Alternating row colours; the stripes follow the rows, whatever their height.
void setListViewStripes(QAbstractItemView* listView);
// Back to a plain background.
void clearListViewStripes(QAbstractItemView* listView);

} // namespace UiHelpers
