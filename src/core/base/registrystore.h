#pragma once

#include <QString>
#include <optional>

// The small per-user store that stands in for the system registry: keys under the
// predefined roots, each with named string and 32-bit values, in two views (the default
// view and the 64-bit view). Key and value names compare without regard to case. The file
// (JSON, in the data folder) is read once and rewritten after every change.
namespace RegistryStore {

enum class Root {
    None,
    ClassesRoot,
    CurrentUser,
    LocalMachine,
    Users,
    PerformanceData,
    CurrentConfig,
    DynData
};
enum class View { Default, Bits64 };

struct Value
{
    enum class Type { String, Dword } type = Type::String;
    QString text;
    qint32 number = 0;
};

// The root's name ("HKEY_CURRENT_USER"); empty for Root::None.
QString rootName(Root root);
// The root of a name, trimmed and in any letter case; Root::None for other names.
Root rootFromName(const QString& name);

// A key is addressed by its root and its sub-key path ("SOFTWARE\\A\\B"; empty: the root).
bool keyExists(View view, Root root, const QString& subKey);
// Creates the key and its missing parents; false for a malformed path or a store that
// cannot be written.
bool createKey(View view, Root root, const QString& subKey);

std::optional<Value> readValue(View view, Root root, const QString& subKey, const QString& name);
// The key must exist; the value is created or replaced.
bool writeValue(View view, Root root, const QString& subKey, const QString& name,
                const Value& value);
// The key must exist; true whether or not the value was there.
bool deleteValue(View view, Root root, const QString& subKey, const QString& name);

QString filePath();
// Forgets what was read, so the next access reads the file again (tests).
void reload();

} // namespace RegistryStore
