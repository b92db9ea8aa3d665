#pragma once

#include <QString>
#include <QStringList>

// The desktop's application entries (freedesktop .desktop files), read far enough to start
// the user's text editor on a file with an argument list, never through a shell.
namespace DesktopEntry {

// The Exec value split into program and arguments: quoted arguments are unquoted and
// their backslash escapes resolved. Empty for an empty or badly quoted value.
QStringList splitExec(const QString& exec);

// The command that opens filePath with the application of the entry file: program first,
// then the arguments with the file field codes (%f %F %u %U) replaced by the path (the
// path is appended when there is none) and the other codes dropped. Empty when the file
// is not a usable graphical application entry (missing, hidden, run in a terminal).
QStringList commandFor(const QString& entryFile, const QString& filePath);

// The command of the desktop's text editor for filePath: the plain-text default and
// associations of the mimeapps.list files and the applications' MIME cache, then common
// editors found on the PATH. Empty when there is none.
QStringList textEditorCommand(const QString& filePath);

} // namespace DesktopEntry
