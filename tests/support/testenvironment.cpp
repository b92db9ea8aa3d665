/*
 * Builds a home folder tree under the temporary folder and points environment variables at it, so
 * later lookups in this process and its child processes land there.
 */
#include "support/testenvironment.h"

#include <QDir>

TestEnvironment::TestEnvironment()
{
    const QString base = m_dir.path();
    const struct
    {
        const char* name;
        const char* sub;
    } folders[] = {{"HOME", ""},
                   {"XDG_CONFIG_HOME", "/.config"},
                   {"XDG_DATA_HOME", "/.local/share"},
                   {"XDG_CACHE_HOME", "/.cache"},
                   {"XDG_RUNTIME_DIR", "/.runtime"}};
    for (const auto& folder : folders) {
        const QString path = base + QString::fromLatin1(folder.sub);
        QDir().mkpath(path);
        qputenv(folder.name, path.toLocal8Bit());
    }
    // The cache viewer's all-users view looks at this home only, never at real users'.
    qputenv("ZIYUAN_USER_HOMES", base.toLocal8Bit());
    // mkpath leaves the mode to the umask, while XDG requires the runtime folder to be accessible
    // to its owner alone (0700).
    QFile::setPermissions(base + QStringLiteral("/.runtime"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}
