/*
 * Lends out and takes back idle connections, one list per thread. put() takes ownership of a
 * stream and arms two ways out, a readable signal and a timer, both ending in drop(); take()
 * disarms them and hands the stream to its new owner. Entries are appended, so the front of the
 * list is the oldest.
 */
#include "core/net/connectionpool.h"

#include "core/net/bytestream.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <algorithm>

ConnectionPool* ConnectionPool::forThisThread()
{
    thread_local QPointer<ConnectionPool> pool;
    if (!pool) {
        auto* made = new ConnectionPool;
        // The application's thread frees its pool with the application object. On another thread
        // finished is emitted by that thread, and the direct connection deletes the pool right
        // there.
        QThread* thread = QThread::currentThread();
        if (QCoreApplication::instance() && thread == QCoreApplication::instance()->thread())
            made->setParent(QCoreApplication::instance());
        else
            connect(
                thread, &QThread::finished, made, [made] { delete made; }, Qt::DirectConnection);
        pool = made;
    }
    return pool;
}

QString ConnectionPool::placeOf(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    const int port = url.port(scheme == QLatin1String("https") ? 443 : 80);
    return scheme + QLatin1String("://") + url.host().toLower() + QLatin1Char(':') +
           QString::number(port);
}

ByteStream* ConnectionPool::take(const QString& place, QObject* owner)
{
    // Newest first. Going backwards also keeps the index right after takeAt, since only entries
    // already looked at move down.
    for (qsizetype i = m_idle.size() - 1; i >= 0; --i) {
        if (m_idle.at(i).place != place)
            continue;
        const Idle idle = m_idle.takeAt(i);
        delete idle.expiry;
        // Without this the pool's readable handler would still react to the new owner's traffic.
        idle.stream->disconnect(this);
        if (!idle.stream->reusable()) {
            idle.stream->close();
            idle.stream->deleteLater();
            continue;
        }
        idle.stream->setParent(owner);
        return idle.stream;
    }
    return nullptr;
}

void ConnectionPool::put(const QString& place, ByteStream* stream)
{
    const auto atPlace = [&place](const Idle& idle) { return idle.place == place; };
    // With six already kept for the place, the first match, the oldest, makes room for the
    // seventh.
    if (std::count_if(m_idle.cbegin(), m_idle.cend(), atPlace) >= kMaxPerPlace)
        drop(std::find_if(m_idle.cbegin(), m_idle.cend(), atPlace)->stream);
    stream->setParent(this);
    // An idle connection that becomes readable was closed by the server, or carries bytes
    // no request asked for: either way it is of no further use.
    stream->setReading(true);
    connect(stream, &ByteStream::readable, this, [this, stream] { drop(stream); });
    auto* expiry = new QTimer(this);
    expiry->setSingleShot(true);
    connect(expiry, &QTimer::timeout, this, [this, stream] { drop(stream); });
    expiry->start(kIdleMs);
    m_idle.append({place, stream, expiry});
}

void ConnectionPool::drop(ByteStream* stream)
{
    for (qsizetype i = 0; i < m_idle.size(); ++i) {
        if (m_idle.at(i).stream != stream)
            continue;
        const Idle idle = m_idle.takeAt(i);
        delete idle.expiry;
        idle.stream->disconnect(this);
        idle.stream->close();
        idle.stream->deleteLater();
        return;
    }
}
