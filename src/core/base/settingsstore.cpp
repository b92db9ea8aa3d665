/*
 * Reads and writes text preferences in one INI file through a single QSettings object that is
 * built on first use and shared by the calls here. A write is synced at once; reload drops the
 * object, so the next call works out the path and opens the file again.
 */
#include "core/base/settingsstore.h"

#include "core/base/userpaths.h"

#include <QFile>
#include <QSettings>
#include <memory>

namespace {
std::unique_ptr<QSettings> g_settings;

QSettings& store()
{
    if (!g_settings) {
        const QString path = UserPaths::settingsFile();
        g_settings = std::make_unique<QSettings>(path, QSettings::IniFormat);
        if (g_settings->status() == QSettings::FormatError) {
            // Keep the unreadable file for the user instead of overwriting it silently.
            QFile::remove(path + QStringLiteral(".bad"));
            // QFile::copy refuses to overwrite, so an older .bad copy has to be gone first.
            QFile::copy(path, path + QStringLiteral(".bad"));
        }
    }
    return *g_settings;
}

QString fullKey(const QString& section, const QString& key)
{
    return section + QLatin1Char('/') + key;
}
} // namespace

namespace SettingsStore {

QString read(const QString& section, const QString& key, const QString& defaultValue)
{
    const QVariant value = store().value(fullKey(section, key));
    if (!value.isValid())
        return defaultValue;
    return value.toString();
}

void write(const QString& section, const QString& key, const QString& value)
{
    QSettings& settings = store();
    settings.setValue(fullKey(section, key), value);
    settings.sync();
}

void reload()
{
    g_settings.reset();
}

} // namespace SettingsStore
