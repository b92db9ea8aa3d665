#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

class HttpGet;

// The Internet transfer control: one HTTP(S) request at a time, started with Execute and
// read piece by piece with GetChunk, or fetched whole with OpenURL. Every wait turns the
// message loop, so the one user-interface thread stays responsive. Cookies are the
// program's shared ones (those of the browser). Headers are those of the final answer
// after redirects; a transfer that ends without its whole body ends broken.
class InetControl final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(InetControl)

public:
    enum Access { icUseDefault = 0, icDirect = 1, icNamedProxy = 2 };
    enum ProtocolKind { icHTTP = 4, icHTTPS = 5 };

    // Longest wait of GetChunk for the next data before it hands back an empty piece, so
    // callers can look at their own stall and stop conditions.
    static constexpr int ChunkWaitMs = 1000;
    // OpenURL gives up after this long without any data arriving.
    static constexpr int OpenUrlStallMs = 60000;

    explicit InetControl(QObject* parent = nullptr);
    ~InetControl() override;

    int AccessType() const { return m_accessType; }
    void setAccessType(int type) { m_accessType = type; }
    // "host:port" of a named proxy; used when AccessType is icNamedProxy.
    QString Proxy() const { return m_proxy; }
    void setProxy(const QString& proxy) { m_proxy = proxy; }
    // Used when the address names no port of its own and no proxy is in between.
    int RemotePort() const { return m_remotePort; }
    void setRemotePort(int port) { m_remotePort = port; }
    int Protocol() const { return m_protocol; }
    void setProtocol(int protocol) { m_protocol = protocol; }

    // Starts the request and returns at once. requestHeaders: "Name: value" lines ending
    // in CR LF. A request still running is cancelled first.
    void Execute(const QString& address, const QString& operation, const QByteArray& data,
                 const QString& requestHeaders);
    bool StillExecuting() const;
    // Status line first, then every response header, separated by CR LF; empty until the
    // final answer (after redirects) has arrived.
    QString GetHeader() const;
    QString GetHeader(const QString& name) const;
    // At most size bytes of the body that has arrived. While the transfer runs and nothing
    // is there, waits (turning the message loop) up to ChunkWaitMs; empty when nothing came.
    QByteArray GetChunk(int size);
    // Fetches the whole body of the address (the loop turns while it waits); empty when
    // it did not arrive whole. StatusCode() then tells the answer's status.
    QByteArray OpenURL(const QString& address);
    void Cancel();

    // Number and text of the last error (0 and empty when none).
    int ResponseCode() const { return m_responseCode; }
    QString ResponseInfo() const { return m_responseInfo; }
    // The transfer ended because the connection failed (reset, closed early, timed out,
    // a body that does not decode), not because the body was complete; HTTP error
    // statuses do not count.
    bool EndedBroken() const { return m_endedBroken; }
    // HTTP status of the last final answer (0 before one arrived).
    int StatusCode() const { return m_statusCode; }
    // The body comes with a content coding: its announced length is not the file's.
    bool BodyEncoded() const;

signals:
    // 0 to 12, see the download window's status texts.
    void StateChanged(int state);

private:
    HttpGet* startGet(const QString& address, const QByteArray& operation, const QByteArray& data,
                      const QString& requestHeaders);
    void onFinished(HttpGet* get);
    void setState(int state);

    QPointer<HttpGet> m_get;
    int m_accessType = icUseDefault;
    QString m_proxy;
    int m_remotePort = 80;
    int m_protocol = icHTTP;
    int m_responseCode = 0;
    QString m_responseInfo;
    bool m_endedBroken = false;
    int m_statusCode = 0;
};
