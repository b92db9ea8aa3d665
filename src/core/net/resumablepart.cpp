#include "core/net/resumablepart.h"

#include "core/files/filenames.h"
#include "core/files/partfile.h"
#include "core/net/httptransfer.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Room left in a name for "." + address hash + ".part-info".
constexpr int kNameReserve = 1 + 1 + 8 + 10;

// Below this a new start costs less than keeping a note for every file of a long list.
constexpr qint64 kSmallestResumableBytes = 1024 * 1024;

struct Note
{
    QString address;
    qint64 length = -1;
    QByteArray validator;
};

Note readNote(const QString& path)
{
    QFile file(path);
    Note note;
    if (!file.open(QIODevice::ReadOnly) || file.size() > 64 * 1024)
        return note;
    const QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
    note.address = object.value(QLatin1String("address")).toString();
    note.length = qint64(object.value(QLatin1String("length")).toDouble(-1));
    note.validator = object.value(QLatin1String("validator")).toString().toUtf8();
    return note;
}

// True when the note lets the part at partPath be continued.
bool noteLetsContinue(const Note& note, const QString& partPath)
{
    const qint64 size = QFileInfo(partPath).size();
    return !note.validator.isEmpty() && note.length > 0 && size > 0 && size < note.length;
}

} // namespace

ResumablePart::ResumablePart(const QString& targetPath, const QString& address) : m_address(address)
{
    const QFileInfo target(targetPath);
    const QString hash = QString::fromLatin1(
        QCryptographicHash::hash(address.toUtf8(), QCryptographicHash::Sha1).toHex().left(8));
    // Named after the address, not the file: the answer may still change the file's name or
    // type, and the next attempt must find the part all the same.
    QString addressName = address.section(u'#', 0, 0).section(u'?', 0, 0).section(u'/', -1);
    addressName = FileUtils::legalFileName(addressName);
    if (addressName.isEmpty())
        addressName = QStringLiteral("download");
    const QString base =
        FileUtils::leftByUtf8Bytes(addressName, FileUtils::kMaxNameBytes - kNameReserve);
    m_path = target.absoluteDir().filePath(QLatin1Char('.') + base + QLatin1Char('.') + hash +
                                           PartFile::kSuffix);
}

bool ResumablePart::continuable() const
{
    const Note note = readNote(notePath());
    return note.address == m_address && noteLetsContinue(note, m_path);
}

bool ResumablePart::continuableAt(const QString& partPath)
{
    const Note note = readNote(partPath + kNoteSuffix);
    return !note.address.isEmpty() && noteLetsContinue(note, partPath);
}

ResumablePart::Resume ResumablePart::prepare() const
{
    if (!QFileInfo::exists(m_path) && !QFileInfo::exists(notePath()))
        return {};
    if (!continuable()) {
        drop();
        return {};
    }
    return {QFileInfo(m_path).size(), readNote(notePath()).validator};
}

bool ResumablePart::remember(const HttpAnswer& answer) const
{
    const qint64 length = answer.fileLength();
    if (answer.validator.isEmpty() || length < kSmallestResumableBytes)
        return false;
    QJsonObject object;
    object.insert(QLatin1String("address"), m_address);
    object.insert(QLatin1String("length"), double(length));
    object.insert(QLatin1String("validator"), QString::fromUtf8(answer.validator));
    // Written on the event loop's thread for every transfer, so never flushed to the disk
    // (that can wait for the disk for half a second): a note cut short by a crash reads as
    // no note, and the part is fetched again from the start.
    QFile file(notePath());
    const QByteArray text = QJsonDocument(object).toJson(QJsonDocument::Compact);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

void ResumablePart::forgetNote() const
{
    QFile::remove(notePath());
}

void ResumablePart::drop() const
{
    dropAt(m_path);
}

void ResumablePart::dropAt(const QString& partPath)
{
    QFile::remove(partPath);
    QFile::remove(partPath + kNoteSuffix);
}
