/*
 * Decides a file's type from its content and renames the file when its extension disagrees.
 * Detection reads the head of the file once and runs from the strictest evidence to the loosest:
 * fixed signatures, the compound document, a tag near the end, then text markers. A later step
 * runs only while no type has been found, so the order decides which rule wins. The correction
 * builds on detection and changes the caller's name and type only after the rename has succeeded.
 */
#include "core/files/filetypedetection.h"

#include "core/files/fileutils.h"
#include "core/files/savednaming.h"

#include <QFile>
#include <QFileInfo>
#include <initializer_list>

namespace FileTypeDetection {

namespace {

constexpr qint64 kHeadBytes = 10240;

struct Bytes
{
    int offset;
    QByteArray bytes;
};

struct Signature
{
    // The parts are joined by "and": one part that differs rules the row out.
    QList<Bytes> parts;
    const char* type;
};

QByteArray hex(const char* text)
{
    return QByteArray::fromHex(text);
}

// Checked from the top; the first whose bytes all match gives the type. Every part of a
// row is bound-checked before any is compared: a row that reaches past the buffer ends
// the whole detection.
const QList<Signature>& signatures()
{
    static const QList<Signature> rows{
        {{{0, hex("25504446")}}, "pdf"},
        {{{0, hex("C8000000")}}, "caj"},
        {{{4, hex("66747970")}}, "mp4"},
        {{{0, hex("43414A00")}}, "kdh"},
        {{{0, hex("4B444820")}}, "kdh"},
        {{{0, hex("484E0000")}}, "nh"},
        {{{0, hex("49492A00")}}, "tif"},
        {{{0, hex("7B5C727466")}}, "rtf"},
        {{{0, hex("4D5A")}}, "exe"},
        {{{0, hex("52617221")}}, "rar"},
        {{{0, hex("504B03041400000008")}}, "zip"},
        {{{0, hex("504B0304140006000800")}}, "docx"},
        {{{0, hex("43575306")}}, "swf"},
        {{{0, hex("2E524D46")}}, "rm"},
        {{{0, hex("3026B2758E")}}, "wma"},
        {{{0, hex("49443303")}}, "mp3"},
        {{{0, hex("89504E470D0A1A0A")}}, "png"},
        {{{0, hex("474946383961")}}, "gif"},
        {{{0, hex("FFD8FFE1")}, {6, hex("45786966")}, {12, hex("4D4D002A")}}, "jpg"},
        {{{0, hex("FFD8FFE000104A464946")}}, "jpg"},
    };
    return rows;
}

enum class Match { No, Yes, OutOfBounds };

// OutOfBounds is kept apart from No because the caller stops at the first and goes on to the next
// row after the second.
Match matches(const QByteArray& buffer, const QList<Bytes>& parts)
{
    for (const Bytes& part : parts) {
        if (part.offset + part.bytes.size() > buffer.size())
            return Match::OutOfBounds;
    }
    for (const Bytes& part : parts) {
        if (buffer.mid(part.offset, part.bytes.size()) != part.bytes)
            return Match::No;
    }
    return Match::Yes;
}

// Row 21 of the table: the compound document and what lies at offset 512.
Match compoundDocument(const QByteArray& buffer, QString* type)
{
    // A type found here is reported through *type alone; the return value only tells whether
    // detection must stop.
    const Match header = matches(buffer, {{0, hex("D0CF11E0A1B11AE1")}});
    if (header != Match::Yes)
        return header;
    // This needs 512 + 4 = 516 bytes. A shorter buffer returns below, which is what keeps the
    // later read of index 515 within bounds.
    const Match doc = matches(buffer, {{512, hex("ECA5C100")}});
    if (doc == Match::Yes)
        *type = QStringLiteral("doc");
    else if (doc == Match::OutOfBounds)
        return doc;
    else if (matches(buffer, {{512, hex("09081000")}}) == Match::Yes)
        *type = QStringLiteral("xls");
    else if (quint8(buffer.at(515)) == 0xF0)
        *type = QStringLiteral("ppt");
    return Match::No; // steps after the table still run when no type was set
}

bool containsAny(const QByteArray& text, std::initializer_list<const char*> parts)
{
    for (const char* part : parts) {
        if (text.contains(part))
            return true;
    }
    return false;
}

bool containsAll(const QByteArray& text, std::initializer_list<const char*> parts)
{
    for (const char* part : parts) {
        if (!text.contains(part))
            return false;
    }
    return true;
}

} // namespace

QString detectFileType(const QString& path)
{
    if (!FileUtils::fileExists(path))
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const qint64 length = file.size();
    const qint64 n = qMin(length, kHeadBytes);
    // One byte more than n is asked for and whatever the file cannot supply is filled with zeros,
    // so the buffer holds exactly n + 1 bytes. That extra byte counts in the bound checks.
    QByteArray buffer = file.read(n + 1);
    buffer.append(n + 1 - buffer.size(), '\0');

    QString type;
    for (const Signature& row : signatures()) {
        const Match match = matches(buffer, row.parts);
        // Row order matters for tiny files: with 5 bytes the buffer holds 6, so the first row can
        // still match, but the third needs 4 + 4 = 8 bytes and ends the detection with an empty
        // type.
        if (match == Match::OutOfBounds)
            return {};
        if (match == Match::Yes) {
            type = QString::fromLatin1(row.type);
            break;
        }
    }
    if (type.isEmpty() && compoundDocument(buffer, &type) == Match::OutOfBounds)
        return {};

    // The tag is looked for in the last 128 bytes, so the file must be longer than that for the
    // offset to be positive.
    if (type.isEmpty() && length > 128 && file.seek(length - 128)) {
        if (file.read(128).startsWith("TAG"))
            type = QStringLiteral("mp3");
    }
    // The limit applies to the whole file (below 204800 bytes), while the search covers only the
    // buffered head. One marker from each of the two groups is required, so a lone "<title>" is
    // not enough.
    if (type.isEmpty() && length / 1024.0 < 200) {
        // The markers are ASCII, so comparing the raw bytes in lower case needs no code page.
        const QByteArray text = buffer.toLower();
        if (containsAny(text, {"<html ", "html>"}) &&
            containsAny(text, {"<title>", "<head>", "<body>"}))
            type = QStringLiteral("htm");
    }
    // Below 3072 bytes the whole file is read again. The seek is needed because the earlier reads
    // moved the position, and all the markers must be present, in any order.
    if (type.isEmpty() && length / 1024.0 < 3 && file.seek(0)) {
        const QByteArray text = file.readAll().toLower();
        if (containsAll(text, {"a1=", "[target]",
                               "a2=", "b1=", "b2=", "c1=", "c2=", "d1=", "d2=", "doctype="}))
            type = QStringLiteral("caa");
    }
    return type.toLower();
}

bool isWebPageType(const QString& type, XmlCounts xml)
{
    const QString lower = type.toLower();
    return lower == QLatin1String("htm") || lower == QLatin1String("html") ||
           (xml == XmlCounts::Yes && lower == QLatin1String("xml"));
}

// On false, name and type are untouched. That covers a missing file, an undetected type, a type
// that already agrees apart from case, and a failed rename.
bool correctFileType(const QString& folder, QString* name, QString* type)
{
    // A folder without a trailing separator still holds the file.
    const QString dir = folder.isEmpty() ? folder : SavedNaming::folderWithSeparator(folder);
    const QString path = SavedNaming::savedPath(dir, *name, *type);
    if (!FileUtils::fileExists(path))
        return false;
    const QString detected = detectFileType(path);
    if (detected.isEmpty() || detected.compare(*type, Qt::CaseInsensitive) == 0)
        return false;
    // If "a.caj" is detected as pdf while "a.pdf" exists, the new path ends in "a[0001].pdf".
    const QString newPath = FileUtils::uniqueFileName(SavedNaming::savedPath(dir, *name, detected));
    if (!QFile::rename(path, newPath) || !FileUtils::fileExists(newPath))
        return false;
    // The name is taken back from the path really used, since a counter may have been added to it.
    QString baseName;
    FileUtils::splitFileName(newPath, &baseName);
    *type = detected;
    *name = baseName;
    return true;
}

QString typeMessage(const QString& type)
{
    return type.isEmpty() ? QStringLiteral("目前还无法判断。")
                          : QStringLiteral("文件类型为：") + type;
}

QString correctedMessage(int count)
{
    return QStringLiteral("纠正文件类型：") + QString::number(count) + QStringLiteral("个.");
}

} // namespace FileTypeDetection
