#pragma once

#include <QString>

// Rewriting a document without ever leaving it damaged: the new content is complete and
// checked in a private folder before it comes near the original.
namespace SafeReplace {

// The folder for private work files: the user's runtime folder where there is one (no
// other user can list it), otherwise the temporary folder.
QString privateBase();

enum class Access { Writable, Missing, NotRegular, ReadOnly };

// What may be done with the file a path finally names (links followed): it must exist, be
// a regular file, and be writable by this user and not marked read-only.
Access check(const QString& target);

// Puts result's content in place of target (links already followed). A file with a single
// name is replaced by renaming a complete, flushed copy beside it, so it is never half
// written; a file with several hard links is overwritten in place after room for the new
// content was reserved, so its names stay one file. The target keeps its permissions.
// False with a reason when it could not be done; the target is then as it was.
bool commit(const QString& result, const QString& target, QString* reason);

} // namespace SafeReplace
