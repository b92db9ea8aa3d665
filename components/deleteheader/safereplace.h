#pragma once

#include <QString>

// Rewriting a document without ever leaving it damaged: the new content goes to a
// temporary file in the same folder, and only a complete, checked result replaces the
// original, in one rename.
namespace SafeReplace {

// True when the file may be replaced: it exists, is a regular file and is not marked
// read-only (checked on the permission bits, so it holds for every user).
bool isReplaceable(const QString& target);

// Creates a fresh empty file next to target and returns its path; empty when the folder
// does not allow it.
QString reserveTemporary(const QString& target);

// Flushes temp to disk, gives it target's permissions (and owner, where allowed) and renames
// it over target. On any failure temp is removed and target is untouched.
bool commit(const QString& temp, const QString& target);

} // namespace SafeReplace
