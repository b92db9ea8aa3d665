/*
 * Builds the permission flags for a new file: the umask's bits are taken out of 0666 and each bit
 * that remains is turned into Qt flags. The mask is read from the kernel's status text first, and
 * the umask call serves only as the fallback.
 */
#include "core/files/filepermissions.h"

#include <QFile>
#include <QRegularExpression>
#include <sys/stat.h>

namespace FilePermissions {

namespace {

// The umask as the kernel reports it; reading it this way does not change it for the
// other threads of the process.
int currentUmask()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        // The mask is octal text, hence base 8 below; without a matching line ok stays false and
        // the fallback runs.
        static const QRegularExpression line(QStringLiteral("^Umask:\\s*([0-7]+)\\s*$"),
                                             QRegularExpression::MultilineOption);
        const QRegularExpressionMatch match = line.match(QString::fromLatin1(status.readAll()));
        bool ok = false;
        const int mask = match.hasMatch() ? match.captured(1).toInt(&ok, 8) : 0;
        if (ok)
            return mask;
    }
    // The call returns the old mask only by setting a new one, so the second call must put it
    // back.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return int(mask);
}

} // namespace

QFileDevice::Permissions forNewFile()
{
    // With a umask of 022, 0666 & ~022 leaves 0644: read and write for the owner, read for group
    // and others.
    const int mode = 0666 & ~currentUmask();
    QFileDevice::Permissions permissions;
    const struct
    {
        int bit;
        QFileDevice::Permission user;
        QFileDevice::Permission owner;
    } bits[] = {
        {0400, QFileDevice::ReadUser, QFileDevice::ReadOwner},
        {0200, QFileDevice::WriteUser, QFileDevice::WriteOwner},
        {0040, QFileDevice::ReadGroup, QFileDevice::ReadGroup},
        {0020, QFileDevice::WriteGroup, QFileDevice::WriteGroup},
        {0004, QFileDevice::ReadOther, QFileDevice::ReadOther},
        {0002, QFileDevice::WriteOther, QFileDevice::WriteOther},
    };
    for (const auto& b : bits) {
        if (mode & b.bit)
            permissions |= b.user | b.owner;
    }
    return permissions;
}

} // namespace FilePermissions
