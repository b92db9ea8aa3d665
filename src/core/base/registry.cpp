/*
 * Turns textual key paths and view names into calls on RegistryStore. The path-based reads, writes
 * and deletes go through openKey, which resolves the view, splits the root off the path and yields
 * nothing unless the key exists. getKeyValue takes a root directly and stays in the default view.
 * Failures come back as the text "Error" from the two text-returning reads and as false from the
 * functions that return bool.
 */
#include "core/base/registry.h"

#include "core/base/osinfo.h"

namespace Registry {

namespace {
const QString& errorText()
{
    static const QString text = QStringLiteral("Error");
    return text;
}

// Longest string a read takes: the other platform's 255-character buffer with its NUL.
constexpr qsizetype kStringReadLimit = 254;
// The about box reads into 1024 bytes, the terminating NUL included.
constexpr qsizetype kKeyValueReadLimit = 1023;

// An empty text is replaced first, so on a 64-bit machine leaving the view out is the same as
// passing "64".
RegistryStore::View resolveView(const QString& view)
{
    const QString bits = view.isEmpty() ? machineBitness() : view;
    return bits == QLatin1String("64") ? RegistryStore::View::Bits64 : RegistryStore::View::Default;
}

struct OpenedKey
{
    RegistryStore::View view;
    RootKey root = RootKey::None;
    QString subKey;
};

// The key of a path, only when it exists.
std::optional<OpenedKey> openKey(const QString& path, const QString& view)
{
    // subKey starts as the whole path because splitRegPath cuts the root off in place; the
    // existence check must therefore follow the split.
    OpenedKey key{resolveView(view), RootKey::None, path};
    key.root = splitRegPath(key.subKey);
    if (key.root == RootKey::None || !RegistryStore::keyExists(key.view, key.root, key.subKey))
        return std::nullopt;
    return key;
}

std::optional<RegistryStore::Value> readValue(const QString& path, const QString& valueName,
                                              const QString& view)
{
    const auto key = openKey(path, view);
    if (!key)
        return std::nullopt;
    return RegistryStore::readValue(key->view, key->root, key->subKey, valueName);
}
} // namespace

QString machineBitness()
{
    // A 32-bit build on a 64-bit machine still means the 64-bit view.
    static const QString bits =
        OsInfo::is64BitOS() == QLatin1String("64") || OsInfo::isWow64Process()
            ? QStringLiteral("64")
            : QStringLiteral("32");
    return bits;
}

RootKey rootKeyOf(const QString& rootName)
{
    return RegistryStore::rootFromName(rootName);
}

RootKey splitRegPath(QString& path)
{
    const QString trimmed = path.trimmed();
    if (!trimmed.toUpper().startsWith(QLatin1String("HKEY_")) ||
        trimmed.endsWith(QLatin1Char('\\')))
        return RootKey::None;
    const qsizetype separator = trimmed.indexOf(QLatin1Char('\\'));
    const RootKey root = rootKeyOf(separator < 0 ? trimmed : trimmed.left(separator));
    // The path changes only once the root is known, so a caller keeps its text on failure.
    // "HKEY_CURRENT_USER\Software\X" leaves "Software\X".
    if (root != RootKey::None)
        path = separator < 0 ? QString() : trimmed.mid(separator + 1);
    return root;
}

QString readRegString(const QString& path, const QString& valueName, const QString& view)
{
    const auto value = readValue(path, valueName, view);
    // The length is tested before the cut at the NUL, so characters behind a NUL count towards the
    // limit too.
    if (!value || value->type != RegistryStore::Value::Type::String ||
        value->text.size() > kStringReadLimit)
        return errorText();
    QString text = value->text;
    const qsizetype nul = text.indexOf(QChar(u'\0'));
    if (nul >= 0)
        text.truncate(nul);
    return text.trimmed();
}

QString readRegDword(const QString& path, const QString& valueName, const QString& view)
{
    const auto value = readValue(path, valueName, view);
    if (!value || value->type != RegistryStore::Value::Type::Dword)
        return errorText();
    return QString::number(value->number);
}

bool writeRegDword(const QString& path, const QString& valueName, qint32 value, const QString& view)
{
    const auto key = openKey(path, view);
    if (!key)
        return false;
    RegistryStore::Value stored;
    stored.type = RegistryStore::Value::Type::Dword;
    stored.number = value;
    return RegistryStore::writeValue(key->view, key->root, key->subKey, valueName, stored);
}

bool deleteRegValue(const QString& path, const QString& valueName, const QString& view)
{
    const auto key = openKey(path, view);
    return key && RegistryStore::deleteValue(key->view, key->root, key->subKey, valueName);
}

bool getKeyValue(RootKey root, const QString& keyName, const QString& valueName, QString& value)
{
    value.clear();
    const auto read =
        RegistryStore::readValue(RegistryStore::View::Default, root, keyName, valueName);
    if (!read)
        return false;
    // The cast to unsigned makes -1 read &hFFFFFFFF instead of a signed text, and 255 gives
    // &h000000FF; the prefix is joined on after toUpper, which keeps its h small.
    if (read->type == RegistryStore::Value::Type::Dword) {
        // All eight digits, so that the text reads back as the same number.
        value = QStringLiteral("&h") +
                QStringLiteral("%1").arg(quint32(read->number), 8, 16, QLatin1Char('0')).toUpper();
        return true;
    }
    QString text = read->text;
    const qsizetype nul = text.indexOf(QChar(u'\0'));
    if (nul >= 0)
        text.truncate(nul);
    // The limit is in bytes of the local encoding, not characters, so multi-byte text reaches it
    // sooner. value has not been assigned yet and is still empty on this return.
    if (text.toLocal8Bit().size() > kKeyValueReadLimit)
        return false;
    value = text;
    return true;
}

} // namespace Registry
