/*
 * Decides under which name a row's file is saved and puts a finished body there. choose() only
 * proposes a path; place() decides afresh with the body at hand, since the detected type can
 * change the name and the disk may have changed meanwhile. Both consult the reservations, so that
 * a row doesn't take another row's file, and place() records a successful write there.
 */
#include "core/download/savetarget.h"

#include "core/download/targetreservations.h"
#include "core/files/filetypedetection.h"
#include "core/files/fileutils.h"
#include "core/files/partfile.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace SaveTarget {

namespace {

qint64 lengthOf(const QString& path)
{
    return QFileInfo(path).size();
}

// A free numbered name after the rename rule, counting other rows' files as taken.
QString freeNumbered(const QString& folder, const QString& name, const QString& type,
                     const TargetReservations& reservations, int rowId, QString* newName)
{
    return SavedNaming::savePathUnderRule(
        folder, name, type, DuplicateRule::Rename, newName, [&](const QString& path) {
            // The row's own reservation doesn't count against it; only a file on disk or another
            // row's claim makes a name taken.
            return FileUtils::fileExists(path) || reservations.takenByOther(path, rowId);
        });
}

} // namespace

bool replaceable(const QString& path)
{
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    // Replacing a directory entry needs write and search permission on the folder; the file's own
    // mode isn't tested.
    if (::access(folder.constData(), W_OK | X_OK) != 0)
        return false;
    // O_NONBLOCK keeps the open from waiting when the path is a pipe.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    // Every failed open lands here, also that of a file without read permission; for those
    // placeAt() gives the final answer.
    if (fd < 0)
        return true; // nothing there that could refuse
    int flags = 0;
    const bool known = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    ::close(fd);
    // Linux refuses to rename over or unlink an immutable or append-only file. A file system that
    // can't report these flags counts as replaceable.
    return !known || (flags & (FS_IMMUTABLE_FL | FS_APPEND_FL)) == 0;
}

Choice choose(const QString& folder, const QString& name, const QString& type, DuplicateRule rule,
              const TargetReservations& reservations, int rowId)
{
    Choice choice;
    choice.name = name;
    choice.path = SavedNaming::savedPath(SavedNaming::folderWithSeparator(folder), name, type);
    switch (rule) {
    case DuplicateRule::Skip:
        choice.existing = FileUtils::fileExists(choice.path);
        // Asked only when no file is there yet, so existing and busy are never both true.
        choice.busy = !choice.existing && reservations.filledByOther(choice.path, rowId);
        break;
    case DuplicateRule::Overwrite:
        // The rule covers files on disk, not those of other rows: a path another row has claimed
        // leads to a numbered name instead.
        if (reservations.takenByOther(choice.path, rowId))
            choice.path = freeNumbered(folder, name, type, reservations, rowId, &choice.name);
        break;
    case DuplicateRule::Rename:
        choice.path = freeNumbered(folder, name, type, reservations, rowId, &choice.name);
        break;
    }
    return choice;
}

Outcome place(PartFile& body, const QString& folder, const QString& name, const QString& type,
              DuplicateRule rule, TargetReservations& reservations, int rowId)
{
    Outcome outcome;
    outcome.name = name;
    outcome.type = type;
    // The body is finished first because the type detection below reads it from its path.
    if (!body.finish()) {
        outcome.error = body.errorString();
        return outcome;
    }
    const QString dir = SavedNaming::folderWithSeparator(folder);
    const QString detected = FileTypeDetection::detectFileType(body.path());
    // An undetected type keeps the given one, and "JPG" against "jpg" is no correction.
    const bool corrected = !detected.isEmpty() && detected.compare(type, Qt::CaseInsensitive) != 0;
    if (corrected)
        outcome.type = detected;

    // A name that turns out taken at the last moment is decided again.
    for (int attempt = 0; attempt < 8; ++attempt) {
        QString path = SavedNaming::savedPath(dir, outcome.name, outcome.type);
        const bool exists = FileUtils::fileExists(path);
        const bool otherRow = reservations.takenByOther(path, rowId);
        bool replace = false;
        // A corrected type can lead to a file that choose() never looked at, so the skip rule is
        // applied again here.
        if (rule == DuplicateRule::Skip && exists) {
            outcome.kind = Outcome::Existing;
            outcome.path = path;
            outcome.existingLength = lengthOf(path);
            return outcome;
        }
        if (rule == DuplicateRule::Overwrite && !otherRow) {
            // True only for a file seen just now; otherwise placeAt() is told not to replace
            // anything.
            replace = exists;
        } else if (exists || otherRow) {
            // One numbering on both roads, whether or not the type was corrected.
            path =
                freeNumbered(dir, outcome.name, outcome.type, reservations, rowId, &outcome.name);
        }
        if (replace && !replaceable(path)) {
            outcome.kind = Outcome::Unreplaceable;
            outcome.path = path;
            outcome.existingLength = lengthOf(path);
            return outcome;
        }
        switch (body.placeAt(path, replace)) {
        case PartFile::Placement::Placed:
            outcome.kind = Outcome::Placed;
            outcome.path = path;
            reservations.markWritten(rowId, path);
            return outcome;
        case PartFile::Placement::TargetTaken:
            // Continues the for loop, not the switch: the path is rebuilt from the current name
            // and every check runs again.
            continue;
        case PartFile::Placement::Failed:
            // A failed replacement whose old file is still there is reported as Unreplaceable with
            // that file's length; any other failure carries the body's error text.
            if (replace && FileUtils::fileExists(path)) {
                outcome.kind = Outcome::Unreplaceable;
                outcome.path = path;
                outcome.existingLength = lengthOf(path);
            } else {
                outcome.error = body.errorString();
            }
            return outcome;
        }
    }
    // Reached when the target was taken at all eight attempts.
    outcome.error = QStringLiteral("no free name");
    return outcome;
}

} // namespace SaveTarget
