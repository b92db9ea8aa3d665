/*
 * Puts finished content in place of a document and tells beforehand whether a target can be
 * written. commit loads the whole result into memory, stats the target and chooses by its link
 * count between a renamed sibling copy and overwriting in place. Both routes use the same write
 * loop and turn errno into a short message, and the stat taken in commit supplies the mode, owner
 * and old size they work from.
 */
#include "safereplace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace SafeReplace {

namespace {

QByteArray encoded(const QString& path)
{
    return QFile::encodeName(path);
}

QString diskReason(int error)
{
    return error == ENOSPC || error == EDQUOT ? QStringLiteral("磁盘空间不足")
                                              : QStringLiteral("无法写回文件");
}

bool writeAll(int fd, const QByteArray& data)
{
    qint64 done = 0;
    while (done < data.size()) {
        // The explicit offset lets a short write resume where it stopped: if 4 of 10 bytes go out,
        // the next call writes 6 at offset 4.
        const ssize_t n = ::pwrite(fd, data.constData() + done, size_t(data.size() - done), done);
        if (n < 0 && errno == EINTR)
            continue;
        // Zero counts as failure too, since a write that makes no progress would keep the loop
        // running.
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// A copy beside the target, flushed and with its permissions, renamed over it.
bool replaceByRename(const QByteArray& content, const QString& target, const struct stat& st,
                     QString* reason)
{
    const QFileInfo info(target);
    // It has to share the target's folder because rename cannot cross file systems.
    QTemporaryFile temp(info.absolutePath() + QStringLiteral("/.~") + info.completeBaseName() +
                        QStringLiteral("-XXXXXX.tmp"));
    if (!temp.open()) {
        *reason = QStringLiteral("文件夹不可写");
        return false;
    }
    const int fd = temp.handle();
    // Flushing comes before the rename, so the target's name does not pass to content that may not
    // have reached the disk.
    if (!writeAll(fd, content) || ::fsync(fd) != 0) {
        *reason = diskReason(errno);
        return false; // the temporary file removes itself
    }
    ::fchmod(fd, st.st_mode & 07777);
    // Keeping the owner only works with the right to do so; that is not a failure.
    if (::fchown(fd, st.st_uid, st.st_gid) != 0) {
    }
    if (::rename(encoded(temp.fileName()).constData(), encoded(target).constData()) != 0) {
        *reason = QStringLiteral("无法写回文件");
        return false;
    }
    temp.setAutoRemove(false);
    return true;
}

// Overwrites the file itself, after reserving the room for the new content.
bool replaceInPlace(const QByteArray& content, const QString& target, const struct stat& st,
                    QString* reason)
{
    const int fd = ::open(encoded(target).constData(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        *reason = QStringLiteral("只读文件");
        return false;
    }
    bool ok = true;
    if (content.size() > st.st_size) {
        // posix_fallocate returns its error number instead of setting errno, so that value goes to
        // diskReason directly.
        const int error = ::posix_fallocate(fd, 0, content.size());
        if (error != 0) {
            if (::ftruncate(fd, st.st_size) != 0) {
            }
            *reason = diskReason(error);
            ok = false;
        }
    }
    // Cutting comes after writing and drops the old tail: 60 new bytes over 100 old ones leave a
    // file of 60.
    ok = ok && writeAll(fd, content) && ::ftruncate(fd, content.size()) == 0 && ::fsync(fd) == 0;
    // A failed reservation has already set the reason; commit cleared it at the start, so empty
    // means a later step failed.
    if (!ok && reason->isEmpty())
        *reason = diskReason(errno);
    ::close(fd);
    return ok;
}

} // namespace

QString privateBase()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QFileInfo info(runtime);
    if (!runtime.isEmpty() && info.isDir() && info.isWritable())
        return runtime;
    return QDir::tempPath();
}

Access check(const QString& target)
{
    struct stat st
    {
    };
    if (::stat(encoded(target).constData(), &st) != 0)
        return Access::Missing;
    if (!S_ISREG(st.st_mode))
        return Access::NotRegular;
    // Marked read-only counts for every user, the superuser too.
    if ((st.st_mode & S_IWUSR) == 0 || ::access(encoded(target).constData(), W_OK) != 0)
        return Access::ReadOnly;
    return Access::Writable;
}

bool commit(const QString& result, const QString& target, QString* reason)
{
    reason->clear();
    QFile source(result);
    if (!source.open(QIODevice::ReadOnly)) {
        *reason = QStringLiteral("无法写回文件");
        return false;
    }
    const QByteArray content = source.readAll();
    struct stat st
    {
    };
    if (::stat(encoded(target).constData(), &st) != 0 || !S_ISREG(st.st_mode)) {
        *reason = QStringLiteral("文件不存在");
        return false;
    }
    // A rename would move only this name to the new content, leaving the other links on the old
    // file.
    if (st.st_nlink > 1)
        return replaceInPlace(content, target, st, reason);
    return replaceByRename(content, target, st, reason);
}

} // namespace SafeReplace
