/*
 * Classifies a document by its leading bytes and, for compound files, by deeper structure.
 * detect() tries the signatures in turn; a compound file is first scanned for the stream name of
 * an encrypted package, then walked through its directory to the Word flags, and is Word97 if
 * neither shows encryption. The helpers share one open file and move its position, so each seeks
 * before it reads.
 */
#include "documentkind.h"

#include <QByteArray>
#include <QFile>

namespace DocumentKinds {

namespace {

// The compound document's stream names are UTF-16; an encrypted package has these two.
bool holdsEncryptedPackage(QFile& file)
{
    const QByteArray name = QByteArray("EncryptedPackage");
    QByteArray wide;
    for (const char c : name)
        wide.append(c).append('\0');
    constexpr qint64 kChunk = 1 << 20;
    QByteArray previous;
    file.seek(0);
    while (!file.atEnd()) {
        const QByteArray chunk = file.read(kChunk);
        if (chunk.isEmpty())
            break;
        // The tail of the previous chunk catches a name split between two chunks.
        if ((previous.right(wide.size()) + chunk).contains(wide))
            return true;
        previous = chunk;
    }
    return false;
}

// A read outside the data gives 0xFFFFFFFF, which the callers take as "no sector", so a truncated
// file ends the walk. The bytes 01 02 00 00 give 0x0201, or 513.
quint32 le32(const QByteArray& data, qsizetype at)
{
    if (at < 0 || at + 4 > data.size())
        return 0xFFFFFFFF;
    const auto* p = reinterpret_cast<const uchar*>(data.constData() + at);
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}

// A Word 97-2003 document whose file information block says "encrypted": the compound
// file's directory is followed to the WordDocument stream, whose flags carry the bit.
bool isEncryptedWord97(QFile& file)
{
    file.seek(0);
    const QByteArray header = file.read(512);
    // The sector size is stored as a power of two: 9 means 512 bytes, 12 means 4096. A short
    // header yields 0 and is turned away.
    const int shift = header.size() == 512 ? uchar(header[0x1E]) | uchar(header[0x1F]) << 8 : 0;
    if (shift != 9 && shift != 12)
        return false;
    const qint64 sectorSize = qint64(1) << shift;
    const auto sector = [&file, sectorSize](quint32 index) {
        // The header takes the place before sector 0, so with 512-byte sectors index 2 starts at
        // byte 1536. Values from 0xFFFFFFFA up are markers, not positions.
        if (index >= 0xFFFFFFFA || !file.seek((qint64(index) + 1) * sectorSize))
            return QByteArray();
        return file.read(sectorSize);
    };
    // The allocation table, from the sectors the header lists (enough for any document).
    QList<quint32> fat;
    // The header has room for 109 table sectors; an unused slot holds 0xFFFFFFFF, whose empty
    // sector ends the loop.
    for (int i = 0; i < 109; ++i) {
        const QByteArray part = sector(le32(header, 0x4C + 4 * i));
        if (part.isEmpty())
            break;
        for (qsizetype at = 0; at + 4 <= part.size(); at += 4)
            fat << le32(part, at);
    }
    const QByteArray name = QByteArray("W\0o\0r\0d\0D\0o\0c\0u\0m\0e\0n\0t\0", 24);
    quint32 next = le32(header, 0x30);
    // The guard stops a damaged chain that leads back to itself.
    for (int guard = 0; guard < 4096 && next < 0xFFFFFFFA; ++guard) {
        const QByteArray entries = sector(next);
        for (qsizetype at = 0; at + 128 <= entries.size(); at += 128) {
            // A directory entry is 128 bytes: the type at 0x42 is 2 for a stream, and 0x74 holds
            // its first sector.
            if (entries.mid(at, 24) != name || uchar(entries[at + 0x42]) != 2)
                continue;
            const QByteArray fib = sector(le32(entries, at + 0x74)).left(12);
            // The flags are the little-endian word in bytes 10 and 11, so bit 8 is the lowest bit
            // of byte 11.
            return fib.size() == 12 && (uchar(fib[11]) & 0x01) != 0; // fEncrypted, bit 8
        }
        next = next < quint32(fat.size()) ? fat[next] : 0xFFFFFFFF;
    }
    return false;
}

bool looksLikeHtml(QByteArray head)
{
    if (head.startsWith("\xef\xbb\xbf"))
        head.remove(0, 3);
    // Requiring a leading '<' keeps plain text that merely mentions a tag from passing as HTML.
    head = head.trimmed().toLower();
    if (!head.startsWith('<'))
        return false;
    return head.contains("<html") || head.startsWith("<!doctype html") || head.contains("<body") ||
           head.contains("<meta");
}

} // namespace

DocumentKind detect(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return DocumentKind::Unknown;
    const QByteArray head = file.read(4096);
    if (head.startsWith("PK\x03\x04"))
        return DocumentKind::Docx;
    if (head.startsWith(QByteArray::fromHex("d0cf11e0a1b11ae1")))
        return holdsEncryptedPackage(file) || isEncryptedWord97(file) ? DocumentKind::Encrypted
                                                                      : DocumentKind::Word97;
    if (head.startsWith("{\\rtf"))
        return DocumentKind::Rtf;
    if (looksLikeHtml(head))
        return DocumentKind::Html;
    return DocumentKind::Unknown;
}

} // namespace DocumentKinds
