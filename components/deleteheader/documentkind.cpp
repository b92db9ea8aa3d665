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

bool looksLikeHtml(QByteArray head)
{
    if (head.startsWith("\xef\xbb\xbf"))
        head.remove(0, 3);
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
        return holdsEncryptedPackage(file) ? DocumentKind::EncryptedDocx : DocumentKind::Word97;
    if (head.startsWith("{\\rtf"))
        return DocumentKind::Rtf;
    if (looksLikeHtml(head))
        return DocumentKind::Html;
    return DocumentKind::Unknown;
}

} // namespace DocumentKinds
