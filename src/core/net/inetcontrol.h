#pragma once

#include "core/net/httptransfer.h"

#include <QByteArray>
#include <QObject>
#include <QString>

// The Internet transfer control: one HTTP(S) request at a time on the program's transfer
// engine, started with Execute and followed by its signals, or fetched whole with OpenURL.
// Cookies are the program's shared ones (those of the browser). Headers are those of the
// final answer after redirects; a transfer that ends without its whole body ends broken.
class InetControl final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(InetControl)

public:
    enum Access { icUseDefault = 0, icDirect = 1, icNamedProxy = 2 };
    enum ProtocolKind { icHTTP = 4, icHTTPS = 5 };

    // OpenURL gives up after this long without any data arriving, and on bodies larger
    // than this (it holds the body in memory).
    static constexpr int OpenUrlStallMs = 60000;
    static constexpr qint64 OpenUrlMaxBytes = 16 * 1024 * 1024;

    explicit InetControl(QObject* parent = nullptr);
    ~InetControl() override;

    int AccessType() const { return m_accessType; }
    void setAccessType(int type) { m_accessType = type; }
    // "host:port" of a named proxy, optionally "user:password@host:port"; used when
    // AccessType is icNamedProxy. Otherwise the proxy environment variables apply.
    QString Proxy() const { return m_proxy; }
    void setProxy(const QString& proxy) { m_proxy = proxy; }
    // Used when the address names no port of its own and no proxy is in between.
    int RemotePort() const { return m_remotePort; }
    void setRemotePort(int port) { m_remotePort = port; }
    int Protocol() const { return m_protocol; }
    void setProtocol(int protocol) { m_protocol = protocol; }

    // Where the body of the next Execute goes (empty: memory), the rest of a part file to
    // ask for, and the most body bytes taken before it ends as too large.
    void setBodyFile(const QString& path, qint64 resumeFrom = 0, const QByteArray& validator = {});
    void setMaxBodyBytes(qint64 bytes) { m_maxBodyBytes = bytes; }

    // Starts the request and returns at once. requestHeaders: "Name: value" lines ending
    // in CR LF. A request still running is cancelled first.
    void Execute(const QString& address, const QString& operation, const QByteArray& data,
                 const QString& requestHeaders);
    bool StillExecuting() const;
    // Status line first, then every response header, separated by CR LF; empty until the
    // final answer (after redirects) has arrived.
    QString GetHeader() const;
    QString GetHeader(const QString& name) const;
    // Fetches the whole body of the address (the loop turns while it waits); empty when
    // it did not arrive whole. StatusCode() then tells the answer's status.
    QByteArray OpenURL(const QString& address);
    // Stops the running request; it then ends (Done) as cancelled.
    void Cancel();

    // Number and text of the last error (0 and empty when none).
    int ResponseCode() const { return m_responseCode; }
    QString ResponseInfo() const { return m_responseInfo; }
    // The transfer ended because the connection failed (reset, closed early, timed out,
    // a body that does not decode) or was cancelled, not because the body was complete;
    // HTTP error statuses do not count.
    bool EndedBroken() const { return m_endedBroken; }
    // HTTP status of the last final answer (0 before one arrived).
    int StatusCode() const { return m_answer.status; }
    // The body comes with a content coding: its announced length is not the file's.
    bool BodyEncoded() const { return m_answer.encoded; }

    const HttpAnswer& answer() const { return m_answer; }
    const HttpOutcome& outcome() const { return m_outcome; }
    bool cancelled() const { return m_cancelled; }

signals:
    // 0 to 12, see the download window's status texts.
    void StateChanged(int state);
    void HeadersArrived();
    void BodyGrew(qint64 bodyBytes);
    // The request ended: whole, failed or cancelled (outcome() says which).
    void Done();

private:
    HttpRequest requestFor(const QString& address, const QByteArray& operation,
                           const QByteArray& data, const QString& requestHeaders) const;
    void onFinished(const HttpOutcome& outcome);

    HttpTransfer m_transfer;
    int m_accessType = icUseDefault;
    QString m_proxy;
    int m_remotePort = 80;
    int m_protocol = icHTTP;
    QString m_bodyPath;
    qint64 m_resumeFrom = 0;
    QByteArray m_validator;
    qint64 m_maxBodyBytes = -1;
    int m_responseCode = 0;
    QString m_responseInfo;
    bool m_endedBroken = false;
    bool m_cancelled = false;
    HttpAnswer m_answer;
    HttpOutcome m_outcome;
};
