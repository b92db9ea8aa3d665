#pragma once

#include <QString>

// The per-user store of text preferences, addressed by section and key under the
// program title. Values are never deleted; a read returns the default for a missing key.
namespace SettingsStore {

QString read(const QString& section, const QString& key, const QString& defaultValue);
void write(const QString& section, const QString& key, const QString& value);

// Forgets the cached store (tests that swap the settings file between cases).
void reload();

} // namespace SettingsStore
