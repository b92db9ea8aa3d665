#pragma once

#include "core/base/registrystore.h"

#include <QString>

// Registry access by path text ("HKEY_CURRENT_USER\Software\X") and view text: "64"
// selects the 64-bit view, any other text the default view, and an empty text the
// machine's own bitness. Keys are opened, never created. Reads give "Error" on any failure.
namespace Registry {

using RootKey = RegistryStore::Root;

// The root key of a root name (trimmed, any letter case); RootKey::None for other names.
RootKey rootKeyOf(const QString& rootName);
// The view an empty view text stands for: "64" or "32", asked of the machine once per run.
QString machineBitness();
// The root key of a path, which must start with "HKEY_" and not end with "\"; the path is
// replaced by its sub-key part (empty for a root alone). RootKey::None when malformed, and
// the path is left as it was.
RootKey splitRegPath(QString& path);

QString readRegString(const QString& path, const QString& valueName, const QString& view = {});
// The 32-bit value in decimal (signed), or "Error".
QString readRegDword(const QString& path, const QString& valueName, const QString& view = {});
bool writeRegDword(const QString& path, const QString& valueName, qint32 value,
                   const QString& view = {});
// True when the key could be opened, whether or not the value existed.
bool deleteRegValue(const QString& path, const QString& valueName, const QString& view = {});

// One value of a key of the default view, read as the about box reads it: a string value
// as stored (up to its first NUL), a 32-bit value as "&h" and eight upper-case hex digits.
// False, with an empty value, when the key or the value is missing or the string does not
// fit the 1024-byte read.
bool getKeyValue(RootKey root, const QString& keyName, const QString& valueName, QString& value);

} // namespace Registry
