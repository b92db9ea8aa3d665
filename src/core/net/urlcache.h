#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

// One response the embedded browser keeps in its disk cache.
struct UrlCacheEntry
{
    // Normal: a whole response with a body. Redirect: a 3xx answer. Partial: a body the
    // browser stored only in part (a range answer or a transfer that was cut off).
    enum class Kind { Normal, Redirect, Partial };

    QString address; // the source address (the key without the browser's isolation prefix)
    QString key;     // the whole cache key
    Kind kind = Kind::Normal;
    qint64 size = 0;    // body bytes as stored (still compressed when the server compressed)
    QString entryFile;  // the file that holds the entry ("<hash>_0")
    QDateTime modified; // last write of that file
    QByteArray headers; // the stored response headers, one "Name: value" per line

    // The response's Content-Encoding, lower case ("" when none).
    QByteArray contentEncoding() const;
    static QString kindName(Kind kind); // "normal", "redirect", "partial"
};

// Reads and deletes entries of the browser profile's disk cache (the browser engine's
// "simple" format: one "<hash>_0" file per entry holding the key, the body and the stored
// response headers). The browser may write while this reads: an entry whose file changes
// or vanishes while it is read is left out, never trusted half-read.
class UrlCache final
{
public:
    // cacheFolder: the folder given to the browser profile as its cache path (the entry
    // files may lie in a subfolder of it). extractFolder: where local copies of bodies go.
    UrlCache(QString cacheFolder, QString extractFolder);
    // The program's own browser cache and the per-user folder of local copies.
    static UrlCache forCurrentUser();
    static QString defaultExtractFolder();

    // The folder that really holds the entry files (empty when none was found).
    QString entryFolder() const;

    // All readable entries, in no particular order. *complete becomes false when some
    // entry files could not be read (a partly written or corrupt cache). A cache whose
    // index or entries have a format version this reader does not know gives no entries,
    // and *unknownFormat says so in a sentence for the user (empty otherwise).
    QList<UrlCacheEntry> entries(bool* complete = nullptr, QString* unknownFormat = nullptr) const;
    // The newest entry with that source address.
    std::optional<UrlCacheEntry> find(const QString& address) const;
    // Deletes every entry with that address and their local copies; true when one was.
    bool remove(const QString& address);

    // The body as the server meant it: decoded when it was sent gzip, deflate or br
    // compressed. nullopt when the entry changed, vanished or does not decode.
    std::optional<QByteArray> body(const UrlCacheEntry& entry) const;
    // Writes the body to the file; false when it could not be read or written.
    bool extract(const UrlCacheEntry& entry, const QString& outFile) const;
    // The entry's local file in the extract folder, written on first use and again when
    // the entry is newer than it; empty when the body cannot be had.
    QString localFile(const UrlCacheEntry& entry) const;
    // Where localFile puts the entry: "<extract folder>/<hash>/<name from the address>".
    QString localFilePath(const UrlCacheEntry& entry) const;

private:
    QString m_cacheFolder;
    QString m_extractFolder;
};
