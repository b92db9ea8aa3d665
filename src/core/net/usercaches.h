#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// This program's cache folder in every home folder the process can read: what the cache
// viewer's all-users view walks.
namespace UserCaches {

struct Folder
{
    QString user;   // the home folder's name
    QString folder; // the program's cache folder in that home
};

// The home folders examined: those listed in ZIYUAN_USER_HOMES (separated by ":"), or else
// every folder in /home and /root.
QStringList homeFolders();
// The cache folders that exist, the current user's own (which follows XDG_CACHE_HOME)
// first; each folder once.
QList<Folder> existingFolders();

} // namespace UserCaches
