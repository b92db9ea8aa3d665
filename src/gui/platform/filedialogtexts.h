#pragma once

#include <QIdentityProxyModel>

class QFileDialog;

// The file dialogs' size, type and date columns in Chinese: the file system model writes them
// in the machine's own language ("Folder", "Dec", "KB"), whatever the program's translation.
class FileDialogTexts final : public QIdentityProxyModel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FileDialogTexts)

public:
    enum Column { NameColumn, SizeColumn, TypeColumn, DateColumn };

    using QIdentityProxyModel::QIdentityProxyModel;

    // Puts the texts into a dialog (which then uses Qt's own dialog, not the desktop's).
    static void install(QFileDialog& dialog);

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
};
