/*
 * Locates the folder history file and moves it aside when its content is not text, so that a
 * rewrite cannot destroy it.
 */
#include "core/files/folderhistory.h"

#include "core/base/userpaths.h"
#include "core/files/fileutils.h"

#include <QFile>
#include <QStringDecoder>

namespace FolderHistory {

QString filePath()
{
    return UserPaths::dataFolder() + QStringLiteral("/SaveList.dat");
}

bool isReadableText(const QString& path)
{
    QFile file(path);
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    if (bytes.contains('\0'))
        return false;
    QStringDecoder decoder(QStringDecoder::Utf8);
    // The conversion to QString is what runs the decoder; hasError has nothing to report before
    // it.
    const QString text = decoder.decode(bytes);
    Q_UNUSED(text);
    return !decoder.hasError();
}

// Empty is also returned when the rename fails, and the file then stays in place. If
// "SaveList.dat.bak" is taken, the copy becomes "SaveList.dat[0001].bak".
QString keepUnreadableFile(const QString& path)
{
    if (!QFile::exists(path) || isReadableText(path))
        return {};
    const QString copy = FileUtils::uniqueFileName(path + QStringLiteral(".bak"));
    if (!QFile::rename(path, copy))
        return {};
    qWarning("SaveList.dat was not readable text; kept as %s", qPrintable(copy));
    return copy;
}

} // namespace FolderHistory
