#include "safereplace.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace SafeReplace {

bool isReplaceable(const QString& target)
{
    struct stat st {};
    if (::stat(QFile::encodeName(target).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    if ((st.st_mode & S_IWUSR) == 0)
        return false;
    return ::access(QFile::encodeName(target).constData(), W_OK) == 0;
}

QString reserveTemporary(const QString& target)
{
    const QFileInfo info(target);
    QTemporaryFile file(info.absolutePath() + QStringLiteral("/.~") + info.completeBaseName() +
                        QStringLiteral("-XXXXXX.tmp"));
    file.setAutoRemove(false);
    if (!file.open())
        return {};
    return file.fileName();
}

bool commit(const QString& temp, const QString& target)
{
    const QByteArray tempName = QFile::encodeName(temp);
    const QByteArray targetName = QFile::encodeName(target);
    struct stat st {};
    bool ok = ::stat(targetName.constData(), &st) == 0;
    if (ok) {
        const int fd = ::open(tempName.constData(), O_RDWR | O_CLOEXEC);
        ok = fd >= 0;
        if (ok) {
            ok = ::fsync(fd) == 0 && ::fchmod(fd, st.st_mode & 07777) == 0;
            // Keeping the owner only works with the right to do so; that is not a failure.
            if (ok && ::fchown(fd, st.st_uid, st.st_gid) != 0) {
            }
            ::close(fd);
        }
    }
    ok = ok && ::rename(tempName.constData(), targetName.constData()) == 0;
    if (!ok)
        ::unlink(tempName.constData());
    return ok;
}

} // namespace SafeReplace
