/*
 * Turns the texts kept by SettingsStore into strings, numbers and flags, and back. Reads pass
 * through readText, which supplies the key's default; the numeric readers build on each other,
 * from readDecimal to readWholeNumber to readFlag, and fall back to the default when the text is
 * unusable.
 */
#include "core/base/settingscatalogue.h"

#include "core/base/settingsstore.h"

#include <QDir>
#include <cmath>

namespace SettingsCatalogue {

namespace {
QString text(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// Compares the texts, not the pointers, since equal literals may have different addresses.
bool sameKey(const SettingKey& a, const SettingKey& b)
{
    return qstrcmp(a.section, b.section) == 0 && qstrcmp(a.key, b.key) == 0;
}
} // namespace

QString defaultText(const SettingKey& key)
{
    if (key.defaultValue)
        return text(key.defaultValue);
    // The other platform's "c:\12345" is the folder 12345 in the user's home here.
    if (sameKey(key, SaveFolder))
        return QDir::homePath() + QStringLiteral("/12345/");
    // The program's own folder is read-only once installed: copies go to the home folder.
    if (sameKey(key, CopyDestinationFolder))
        return QDir::homePath() + QLatin1Char('/');
    return {};
}

QString readText(const SettingKey& key)
{
    return SettingsStore::read(text(key.section), text(key.key), defaultText(key));
}

double parseDecimal(const QString& value, bool* ok)
{
    bool converted = false;
    const double number = value.trimmed().toDouble(&converted);
    const bool valid = converted && std::isfinite(number);
    if (ok)
        *ok = valid;
    return valid ? number : 0.0;
}

double readDecimal(const SettingKey& key)
{
    bool ok = false;
    const double number = parseDecimal(readText(key), &ok);
    if (ok)
        return number;
    return parseDecimal(defaultText(key), nullptr);
}

// Cuts toward zero: "12.9" gives 12, "-12.9" gives -12. A value outside int's range, such as
// 3000000000, yields the default, as converting it would be undefined.
int readWholeNumber(const SettingKey& key)
{
    const double number = readDecimal(key);
    if (number > 2147483647.0 || number < -2147483648.0)
        return int(parseDecimal(defaultText(key), nullptr));
    return int(std::trunc(number));
}

// The fraction is cut first, so "0.5" reads as 0.
qint16 readFlag(const SettingKey& key)
{
    return readWholeNumber(key) != 0 ? 1 : 0;
}

void write(const SettingKey& key, const QString& value)
{
    SettingsStore::write(text(key.section), text(key.key), value);
}

// Fifteen significant digits store 0.1 as "0.1", without binary rounding noise.
void writeNumber(const SettingKey& key, double value)
{
    write(key, QString::number(value, 'g', 15));
}

QString readText(const QString& section, const QString& key, const QString& defaultValue)
{
    return SettingsStore::read(section, key, defaultValue);
}

void write(const QString& section, const QString& key, const QString& value)
{
    SettingsStore::write(section, key, value);
}

} // namespace SettingsCatalogue
