/*
 * Answers questions about the processor and system version from QSysInfo.
 */
#include "services/osinfo.h"

#include <QSysInfo>

namespace OsInfo {

QString Is64BitOS()
{
    // Matching "64" covers both "x86_64" and "arm64".
    return QSysInfo::currentCpuArchitecture().contains(QLatin1String("64")) ? QStringLiteral("64")
                                                                            : QStringLiteral("32");
}

bool IsWow64Process()
{
    // An i386 build on an x86_64 machine gives true; an x86_64 build there gives false because the
    // names are equal.
    return QSysInfo::currentCpuArchitecture() != QSysInfo::buildCpuArchitecture() &&
           QSysInfo::currentCpuArchitecture().contains(QLatin1String("64"));
}

QString GetOSVersionText()
{
    return QSysInfo::prettyProductName() + QStringLiteral(" 版本:") + QSysInfo::productVersion() +
           QStringLiteral(" (内部版本:") + QSysInfo::kernelVersion() + QLatin1Char(')');
}

} // namespace OsInfo
