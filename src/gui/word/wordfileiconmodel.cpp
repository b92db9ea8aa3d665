/*
 * Answers the decoration role for the status column from a cache of icons and passes other
 * requests on to the source model, whose key and path roles supply what the cache needs.
 */
#include "gui/word/wordfileiconmodel.h"

#include "core/word/wordfilelist.h"

#include <QFileIconProvider>
#include <QFileInfo>

WordFileIconModel::WordFileIconModel(QObject* parent) : QIdentityProxyModel(parent)
{
}

QVariant WordFileIconModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DecorationRole || index.column() != WordFileList::StatusColumn)
        return QIdentityProxyModel::data(index, role);
    const QString key = QIdentityProxyModel::data(index, WordFileList::IconKeyRole).toString();
    if (key.isEmpty())
        return {};
    const QString lookup = key.toLower();
    auto it = m_icons.constFind(lookup);
    if (it == m_icons.constEnd()) {
        static const QFileIconProvider provider;
        const QString path = QIdentityProxyModel::data(index, WordFileList::PathRole).toString();
        // Null icons are stored too, so a key that gave none is not fetched again.
        it = m_icons.insert(lookup, provider.icon(QFileInfo(path)));
    }
    if (it->isNull())
        return {};
    return *it;
}
