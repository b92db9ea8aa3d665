#pragma once

#include <QString>

// The folder history file SaveList.dat in the per-user data folder, shared by the
// save-folder chooser and the copy dialog.
namespace FolderHistory {

QString filePath();

// True when the file is missing or holds text (UTF-8 without NUL bytes). A file that is
// not text is never loaded as a list of folders.
bool isReadableText(const QString& path);

// Before the history is rewritten: a file that cannot be read as text is kept beside it
// as "SaveList.dat.bak" (or a numbered variant) instead of being overwritten unseen.
// Returns the path of the kept copy, or empty when nothing needed keeping.
QString keepUnreadableFile(const QString& path);

} // namespace FolderHistory
