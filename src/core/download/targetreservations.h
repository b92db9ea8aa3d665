#pragma once

#include <QHash>
#include <QString>
#include <functional>

// The files rows of this run are writing or have written, so that no two rows ever share
// one: a row does not take a name another row is filling, nor replace the file another
// row has already delivered. Rows are known by their stable ids.
class TargetReservations final
{
public:
    // The row is filling this file now (replaces the row's earlier claim).
    void reserve(int rowId, const QString& path);
    // The row no longer fills a file (its transfer ended).
    void release(int rowId);
    // The row delivered this file.
    void markWritten(int rowId, const QString& path);
    // Forgets rows for which stillListed is false (they left the list).
    void prune(const std::function<bool(int)>& stillListed);

    // Another row fills this file now.
    bool filledByOther(const QString& path, int rowId) const;
    // Another row fills this file now, or delivered it and it is still there.
    bool takenByOther(const QString& path, int rowId) const;

private:
    static QString key(const QString& path);

    QHash<QString, int> m_filling;
    QHash<int, QString> m_fillingByRow;
    QHash<QString, int> m_written;
};
