#pragma once

#include "core/download/downloaditem.h"

#include <QIcon>
#include <QStyledItemDelegate>

// The small pictures of the four row states (the download list's image list).
namespace StateIcons {

// An empty icon when no GUI application runs (command line, window-free tests).
QIcon icon(DownloadState state);

} // namespace StateIcons

// Draws the state picture before the name of each row of a download list view.
class StateIconDelegate final : public QStyledItemDelegate
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StateIconDelegate)

public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};
