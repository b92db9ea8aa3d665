#pragma once

#include <QHash>
#include <QIcon>
#include <QIdentityProxyModel>

// Adds the small file icon to the Word tool's rows. One icon per extension and type pair,
// taken from the first file of that pair and shared by the rest.
class WordFileIconModel final : public QIdentityProxyModel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WordFileIconModel)

public:
    explicit WordFileIconModel(QObject* parent = nullptr);

    QVariant data(const QModelIndex& index, int role) const override;
    // How many distinct icons have been fetched so far.
    int iconCount() const { return int(m_icons.size()); }

private:
    mutable QHash<QString, QIcon> m_icons; // key compared without regard to case
};
