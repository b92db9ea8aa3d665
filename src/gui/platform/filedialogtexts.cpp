/*
 * Rewrites the size, type and date cells of a file dialog in Chinese by standing between the
 * dialog's view and its file system model. Names, other roles and other source models pass through
 * unchanged.
 */
#include "gui/platform/filedialogtexts.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLocale>

void FileDialogTexts::install(QFileDialog& dialog)
{
    // This comes first because a native dialog takes no proxy model.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setProxyModel(new FileDialogTexts(&dialog));
}

QVariant FileDialogTexts::data(const QModelIndex& index, int role) const
{
    const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
    if (role != Qt::DisplayRole || !files || index.column() == NameColumn)
        return QIdentityProxyModel::data(index, role);
    // The view's index belongs to the proxy, so the source model needs the mapped one.
    const QFileInfo info = files->fileInfo(mapToSource(index));
    const QLocale chinese(QLocale::Chinese, QLocale::China);
    switch (index.column()) {
    // Folders stay blank; 0 bytes gives 0 KB, 1 byte gives 1 KB and 1025 bytes gives 2 KB.
    case SizeColumn:
        // Whole kilobytes, rounded up, as the desktop's file manager shows them.
        return info.isDir() ? QString()
                            : chinese.toString((info.size() + 1023) / 1024) + QStringLiteral(" KB");
    case TypeColumn:
        if (info.isDir())
            return QStringLiteral("文件夹");
        if (info.suffix().isEmpty())
            return QStringLiteral("文件");
        return info.suffix().toUpper() + QStringLiteral(" 文件");
    case DateColumn:
        return chinese.toString(info.lastModified(), QStringLiteral("yyyy/M/d H:mm"));
    default:
        return QIdentityProxyModel::data(index, role);
    }
}
