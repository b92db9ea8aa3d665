#pragma once

#include "core/net/contentdecoding.h"
#include "core/net/httpresponseparser.h"

#include <QByteArray>
#include <QList>
#include <QNetworkProxy>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <memory>
#include <utility>

class ByteStream;

// One HTTP(S) request with the redirects it leads to, over connections of its own. It ends
// without an error only when the whole answer arrived: the announced length reached, the
// last chunk read, or (without either) the connection closed in order, and a content coding
// decoded to its end. A reset, a short body, bytes that are no HTTP answer or a coding that
// does not decode end it with an error. Cookies are the program's shared ones.
class HttpGet final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HttpGet)

public:
    enum class Error {
        None,
        HostNotFound,
        ConnectionRefused,
        ConnectionReset, // the peer reset the connection
        ClosedEarly,     // the connection closed before the answer was whole
        BadResponse,     // no HTTP answer, or one whose framing is broken
        Decoding,        // the content coding does not decode
        TooManyRedirects,
        InsecureRedirect, // from https to http
        Network,          // any other connection failure
        Aborted,          // stopped by its owner
    };

    struct Request
    {
        QUrl url;
        QByteArray method = "GET";
        QByteArray body;
        // Extra header fields; they replace the defaults of the same name.
        QList<std::pair<QByteArray, QByteArray>> headers;
        // NoProxy, or an HTTP proxy.
        QNetworkProxy proxy{QNetworkProxy::NoProxy};
    };

    static constexpr int kMaxRedirects = 20;
    // Decoded body bytes held for the reader before the connection is held back.
    static constexpr qint64 kDefaultBufferBytes = 1024 * 1024;

    explicit HttpGet(QObject* parent = nullptr);
    ~HttpGet() override;

    void start(const Request& request);
    // Stops at once; nothing more is reported.
    void abort();
    void setBufferLimit(qint64 bytes) { m_bufferLimit = qMax<qint64>(1, bytes); }

    bool isRunning() const { return m_running; }
    bool isFinished() const { return m_finished; }

    // The final answer (after redirects): its status line and fields.
    bool hasHeaders() const { return m_hasHeaders; }
    int status() const { return m_hasHeaders ? m_parser.status() : 0; }
    QByteArray reason() const { return m_parser.reason(); }
    const QList<std::pair<QByteArray, QByteArray>>& headers() const { return m_parser.headers(); }
    QByteArray header(const QByteArray& name) const { return m_parser.header(name); }
    // Where the final answer came from.
    QUrl url() const { return m_url; }
    // The announced length of the body as sent (-1 when none).
    qint64 contentLength() const { return m_parser.contentLength(); }
    // The body is sent with a content coding, so its length as sent is not the file's.
    bool isEncoded() const { return m_decoder && !m_decoder->isIdentity(); }

    qint64 bytesAvailable() const { return m_buffer.size() - m_readPos; }
    QByteArray read(qint64 max);

    Error error() const { return m_error; }
    QString errorString() const { return m_errorString; }

signals:
    // States of the transfer control: 1 resolving, 2 resolved, 3 connecting, 4 connected,
    // 5 sending, 6 sent, 7 receiving the answer.
    void stateChanged(int state);
    void headersReceived();
    void readyRead();
    void finished();

private:
    void startHop(bool freshConnection = false);
    void onConnected();
    void pump();
    bool process(const QByteArray& bytes);
    bool onHeaders();
    void onStreamEnded();
    void storeCookies();
    void finish(Error error, const QString& why);
    void dropStream();
    void holdOrResume();
    // Hands a connection that stays open after a whole answer to the pool.
    void keepConnection();
    qsizetype bufferRoom() const;

    Request m_request;
    QUrl m_url;
    int m_redirects = 0;
    QPointer<ByteStream> m_stream;
    HttpResponseParser m_parser;
    std::unique_ptr<ContentDecoding::StreamDecoder> m_decoder;
    QByteArray m_buffer;
    qsizetype m_readPos = 0;
    qint64 m_bufferLimit = kDefaultBufferBytes;
    bool m_held = false;
    bool m_pumpQueued = false; // the connection still has bytes for the next turn
    bool m_running = false;
    bool m_finished = false;
    bool m_hasHeaders = false;
    bool m_receiving = false;
    bool m_answered = false;     // a byte of answer came on this connection
    bool m_retried = false;      // this address was asked again after a dropped connection
    bool m_reusedStream = false; // the connection was kept from an earlier answer
    QString m_place;             // where the connection goes; empty: not to be kept
    Error m_error = Error::None;
    QString m_errorString;
};
