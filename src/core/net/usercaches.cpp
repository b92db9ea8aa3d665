/*
 * Finds this program's cache folders: homeFolders names the candidate homes, and existingFolders
 * keeps those whose cache folder is a readable directory.
 */
#include "core/net/usercaches.h"

#include "core/net/cachehelpers.h"
#include "core/base/appconfig.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

namespace UserCaches {

QStringList homeFolders()
{
    // The variable replaces the scan of /home and /root entirely; "/a::/b" gives just /a and /b.
    const QString listed = qEnvironmentVariable("ZIYUAN_USER_HOMES");
    if (!listed.isEmpty())
        return listed.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    QStringList homes;
    const QDir root(QStringLiteral("/home"));
    for (const QString& name : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden))
        homes << root.filePath(name);
    homes << QStringLiteral("/root");
    return homes;
}

QList<Folder> existingFolders()
{
    QList<Folder> found;
    QSet<QString> seen;
    const auto add = [&](const QString& user, const QString& folder) {
        const QFileInfo info(folder);
        if (!info.isDir() || !info.isReadable())
            return;
        // Duplicates are recognised by canonical path, so a folder reached again through a symlink
        // or through homeFolders is skipped. The first one added wins, which keeps the current
        // user's entry.
        const QString canonical = info.canonicalFilePath();
        if (seen.contains(canonical))
            return;
        seen.insert(canonical);
        found.append({user, QDir::cleanPath(folder)});
    };
    // The browser's cache folder lies in the program's cache folder.
    const QString own = QFileInfo(Shell::internetCacheFolder()).path();
    add(QDir::home().dirName(), own);
    for (const QString& home : homeFolders()) {
        add(QDir(home).dirName(), home + QStringLiteral("/.cache/") + AppConfig::programTitle());
    }
    return found;
}

} // namespace UserCaches
