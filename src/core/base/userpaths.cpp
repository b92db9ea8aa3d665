/*
 * Builds the per-user paths from Qt's standard locations and the program title. The data, profile
 * and cache folders are created on request through ensured; settingsFile only names the file and
 * creates nothing.
 */
#include "core/base/userpaths.h"

#include "core/base/appconfig.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

namespace {
QString ensured(const QString& path)
{
    // mkpath creates missing parents too and accepts a folder that already exists, so repeated
    // calls change nothing.
    QDir().mkpath(path);
    return path;
}
} // namespace

namespace UserPaths {

QString settingsFile()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    const QString title = AppConfig::programTitle();
    return base + QLatin1Char('/') + title + QLatin1Char('/') + title + QStringLiteral(".ini");
}

QString dataFolder()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return ensured(base + QLatin1Char('/') + AppConfig::programTitle());
}

QString webProfileFolder()
{
    return ensured(dataFolder() + QStringLiteral("/webprofile"));
}

QString webCacheFolder()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    return ensured(base + QLatin1Char('/') + AppConfig::programTitle() +
                   QStringLiteral("/webcache"));
}

QString programFolder()
{
    return QCoreApplication::applicationDirPath();
}

} // namespace UserPaths
