/*
 * Builds one cache entry file in memory and writes it out in a single go. writeEntry() lays down a
 * header, the key, the body and the response head, with an endRecord() after the body and another
 * after the head; le64() and le32() give every number its little-endian bytes. The file name is
 * derived from the key, so the same address in the same folder overwrites its earlier entry.
 */
#pragma once

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QtEndian>

// Writes entry files in the browser's disk cache layout, for tests that need many or
// particular entries without a browser.
namespace CacheFixture {

inline QByteArray le64(quint64 value)
{
    QByteArray bytes(8, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

inline QByteArray le32(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

inline QByteArray endRecord(qint32 streamSize)
{
    return le64(0xf4fa6f45970d41d8ULL) + le32(0) + le32(0) + le32(quint32(streamSize)) + le32(0);
}

// status: e.g. "HTTP/1.1 200 OK"; headers: "Name: value" lines.
inline QString writeEntry(const QString& folder, const QString& address, const QByteArray& body,
                          const QByteArray& status = "HTTP/1.1 200 OK",
                          const QList<QByteArray>& headers = {})
{
    const QByteArray key = "1/0/" + address.toUtf8();
    QByteArray raw = status + '\0';
    for (const QByteArray& header : headers)
        raw += header + '\0';
    raw += '\0';
    // The head block is padded to a multiple of four and then prefixed with its padded length.
    // With the default status and no headers, raw is 17 bytes and info 24 + 17 = 41, padded to 44;
    // the prefix makes 48, which the last end record states.
    QByteArray info = le32(3) + le64(0) + le64(0) + le32(quint32(raw.size())) + raw;
    while (info.size() % 4)
        info += '\0';
    info = le32(quint32(info.size())) + info;

    const QByteArray file = le64(0xfcfb6d1ba7725c30ULL) + le32(5) + le32(quint32(key.size())) +
                            le32(0) + le32(0) + key + body + endRecord(0) + info +
                            endRecord(qint32(info.size()));
    // The first eight digest bytes are read as a little-endian number, so they appear reversed in
    // the name: 01 02 ... 08 gives "0807060504030201_0".
    const QByteArray digest = QCryptographicHash::hash(key, QCryptographicHash::Sha1);
    const quint64 hash = qFromLittleEndian<quint64>(digest.constData());
    QDir().mkpath(folder);
    const QString path = folder + QStringLiteral("/%1_0").arg(hash, 16, 16, QLatin1Char('0'));
    QFile out(path);
    if (out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        out.write(file);
    // The browser keeps an index beside the entries.
    QFile index(folder + QStringLiteral("/index"));
    // Written just once per folder, so further entries leave an existing index alone.
    if (!index.exists() && index.open(QIODevice::WriteOnly))
        index.write(le64(0x656e74657220796fULL) + le32(9) + le64(0));
    return path;
}

} // namespace CacheFixture
