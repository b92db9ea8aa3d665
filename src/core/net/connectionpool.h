#pragma once

#include <QList>
#include <QObject>
#include <QString>

class ByteStream;
class QTimer;
class QUrl;

// Connections left open after a whole answer, kept a little while for the next request to
// the same place, so a run of small files does not open a connection for each. A connection
// belongs to the thread it was made on, so every thread has a pool of its own.
class ConnectionPool final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ConnectionPool)

public:
    static constexpr int kIdleMs = 15000;
    static constexpr int kMaxPerPlace = 6;

    // The pool of the calling thread (made on first use, gone with the thread).
    static ConnectionPool* forThisThread();
    // Where a connection goes: scheme, host and port.
    static QString placeOf(const QUrl& url);

    // An idle connection to place, now owned by owner; null when there is none.
    ByteStream* take(const QString& place, QObject* owner);
    // Keeps an idle connection (the pool owns it from now on).
    void put(const QString& place, ByteStream* stream);
    int idleCount() const { return int(m_idle.size()); }

private:
    ConnectionPool() = default;
    void drop(ByteStream* stream);

    struct Idle
    {
        QString place;
        ByteStream* stream = nullptr;
        QTimer* expiry = nullptr;
    };
    QList<Idle> m_idle; // oldest first
};
