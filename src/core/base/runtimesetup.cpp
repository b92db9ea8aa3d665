/*
 * Gives the running QCoreApplication its name and version, both taken from AppConfig.
 */
#include "core/base/runtimesetup.h"

#include "core/base/appconfig.h"

#include <QCoreApplication>

namespace RuntimeSetup {

void afterApplication()
{
    QCoreApplication::setApplicationName(AppConfig::programTitle());
    QCoreApplication::setApplicationVersion(AppConfig::versionText());
}

} // namespace RuntimeSetup
