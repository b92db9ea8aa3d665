/*
 * Copies files into a folder under a rule for names already taken. copyOne() first rules out a
 * source that already lies there, then copies directly if the name is free; otherwise the rule
 * leads to a skip, a replacement or a numbered free name. All copies go through copyKeepingTime(),
 * because the comparing rules depend on the modification time being carried over. Replacements go
 * through a temporary file in the destination folder.
 */
#include "core/files/filecopier.h"

#include "core/files/filenames.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <cstdio>

namespace {

QString withTrailingSlash(const QString& folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

// Copies without replacing anything and carries the last-modified time over.
bool copyKeepingTime(const QString& source, const QString& target)
{
    // QFile::copy refuses an existing target, so a file that appears after the caller's check is
    // not overwritten.
    if (!QFile::copy(source, target))
        return false;
    QFile copy(target);
    const QDateTime modified = QFileInfo(source).lastModified();
    // ReadWrite matters: WriteOnly alone would truncate the fresh copy. If the time cannot be set,
    // the copy still counts as made.
    if (copy.open(QIODevice::ReadWrite))
        copy.setFileTime(modified, QFileDevice::FileModificationTime);
    return true;
}

// Writes the new copy beside the old file first and renames it over the old one, so a
// failed copy never leaves the destination without its file.
bool replaceWithCopy(const QString& source, const QString& target)
{
    const QFileInfo targetInfo(target);
    QString temporary;
    {
        // The temporary file lies in the target's own folder because rename cannot move a file
        // across file systems.
        QTemporaryFile reserve(targetInfo.path() + QStringLiteral("/.copy-XXXXXX"));
        if (!reserve.open())
            return false;
        temporary = reserve.fileName();
    } // removed again: QFile::copy does not write over an existing file
    if (!copyKeepingTime(source, temporary))
        return false;
    // rename(2) replaces the target in one step, whatever its permissions.
    if (std::rename(QFile::encodeName(temporary).constData(),
                    QFile::encodeName(target).constData()) != 0) {
        // The old target is still in place here, so only the unused copy is removed.
        QFile::remove(temporary);
        return false;
    }
    return true;
}

// Seconds are what file times are compared in; finer parts differ between file systems.
bool sameSizeAndTime(const QFileInfo& a, const QFileInfo& b, bool compareTime)
{
    // An unreadable source or a non-file on either side counts as different, which leads copyOne()
    // to a free name instead of an overwrite.
    if (!a.isFile() || !b.isFile() || !a.isReadable())
        return false;
    if (a.size() != b.size())
        return false;
    if (!compareTime)
        return true;
    const QDateTime timeA = a.lastModified();
    const QDateTime timeB = b.lastModified();
    if (!timeA.isValid() || !timeB.isValid())
        return false;
    // Times of 12:00:05.100 and 12:00:05.900 count as equal.
    return timeA.toSecsSinceEpoch() == timeB.toSecsSinceEpoch();
}

} // namespace

namespace FileCopier {

CopyRule ruleFromIndex(int index)
{
    // The enum values are 1 to 5, so the cast is valid just for that range.
    return index >= 1 && index <= 5 ? CopyRule(index) : CopyRule::OverwriteIfSameSizeAndTime;
}

void dropMissingSources(QStringList& sources)
{
    sources.removeIf([](const QString& path) { return !QFileInfo(path).isFile(); });
}

QString targetName(const QString& source)
{
    QString extension;
    QString base;
    FileUtils::splitPath(source, &extension, &base);
    return extension.isEmpty() ? base : base + QLatin1Char('.') + extension;
}

bool copyUnderFreeName(const QString& source, const QString& destinationFolder, QString* newName,
                       QString* stem)
{
    if (!QFileInfo(source).isFile())
        return false;
    QString extension;
    QString base;
    FileUtils::splitPath(source, &extension, &base);
    QString counterFree;
    // The old counter is dropped so that counters do not pile up: "photo[002].jpg" is tried as
    // "photo.jpg", not "photo[002][001].jpg".
    FileUtils::splitNumberSuffix(base, &counterFree);
    const QString folder = withTrailingSlash(destinationFolder);
    const QString suffix = extension.isEmpty() ? QString() : QLatin1Char('.') + extension;

    QString candidate = counterFree + suffix;
    // The plain name is tried first. With "a.jpg" and "a[001].jpg" present, the loop stops at
    // "a[002].jpg". The width of 3 is a minimum, so larger numbers simply grow.
    for (int n = 1; QFileInfo::exists(folder + candidate); ++n)
        candidate = counterFree + QStringLiteral("[%1]").arg(n, 3, 10, QLatin1Char('0')) + suffix;
    // Both outputs are set before the copy, so they are filled even when it fails; only the return
    // value tells success.
    if (newName)
        *newName = candidate;
    if (stem)
        *stem = counterFree;
    return copyKeepingTime(source, folder + candidate);
}

Outcome copyOne(const QString& source, const QString& destinationFolder, CopyRule rule)
{
    const QFileInfo sourceInfo(source);
    const QString folder = withTrailingSlash(destinationFolder);
    // The same folder by any spelling (links, "..", a trailing slash).
    if (sourceInfo.absoluteDir().canonicalPath() == QDir(folder).canonicalPath())
        return Outcome::SameFolder;
    const QString target = folder + targetName(source);
    const QFileInfo targetInfo(target);
    if (!targetInfo.exists())
        return copyKeepingTime(source, target) ? Outcome::Copied : Outcome::Failed;

    bool overwrite = false;
    // Cases that leave overwrite false fall through to the free-name copy at the end.
    switch (rule) {
    case CopyRule::Skip:
        return Outcome::Skipped;
    case CopyRule::Overwrite:
        overwrite = true;
        break;
    case CopyRule::Rename:
        break;
    case CopyRule::OverwriteIfSameSizeAndTime:
        overwrite = sameSizeAndTime(sourceInfo, targetInfo, true);
        break;
    case CopyRule::OverwriteIfSameSize:
        overwrite = sameSizeAndTime(sourceInfo, targetInfo, false);
        break;
    }
    // A folder that bears the target's name is not replaced, even under Overwrite; the source then
    // gets a free name.
    if (overwrite && targetInfo.isFile())
        return replaceWithCopy(source, target) ? Outcome::Overwritten : Outcome::Failed;
    return copyUnderFreeName(source, folder) ? Outcome::CopiedUnderFreeName : Outcome::Failed;
}

} // namespace FileCopier
