#pragma once

#include "core/files/filenames.h"
#include "core/files/urlparts.h"

#include <QStringList>
#include <functional>

// File-system operations shared by every window. None of them raises an error: a failure
// gives false, an empty text or what was found so far. Both "\" and "/" are accepted as
// separators; an absolute path plays the role of the other platform's drive form.
namespace FileUtils {

// True when a file (not a folder) of that name exists; "file:///" addresses are accepted.
bool fileExists(const QString& path);
bool folderExists(const QString& path);

// A level of a folder path as this system allows it: used as given (":", "?", "|" and the
// like are legal here), without NUL and cut to the longest name; empty when the level is
// made only of dots ("." and ".." name other folders, "..." none the user could mean).
QString legalFolderLevel(const QString& level);

// Creates every missing level of the folder path, each level as legalFolderLevel gives it,
// and returns the folder without a trailing "/", or empty. A level that cannot be used
// (or a server path, which has no meaning here) shows "文件夹名称有误！不能创建文件夹！"
// and gives empty, so nothing is saved into another folder than the one asked for.
QString createFolderPath(const QString& folderPath);

// The path itself when no such file exists, else the first free variant "name[0001].ext",
// "name[0002].ext", ... (a trailing "[n]" of the name is replaced, not extended).
QString uniqueFileName(const QString& filePath);
// The same, where alsoTaken names paths that count as in use although nothing is there yet.
QString uniqueFileName(const QString& filePath,
                       const std::function<bool(const QString&)>& alsoTaken);

// Appends the full paths of the subfolders of an absolute folder (hidden ones included);
// recursive walks one folder completely before its subfolders. Symbolic links to folders are
// listed but not entered, so a link loop cannot make the walk endless.
void listSubfolders(const QString& folder, QStringList& list, bool recursive);
// Appends the full paths of the files (everything that is not a folder) below any folder.
void listFiles(const QString& folder, QStringList& list, bool recursive);
// True when the folder's entries can be enumerated (false for missing or denied folders).
bool canListSubfolders(const QString& folder);

} // namespace FileUtils
