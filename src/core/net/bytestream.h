#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QNetworkProxy>
#include <QObject>
#include <QPointer>
#include <QString>

class QSocketNotifier;
class QSslSocket;

// The connection under one HTTP exchange. Besides the bytes it tells how the peer ended:
// an orderly close, or a reset / failure, which the socket layer of Qt does not tell apart.
class ByteStream : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ByteStream)

public:
    enum class Ending {
        None,     // still open
        Clean,    // the peer closed in order
        Reset,    // the peer reset the connection
        NotFound, // the host name could not be resolved
        Refused,  // no connection could be made
        Failed,   // any other failure (TLS, proxy, ...)
    };

    using QObject::QObject;
    ~ByteStream() override = default;

    // A plain TCP connection, or TLS (certificates verified) when tls; through an HTTP
    // proxy when one is given (TLS then tunnels through it).
    static ByteStream* create(bool tls, const QNetworkProxy& proxy, QObject* parent);

    // Connects; connected() or ended() follow.
    virtual void open(const QString& host, quint16 port) = 0;
    virtual void write(const QByteArray& bytes) = 0;
    // What has arrived, at most max bytes; empty when nothing is there now. A read may find
    // the end of the connection: ending() then tells how it ended.
    virtual QByteArray read(qint64 max) = 0;
    // Stops and resumes taking bytes from the network (a full reader holds the sender).
    virtual void setReading(bool on) = 0;
    virtual void close() = 0;
    // Open, idle and clean: nothing unread and not closed by the peer, so that another
    // request may be sent on it.
    virtual bool reusable() const = 0;

    Ending ending() const { return m_ending; }
    QString errorString() const { return m_errorString; }

signals:
    void connected();
    // Bytes or the end can be read.
    void readable();

protected:
    void end(Ending ending, const QString& why);

private:
    Ending m_ending = Ending::None;
    QString m_errorString;
};

// TCP over a socket of its own, so that a reset by the peer is seen as what it is.
class PlainStream final : public ByteStream
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PlainStream)

public:
    explicit PlainStream(QObject* parent = nullptr);
    ~PlainStream() override;

    void open(const QString& host, quint16 port) override;
    void write(const QByteArray& bytes) override;
    QByteArray read(qint64 max) override;
    void setReading(bool on) override;
    void close() override;
    bool reusable() const override;

private:
    void connectNext();
    void onWritable();
    void dropSocket();

    int m_fd = -1;
    int m_lookupId = -1;
    quint16 m_port = 0;
    QList<QHostAddress> m_addresses;
    QByteArray m_pending; // request bytes not yet sent
    bool m_connecting = false;
    bool m_reading = true;
    int m_lastConnectError = 0;
    QSocketNotifier* m_readNotifier = nullptr;
    QSocketNotifier* m_writeNotifier = nullptr;
};

// TLS through Qt's socket, with the proxy given.
class TlsStream final : public ByteStream
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TlsStream)

public:
    TlsStream(const QNetworkProxy& proxy, QObject* parent = nullptr);
    ~TlsStream() override;

    void open(const QString& host, quint16 port) override;
    void write(const QByteArray& bytes) override;
    QByteArray read(qint64 max) override;
    void setReading(bool on) override;
    void close() override;
    bool reusable() const override;

private:
    QSslSocket* m_socket;
    bool m_reading = true;
};
