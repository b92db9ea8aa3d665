/*
 * Keeps a registry-like tree of keys and values in memory, backed by one JSON file in the user's
 * data folder. Functions that look up or alter keys call load first, which reads the file once
 * until reload clears the flag. Reads look straight into the shared Store; writes go through
 * change, which edits a copy, saves it and only then replaces the shared tree, so a failed save
 * leaves memory as it was. Keys and value names are matched in lower case but stored with their
 * own spelling.
 */
#include "core/base/registrystore.h"

#include "core/base/userpaths.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QSaveFile>
#include <array>

namespace RegistryStore {

namespace {
// The map key is lower-cased, so the spelling to write back to the file has to be kept here.
struct NamedValue
{
    QString name;
    Value value;
};
struct Key
{
    QString path;                     // as first written: "HKEY_LOCAL_MACHINE\SOFTWARE\..."
    QMap<QString, NamedValue> values; // by lower-cased name
};
using Keys = QMap<QString, Key>; // by lower-cased path
using Views = std::array<Keys, 2>;

// Indexed like Views and by the number of a View, so the order of these names must match the enum;
// they are also the top-level names in the file.
const char* const kViewNames[] = {"default", "64"};

struct RootEntry
{
    const char* name;
    Root root;
};
// Searched in both directions; the names must stay in upper case because rootFromName compares
// upper-cased input with them.
constexpr RootEntry kRoots[] = {{"HKEY_CLASSES_ROOT", Root::ClassesRoot},
                                {"HKEY_CURRENT_USER", Root::CurrentUser},
                                {"HKEY_LOCAL_MACHINE", Root::LocalMachine},
                                {"HKEY_USERS", Root::Users},
                                {"HKEY_PERFORMANCE_DATA", Root::PerformanceData},
                                {"HKEY_CURRENT_CONFIG", Root::CurrentConfig},
                                {"HKEY_DYN_DATA", Root::DynData}};

// Keys the other platform has on every machine, so the program's values have a home.
const QStringList& presetKeys()
{
    static const QStringList keys{QStringLiteral(
        "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Internet Explorer\\MAIN\\FeatureControl\\"
        "FEATURE_BROWSER_EMULATION")};
    return keys;
}

struct Store
{
    bool loaded = false;
    bool readOnly = false; // the file exists but could not be read: never overwrite it
    Views views;
};

Store& store()
{
    static Store instance;
    return instance;
}

// Full key path, or empty for a root outside the table or an empty path segment.
QString fullPath(Root root, const QString& subKey)
{
    const QString name = rootName(root);
    if (name.isEmpty())
        return {};
    if (subKey.isEmpty())
        return name;
    // A doubled, leading or trailing backslash gives an empty segment and rejects the path. A key
    // stored with a trailing backslash would be dropped by parse on the next load.
    const QStringList segments = subKey.split(QLatin1Char('\\'));
    for (const QString& segment : segments) {
        if (segment.isEmpty() || segment.contains(QChar(u'\0')))
            return {};
    }
    return name + QLatin1Char('\\') + subKey;
}

void addKeyWithParents(Keys& keys, const QString& path)
{
    QString prefix;
    for (const QString& segment : path.split(QLatin1Char('\\'))) {
        prefix = prefix.isEmpty() ? segment : prefix + QLatin1Char('\\') + segment;
        // For "HKEY_USERS\A\B" this adds "HKEY_USERS", "HKEY_USERS\A" and the full path. Keys
        // already present are left alone, so their values and first spelling survive.
        if (!keys.contains(prefix.toLower()))
            keys.insert(prefix.toLower(), Key{prefix, {}});
    }
}

QJsonObject valueToJson(const Value& value)
{
    QJsonObject object;
    if (value.type == Value::Type::Dword) {
        object.insert(QStringLiteral("type"), QStringLiteral("dword"));
        object.insert(QStringLiteral("value"), value.number);
    } else {
        object.insert(QStringLiteral("type"), QStringLiteral("string"));
        object.insert(QStringLiteral("value"), value.text);
    }
    return object;
}

std::optional<Value> valueFromJson(const QJsonObject& object)
{
    const QString type = object.value(QStringLiteral("type")).toString();
    const QJsonValue raw = object.value(QStringLiteral("value"));
    Value value;
    if (type == QLatin1String("dword") && raw.isDouble()) {
        value.type = Value::Type::Dword;
        // JSON numbers are doubles; going through 64 bits lets an unsigned 4294967295 in the file
        // wrap to -1.
        value.number = qint32(qint64(raw.toDouble()));
    } else if (type == QLatin1String("string") && raw.isString()) {
        value.text = raw.toString();
    } else {
        return std::nullopt;
    }
    return value;
}

Views parse(const QJsonObject& root)
{
    Views views;
    for (size_t v = 0; v < views.size(); ++v) {
        const QJsonObject keys = root.value(QLatin1String(kViewNames[v])).toObject();
        for (auto key = keys.begin(); key != keys.end(); ++key) {
            const QString path = key.key();
            // One unusable entry is skipped without giving up the rest of the file; the same holds
            // for unreadable values below.
            if (!path.startsWith(QLatin1String("HKEY_")) || path.endsWith(QLatin1Char('\\')))
                continue;
            addKeyWithParents(views[v], path);
            // addKeyWithParents has just made this entry, path included; operator[] alone would
            // create a Key with an empty path, which save would write out under an empty name.
            Key& entry = views[v][path.toLower()];
            const QJsonObject values = key.value().toObject();
            for (auto item = values.begin(); item != values.end(); ++item) {
                if (const auto value = valueFromJson(item.value().toObject()))
                    entry.values.insert(item.key().toLower(), NamedValue{item.key(), *value});
            }
        }
    }
    return views;
}

void load()
{
    Store& s = store();
    if (s.loaded)
        return;
    // Set before reading, so a file that fails to open or parse is not tried again on every call;
    // reload allows a new attempt.
    s.loaded = true;
    s.readOnly = false;
    s.views = {};
    const QString path = filePath();
    QFile file(path);
    if (file.exists()) {
        if (!file.open(QIODevice::ReadOnly)) {
            s.readOnly = true;
        } else {
            QJsonParseError error{};
            const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
            if (error.error == QJsonParseError::NoError && document.isObject()) {
                s.views = parse(document.object());
            } else {
                // Keep the damaged file for the user; the store starts empty.
                QFile::remove(path + QStringLiteral(".bad"));
                // QFile::copy does not overwrite, so an older .bad file has to be gone by now.
                QFile::copy(path, path + QStringLiteral(".bad"));
            }
        }
    }
    // Runs after every outcome above, even for an empty store; the presets reach the file only
    // with the next successful change.
    for (Keys& keys : s.views) {
        for (const QString& preset : presetKeys())
            addKeyWithParents(keys, preset);
    }
}

bool save(const Views& views)
{
    if (store().readOnly)
        return false;
    QJsonObject root;
    for (size_t v = 0; v < views.size(); ++v) {
        QJsonObject keys;
        for (const Key& key : views[v]) {
            QJsonObject values;
            for (const NamedValue& item : key.values)
                values.insert(item.name, valueToJson(item.value));
            keys.insert(key.path, values);
        }
        root.insert(QLatin1String(kViewNames[v]), keys);
    }
    // QSaveFile writes to a temporary file and replaces the real one in commit, so a failed write
    // leaves the old content. commit also reports earlier write errors, so the result of write
    // needs no check of its own.
    QSaveFile file(filePath());
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(QJsonDocument(root).toJson());
    return file.commit();
}

// Applies a change to a copy and keeps it only when the file could be written.
template <class Change> bool change(Change&& apply)
{
    // The callback must work on the Views it is given: anything it did to the shared views would
    // be lost in the move below. Returning false stops before the file is touched.
    Views next = store().views;
    if (!apply(next) || !save(next))
        return false;
    store().views = std::move(next);
    return true;
}

Key* findKey(Views& views, View view, Root root, const QString& subKey)
{
    const QString path = fullPath(root, subKey);
    if (path.isEmpty())
        return nullptr;
    Keys& keys = views[size_t(view)];
    const auto it = keys.find(path.toLower());
    if (it != keys.end())
        return &*it;
    // Only a bare root is added on demand, and only to the Views passed in; a missing sub-key is
    // reported as nullptr and never created by a lookup.
    if (!subKey.isEmpty())
        return nullptr;
    // A root always exists.
    return &*keys.insert(path.toLower(), Key{path, {}});
}
} // namespace

QString rootName(Root root)
{
    for (const RootEntry& entry : kRoots) {
        if (entry.root == root)
            return QLatin1String(entry.name);
    }
    return {};
}

Root rootFromName(const QString& name)
{
    const QString wanted = name.trimmed().toUpper();
    for (const RootEntry& entry : kRoots) {
        if (wanted == QLatin1String(entry.name))
            return entry.root;
    }
    return Root::None;
}

QString filePath()
{
    return UserPaths::dataFolder() + QStringLiteral("/registry.json");
}

void reload()
{
    // The old tree stays in memory until the next access, which replaces it from the file.
    store().loaded = false;
}

bool keyExists(View view, Root root, const QString& subKey)
{
    load();
    return findKey(store().views, view, root, subKey) != nullptr;
}

bool createKey(View view, Root root, const QString& subKey)
{
    load();
    const QString path = fullPath(root, subKey);
    if (path.isEmpty())
        return false;
    // An existing key succeeds without writing the file, even when the store is read-only.
    if (keyExists(view, root, subKey))
        return true;
    return change([&](Views& views) {
        addKeyWithParents(views[size_t(view)], path);
        return true;
    });
}

std::optional<Value> readValue(View view, Root root, const QString& subKey, const QString& name)
{
    load();
    const Key* key = findKey(store().views, view, root, subKey);
    if (!key)
        return std::nullopt;
    const auto it = key->values.constFind(name.toLower());
    if (it == key->values.constEnd())
        return std::nullopt;
    return it->value;
}

bool writeValue(View view, Root root, const QString& subKey, const QString& name,
                const Value& value)
{
    load();
    return change([&](Views& views) {
        // Looks the key up in the copy, since a pointer into the shared views would alter the
        // wrong tree. A missing sub-key fails; a value of the same name in any letter case is
        // replaced, spelling included.
        Key* key = findKey(views, view, root, subKey);
        if (!key)
            return false;
        key->values.insert(name.toLower(), NamedValue{name, value});
        return true;
    });
}

bool deleteValue(View view, Root root, const QString& subKey, const QString& name)
{
    load();
    const Key* key = findKey(store().views, view, root, subKey);
    if (!key)
        return false;
    if (key->values.contains(name.toLower())) {
        // key points into the tree that change replaces, so it must not be used after this call.
        change([&](Views& views) {
            // The copy comes from the tree where the key was just found, so this lookup cannot
            // give nullptr.
            findKey(views, view, root, subKey)->values.remove(name.toLower());
            return true;
        });
    }
    return true; // the answer says whether the key could be opened
}

} // namespace RegistryStore
