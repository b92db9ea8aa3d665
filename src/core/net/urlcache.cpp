#include "core/net/urlcache.h"

#include "core/base/appconfig.h"
#include "core/base/userpaths.h"
#include "core/files/filenames.h"
#include "core/files/urlparts.h"
#include "core/net/contentdecoding.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QtEndian>
#include <zlib.h>

namespace {

// Layout of an entry file: header, key, stream 1 (the body), its end record, stream 0 (the
// stored response headers), optionally the key's SHA-256, the end record of stream 0.
constexpr quint64 kInitialMagic = 0xfcfb6d1ba7725c30ULL;
constexpr quint64 kFinalMagic = 0xf4fa6f45970d41d8ULL;
// The format versions this reader knows: of the entry files and of the folder's index.
constexpr quint32 kEntryVersion = 5;
constexpr quint64 kIndexMagic = 0x656e74657220796fULL;
constexpr quint32 kIndexVersion = 9;
constexpr qint64 kHeaderSize = 24; // magic, version, key length, key hash, padding
constexpr qint64 kEofSize = 24;    // magic, flags, crc32, stream size, padding
constexpr quint32 kEofHasCrc32 = 1;
constexpr quint32 kEofHasKeySha256 = 2;
constexpr qint64 kMaxKeyLength = 64 * 1024;
// The stored response info marks a body the browser could not finish.
constexpr quint32 kResponseTruncated = 1u << 12;

struct EndRecord
{
    quint32 flags = 0;
    quint32 crc = 0;
    qint32 streamSize = 0;
};

std::optional<EndRecord> readEnd(const QByteArray& bytes, qint64 offset)
{
    if (offset < 0 || offset + kEofSize > bytes.size())
        return std::nullopt;
    const char* p = bytes.constData() + offset;
    if (qFromLittleEndian<quint64>(p) != kFinalMagic)
        return std::nullopt;
    EndRecord end;
    end.flags = qFromLittleEndian<quint32>(p + 8);
    end.crc = qFromLittleEndian<quint32>(p + 12);
    end.streamSize = qFromLittleEndian<qint32>(p + 16);
    return end;
}

QByteArray readAt(QFile& file, qint64 offset, qint64 length)
{
    if (offset < 0 || length < 0 || !file.seek(offset))
        return {};
    QByteArray bytes = file.read(length);
    return bytes.size() == length ? bytes : QByteArray();
}

// Name of the entry file the browser derives from a key: the first eight bytes of the key's
// SHA-1 as a little-endian number in hexadecimal.
QString fileNameForKey(const QByteArray& key)
{
    const QByteArray digest = QCryptographicHash::hash(key, QCryptographicHash::Sha1);
    const quint64 hash = qFromLittleEndian<quint64>(digest.constData());
    return QStringLiteral("%1_0").arg(hash, 16, 16, QLatin1Char('0'));
}

// The keys carry a prefix before the address (credential and upload marks, the top-frame
// and frame sites): the address is the last word, and addresses hold no spaces.
QString addressFromKey(const QByteArray& key)
{
    QString address = QString::fromUtf8(key.mid(key.lastIndexOf(' ') + 1));
    static const QRegularExpression marks(
        QStringLiteral("^(?:\\d+/)+(?=[A-Za-z][A-Za-z0-9+.-]*:)"));
    address.remove(marks);
    return address;
}

// The raw header block of the stored response info: a pickled record whose fields before
// the headers differ between browser versions, so the headers are found as the first
// length-prefixed string that starts with a status line.
QByteArray headerBlock(const QByteArray& info, quint32* flags)
{
    if (info.size() < 8)
        return {};
    *flags = qFromLittleEndian<quint32>(info.constData() + 4);
    for (qsizetype offset = 8; offset + 9 <= info.size() && offset <= 64; offset += 4) {
        const qint32 length = qFromLittleEndian<qint32>(info.constData() + offset);
        if (length > 5 && offset + 4 + length <= info.size() && info.mid(offset + 4, 5) == "HTTP/")
            return info.mid(offset + 4, length);
    }
    return {};
}

struct ParsedEntry
{
    UrlCacheEntry entry;
    qint64 bodyOffset = 0;
    EndRecord bodyEnd;
};

QString unknownFormatText(const QString& part, quint32 version, quint32 known)
{
    return QStringLiteral("无法识别的浏览器缓存格式（%1版本 %2，能读的是 %3），缓存未能读取")
        .arg(part)
        .arg(version)
        .arg(known);
}

// The version of the folder's index when this reader does not know it.
std::optional<quint32> unknownIndexVersion(const QString& folder)
{
    if (folder.isEmpty())
        return std::nullopt;
    QFile index(folder + QStringLiteral("/index"));
    if (!index.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray head = index.read(12);
    if (head.size() < 12 || qFromLittleEndian<quint64>(head.constData()) != kIndexMagic)
        return std::nullopt;
    const quint32 version = qFromLittleEndian<quint32>(head.constData() + 8);
    if (version == kIndexVersion)
        return std::nullopt;
    return version;
}

// Reads only the head and the tail of the file, so listing stays fast for large bodies.
// An entry file of another format version sets *unknownVersion and gives nothing.
std::optional<ParsedEntry> parseEntryFile(const QFileInfo& info, quint32* unknownVersion = nullptr)
{
    QFile file(info.filePath());
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const qint64 fileSize = file.size();
    if (fileSize < kHeaderSize + 2 * kEofSize)
        return std::nullopt;

    const QByteArray header = readAt(file, 0, kHeaderSize);
    if (header.isEmpty() || qFromLittleEndian<quint64>(header.constData()) != kInitialMagic)
        return std::nullopt;
    const quint32 version = qFromLittleEndian<quint32>(header.constData() + 8);
    if (version != kEntryVersion) {
        if (unknownVersion)
            *unknownVersion = version;
        return std::nullopt;
    }
    const quint32 keyLength = qFromLittleEndian<quint32>(header.constData() + 12);
    if (keyLength == 0 || keyLength > kMaxKeyLength ||
        kHeaderSize + keyLength + 2 * kEofSize > fileSize)
        return std::nullopt;
    const QByteArray key = readAt(file, kHeaderSize, keyLength);
    if (key.isEmpty() || fileNameForKey(key) != info.fileName())
        return std::nullopt;

    const QByteArray tail = readAt(file, fileSize - kEofSize, kEofSize);
    const std::optional<EndRecord> headersEnd = readEnd(tail, 0);
    if (!headersEnd || headersEnd->streamSize < 0)
        return std::nullopt;
    const qint64 shaSize = (headersEnd->flags & kEofHasKeySha256) ? 32 : 0;
    const qint64 headersOffset = fileSize - kEofSize - shaSize - headersEnd->streamSize;
    const qint64 bodyEndOffset = headersOffset - kEofSize;
    const qint64 bodyOffset = kHeaderSize + keyLength;
    if (bodyEndOffset < bodyOffset)
        return std::nullopt;
    const QByteArray middle = readAt(file, bodyEndOffset, kEofSize + headersEnd->streamSize);
    const std::optional<EndRecord> bodyEnd = readEnd(middle, 0);
    if (!bodyEnd)
        return std::nullopt;

    quint32 infoFlags = 0;
    const QByteArray rawHeaders = headerBlock(middle.mid(kEofSize), &infoFlags);
    if (rawHeaders.isEmpty())
        return std::nullopt;

    ParsedEntry parsed;
    UrlCacheEntry& entry = parsed.entry;
    entry.key = QString::fromUtf8(key);
    entry.address = addressFromKey(key);
    entry.size = bodyEndOffset - bodyOffset;
    entry.entryFile = info.filePath();
    entry.modified = info.lastModified();
    QList<QByteArray> lines = rawHeaders.split('\0');
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    entry.headers = lines.join('\n');

    const QList<QByteArray> status = lines.value(0).split(' ');
    const int code = status.value(1).toInt();
    bool shortOfLength = false;
    for (const QByteArray& line : std::as_const(lines)) {
        if (line.toLower().startsWith("content-length:")) {
            bool ok = false;
            const qint64 length = line.mid(15).trimmed().toLongLong(&ok);
            shortOfLength = ok && entry.size < length;
        }
    }
    if (code == 206 || (infoFlags & kResponseTruncated) || shortOfLength)
        entry.kind = UrlCacheEntry::Kind::Partial;
    else if (code >= 300 && code < 400)
        entry.kind = UrlCacheEntry::Kind::Redirect;
    parsed.bodyOffset = bodyOffset;
    parsed.bodyEnd = *bodyEnd;
    return parsed;
}

// The folder given to the profile, or the subfolder where the browser put its entries
// ("Cache/Cache_Data" with this browser engine), the deepest first.
QString findEntryFolder(const QString& cacheFolder)
{
    if (cacheFolder.isEmpty())
        return {};
    for (const QString& sub :
         {QStringLiteral("/Cache/Cache_Data"), QStringLiteral("/Cache"), QString()}) {
        const QString folder = cacheFolder + sub;
        if (QFileInfo::exists(folder + QStringLiteral("/index")) ||
            QFileInfo(folder + QStringLiteral("/index-dir")).isDir())
            return folder;
    }
    // A cache whose index files are gone still has its entries.
    static const QRegularExpression entryName(QStringLiteral("^[0-9a-f]{16}_0$"));
    for (const QString& sub :
         {QStringLiteral("/Cache/Cache_Data"), QStringLiteral("/Cache"), QString()}) {
        const QDir dir(cacheFolder + sub);
        for (const QString& name : dir.entryList({QStringLiteral("*_0")}, QDir::Files)) {
            if (entryName.match(name).hasMatch())
                return dir.path();
        }
    }
    return {};
}

} // namespace

QByteArray UrlCacheEntry::contentEncoding() const
{
    for (const QByteArray& line : headers.split('\n')) {
        if (line.toLower().startsWith("content-encoding:"))
            return line.mid(17).trimmed().toLower();
    }
    return {};
}

QString UrlCacheEntry::kindName(Kind kind)
{
    switch (kind) {
    case Kind::Normal:
        return QStringLiteral("normal");
    case Kind::Redirect:
        return QStringLiteral("redirect");
    case Kind::Partial:
        return QStringLiteral("partial");
    }
    return {};
}

UrlCache::UrlCache(QString cacheFolder, QString extractFolder)
    : m_cacheFolder(std::move(cacheFolder)), m_extractFolder(std::move(extractFolder))
{
}

UrlCache UrlCache::forCurrentUser()
{
    return UrlCache(UserPaths::webCacheFolder(), defaultExtractFolder());
}

QString UrlCache::defaultExtractFolder()
{
    // Beside the browser's folder, not in it: the browser owns every file there.
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    return base + QLatin1Char('/') + AppConfig::programTitle() + QStringLiteral("/cachefiles");
}

QString UrlCache::entryFolder() const
{
    return findEntryFolder(m_cacheFolder);
}

QList<UrlCacheEntry> UrlCache::entries(bool* complete, QString* unknownFormat) const
{
    QList<UrlCacheEntry> found;
    bool allRead = true;
    QString formatText;
    const QString folder = entryFolder();
    // A cache of another format would give an empty or a wrong list: nothing is listed.
    if (const std::optional<quint32> index = unknownIndexVersion(folder))
        formatText = unknownFormatText(QStringLiteral("索引"), *index, kIndexVersion);
    if (!folder.isEmpty() && formatText.isEmpty()) {
        static const QRegularExpression entryName(QStringLiteral("^[0-9a-f]{16}_0$"));
        const QFileInfoList files =
            QDir(folder).entryInfoList({QStringLiteral("*_0")}, QDir::Files | QDir::Hidden);
        found.reserve(files.size());
        for (const QFileInfo& info : files) {
            if (!entryName.match(info.fileName()).hasMatch())
                continue;
            quint32 unknownVersion = kEntryVersion;
            if (std::optional<ParsedEntry> parsed = parseEntryFile(info, &unknownVersion)) {
                found.append(std::move(parsed->entry));
            } else if (unknownVersion != kEntryVersion) {
                formatText =
                    unknownFormatText(QStringLiteral("缓存项"), unknownVersion, kEntryVersion);
                found.clear();
                break;
            } else if (QFileInfo::exists(info.filePath())) {
                allRead = false; // still there but unreadable: partly written or corrupt
            }
        }
    }
    if (complete)
        *complete = allRead && formatText.isEmpty();
    if (unknownFormat)
        *unknownFormat = formatText;
    return found;
}

std::optional<UrlCacheEntry> UrlCache::find(const QString& address) const
{
    std::optional<UrlCacheEntry> newest;
    for (UrlCacheEntry& entry : entries()) {
        if (entry.address == address && (!newest || entry.modified > newest->modified))
            newest = std::move(entry);
    }
    return newest;
}

bool UrlCache::remove(const QString& address)
{
    bool removed = false;
    for (const UrlCacheEntry& entry : entries()) {
        if (entry.address != address)
            continue;
        const QString stem = entry.entryFile.left(entry.entryFile.size() - 1);
        for (const char* suffix : {"0", "1", "s"})
            removed = QFile::remove(stem + QLatin1String(suffix)) || removed;
        const QString local = localFilePath(entry);
        QFile::remove(local);
        QDir().rmdir(QFileInfo(local).path());
    }
    return removed;
}

std::optional<QByteArray> UrlCache::body(const UrlCacheEntry& entry) const
{
    // Read again: the file may have been rewritten or removed since it was listed.
    const QFileInfo info(entry.entryFile);
    const std::optional<ParsedEntry> parsed = parseEntryFile(info);
    if (!parsed || parsed->entry.key != entry.key)
        return std::nullopt;
    QFile file(entry.entryFile);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const qint64 size = parsed->entry.size;
    QByteArray stored = readAt(file, parsed->bodyOffset, size);
    if (stored.size() != size)
        return std::nullopt;
    if (parsed->bodyEnd.flags & kEofHasCrc32) {
        const quint32 crc =
            quint32(crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(stored.constData()),
                          uInt(stored.size())));
        if (crc != parsed->bodyEnd.crc)
            return std::nullopt;
    }
    return ContentDecoding::decode(stored, parsed->entry.contentEncoding());
}

bool UrlCache::extract(const UrlCacheEntry& entry, const QString& outFile) const
{
    const std::optional<QByteArray> bytes = body(entry);
    if (!bytes)
        return false;
    QDir().mkpath(QFileInfo(outFile).path());
    QSaveFile file(outFile);
    if (!file.open(QIODevice::WriteOnly) || file.write(*bytes) != bytes->size())
        return false;
    return file.commit();
}

QString UrlCache::localFilePath(const UrlCacheEntry& entry) const
{
    QString name;
    FileUtils::fileNameFromUrl(entry.address, &name);
    // Made legal, the name has no separator and is never "." or "..": it stays in its folder.
    name = FileUtils::legalFileName(name);
    if (name.isEmpty())
        name = QStringLiteral("index");
    const QString hash = QFileInfo(entry.entryFile).fileName().chopped(2);
    return m_extractFolder + QLatin1Char('/') + hash + QLatin1Char('/') + name;
}

QString UrlCache::localFile(const UrlCacheEntry& entry) const
{
    const QString path = localFilePath(entry);
    const QFileInfo local(path);
    if (local.isFile() && local.lastModified() >= entry.modified)
        return path;
    return extract(entry, path) ? path : QString();
}
