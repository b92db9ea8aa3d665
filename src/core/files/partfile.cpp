/*
 * Collects a body in a hidden temporary file and gives it its final name by a rename. The usual
 * order is open, write, finish, placeAt; adopt replaces the first two when the body already exists
 * on disk. A failure in any of these steps sets m_failed, which blocks further writing and
 * placing, whereas a failed rename leaves the part usable. The file name in m_file marks
 * ownership: while it is set and the part is not placed, discard and the destructor delete that
 * file.
 */
#include "core/files/partfile.h"

#include "core/files/filenames.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Room left in a name for "." + random part + ".part".
constexpr int kPartNameReserve = 1 + 1 + 8 + 5;

// A 32-bit number has at most 7 digits in base 36, so padding to 8 gives the fixed length that
// kPartNameReserve counts on.
QString randomPart()
{
    return QString::number(QRandomGenerator::global()->generate(), 36).rightJustified(8, u'0');
}

bool renameNoReplace(const QByteArray& from, const QByteArray& to, int* error)
{
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return true;
    *error = errno;
    // Only these two errors lead to the fallback; others, such as EEXIST for a taken name, go
    // straight to the caller.
    if (*error != EINVAL && *error != ENOSYS)
        return false;
    // File systems without the flag: a hard link claims the name only when it is free.
    if (::link(from.constData(), to.constData()) == 0) {
        ::unlink(from.constData());
        return true;
    }
    *error = errno;
    return false;
}

} // namespace

PartFile::PartFile(const QString& targetPath) : m_target(targetPath)
{
}

PartFile::~PartFile()
{
    discard();
}

bool PartFile::open()
{
    const QFileInfo target(m_target);
    // The reserve is 15 bytes, which leaves 255 - 15 = 240 for the target's own name.
    const QString base =
        FileUtils::leftByUtf8Bytes(target.fileName(), FileUtils::kMaxNameBytes - kPartNameReserve);
    for (int attempt = 0; attempt < 16; ++attempt) {
        m_file.setFileName(target.absoluteDir().filePath(
            QLatin1Char('.') + base + QLatin1Char('.') + randomPart() + kSuffix));
        // NewOnly makes an existing file an error, so a clash leads to another random name, up to
        // 16 times.
        if (m_file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            m_written = 0;
            m_failed = false;
            return true;
        }
        if (m_file.error() != QFileDevice::OpenError ||
            QFileInfo::exists(m_file.fileName()) == false)
            break; // not a name clash: the folder cannot take a file
    }
    m_error = m_file.errorString();
    m_failed = true;
    // Clearing the name gives up ownership; otherwise discard could delete a file that this object
    // did not create.
    m_file.setFileName(QString());
    return false;
}

bool PartFile::adopt(const QString& path)
{
    discard();
    const QFileInfo info(path);
    if (!info.isFile()) {
        m_error = QStringLiteral("the body file is missing");
        m_failed = true;
        return false;
    }
    // The file is not opened, so write refuses it and finish has nothing left to do, but it can be
    // placed at once. If it is never placed, it is deleted like a part of our own.
    m_file.setFileName(path);
    m_written = info.size();
    m_failed = false;
    m_placed = false;
    return true;
}

bool PartFile::write(QByteArrayView bytes)
{
    if (m_failed || !m_file.isOpen())
        return false;
    if (bytes.isEmpty())
        return true;
    const qint64 written = m_file.write(bytes.data(), bytes.size());
    if (written != bytes.size()) {
        m_error = m_file.errorString();
        m_failed = true;
        return false;
    }
    m_written += written;
    return true;
}

bool PartFile::finish()
{
    if (m_failed || m_file.fileName().isEmpty())
        return false;
    if (!m_file.isOpen())
        return true; // finished before
    // Writes may still sit in the buffer, so a full disk can show up only here or on closing. The
    // first error's text is the one kept.
    if (!m_file.flush()) {
        m_error = m_file.errorString();
        m_failed = true;
    }
    m_file.close();
    if (m_file.error() != QFileDevice::NoError && !m_failed) {
        m_error = m_file.errorString();
        m_failed = true;
    }
    return !m_failed;
}

PartFile::Placement PartFile::placeAt(const QString& target, bool replace)
{
    if (m_failed || m_file.fileName().isEmpty())
        return Placement::Failed;
    if (m_file.isOpen() && !finish())
        return Placement::Failed;
    const QByteArray from = QFile::encodeName(m_file.fileName());
    const QByteArray to = QFile::encodeName(target);
    int error = 0;
    const bool moved = replace ? std::rename(from.constData(), to.constData()) == 0
                               : renameNoReplace(from, to, &error);
    if (moved) {
        m_placed = true;
        return Placement::Placed;
    }
    // The plain rename reports through errno, while renameNoReplace has already stored its own
    // error.
    if (replace)
        error = errno;
    m_error = QString::fromLocal8Bit(std::strerror(error));
    // Neither result sets m_failed, so after TargetTaken the caller can try again with another
    // name.
    return error == EEXIST ? Placement::TargetTaken : Placement::Failed;
}

void PartFile::discard()
{
    if (m_placed || m_file.fileName().isEmpty())
        return;
    m_file.close();
    QFile::remove(m_file.fileName());
    // With the name cleared, a second call, such as the destructor's, does nothing.
    m_file.setFileName(QString());
}
