#pragma once

#include "core/word/wordfilesearch.h"

#include <QAbstractTableModel>
#include <QHash>

// The rows of the Word tool: one per file, keyed by its full path, so a path is listed at
// most once. Columns: status, base name, extension. Rows carry an icon key
// ("K" + extension + "." + type name) that the window turns into an icon.
class WordFileList final : public QAbstractTableModel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WordFileList)

public:
    enum Column { StatusColumn, BaseNameColumn, ExtensionColumn, ColumnCount };
    static constexpr int IconKeyRole = Qt::UserRole + 1;
    static constexpr int PathRole = Qt::UserRole + 2;

    explicit WordFileList(QObject* parent = nullptr);

    // Adds the files not yet listed, in order; returns how many were added.
    int addFiles(const QList<FoundFile>& files);
    bool contains(const QString& path) const { return m_rowOfPath.contains(path); }
    QString path(int row) const;
    int rowOf(const QString& path) const { return m_rowOfPath.value(path, -1); }
    QString status(int row) const;
    // The reason of a failed row is its tooltip (otherwise the tooltip is the path).
    QString failureReason(int row) const;
    void setStatus(int row, const QString& status, const QString& failureReason = {});
    void removeRowsAt(QList<int> rows);
    void clear();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    struct Row
    {
        FoundFile file;
        QString status;
        QString failureReason;
    };
    void reindex();

    QList<Row> m_rows;
    QHash<QString, int> m_rowOfPath;
};
