/*
 * Looks up a registration tool and a component's files in one folder, then starts the tool
 * detached, passing it the library and the path for the type library.
 */
#include "core/word/componentregistration.h"

#include "core/files/fileutils.h"

#include <QDir>
#include <QFile>
#include <QProcess>

namespace ComponentRegistration {

namespace {
// File names compare without regard to case: the actual name in the folder, or the given one.
QString findInFolder(const QString& folder, const QString& name)
{
    // Without QDir::CaseSensitive the name filter ignores case; when nothing matches, the given
    // name still yields a path to test.
    const QStringList hits = QDir(folder).entryList({name}, QDir::Files | QDir::Hidden);
    return folder + (hits.isEmpty() ? name : hits.first());
}
} // namespace

bool registerComponent(const QString& folder)
{
    QString dir = folder;
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    const QString tool = findInFolder(dir, QStringLiteral("RegAsm4.0.exe"));
    if (!FileUtils::fileExists(tool))
        return false;
    const QString typeLibrary = findInFolder(dir, QStringLiteral("DeleteHeader.tlb"));
    // Removed before the start so that the check at the end does not count a file left by an
    // earlier run.
    if (FileUtils::fileExists(typeLibrary))
        QFile::remove(typeLibrary);
    QProcess::startDetached(tool,
                            {findInFolder(dir, QStringLiteral("DeleteHeader.dll")),
                             QStringLiteral("/tlb:"), typeLibrary, QStringLiteral("/codebase")});
    return FileUtils::fileExists(typeLibrary);
}

} // namespace ComponentRegistration
