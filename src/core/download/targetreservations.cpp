/*
 * Tracks which row is filling or has delivered each path. Claims sit in two maps that mirror each
 * other, path to row and row to path, so both must change together. Delivered files have their own
 * map, and lookups use the same normalised key as the inserts.
 */
#include "core/download/targetreservations.h"

#include "core/files/fileutils.h"

#include <QDir>

QString TargetReservations::key(const QString& path)
{
    // Different spellings must meet in one key: "a\b/../c" and "a//c" both become "a/c".
    return QDir::cleanPath(FileUtils::withSlashes(path));
}

void TargetReservations::reserve(int rowId, const QString& path)
{
    release(rowId);
    const QString name = key(path);
    m_filling.insert(name, rowId);
    m_fillingByRow.insert(rowId, name);
}

void TargetReservations::release(int rowId)
{
    const auto found = m_fillingByRow.find(rowId);
    if (found == m_fillingByRow.end())
        return;
    // A later reserve() by another row may have taken over this path, and that row's claim must
    // survive.
    if (m_filling.value(*found) == rowId)
        m_filling.remove(*found);
    m_fillingByRow.erase(found);
}

void TargetReservations::markWritten(int rowId, const QString& path)
{
    m_written.insert(key(path), rowId);
}

void TargetReservations::prune(const std::function<bool(int)>& stillListed)
{
    for (auto it = m_written.begin(); it != m_written.end();) {
        if (stillListed(it.value()))
            ++it;
        else
            it = m_written.erase(it);
    }
    // release() erases from the map being walked, so the ids are collected first.
    QList<int> gone;
    for (auto it = m_fillingByRow.cbegin(); it != m_fillingByRow.cend(); ++it) {
        if (!stillListed(it.key()))
            gone.append(it.key());
    }
    for (int rowId : gone)
        release(rowId);
}

bool TargetReservations::filledByOther(const QString& path, int rowId) const
{
    const auto found = m_filling.constFind(key(path));
    return found != m_filling.cend() && *found != rowId;
}

bool TargetReservations::takenByOther(const QString& path, int rowId) const
{
    if (filledByOther(path, rowId))
        return true;
    const auto found = m_written.constFind(key(path));
    // A delivered file that has since been deleted no longer blocks its name.
    return found != m_written.cend() && *found != rowId && FileUtils::fileExists(path);
}
