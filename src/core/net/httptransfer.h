#pragma once

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>
#include <utility>

class CurlTransferJob;
struct CurlTransferShared;

// A proxy the program names (an HTTP proxy, optionally with a login).
struct HttpProxy
{
    QString host;
    int port = 0;
    QString user;
    QString password;

    bool isSet() const { return !host.isEmpty() && port > 0; }
};

// What one HTTP transfer asks for. Without a proxy of the program's own the proxy
// environment variables (http_proxy, https_proxy, all_proxy, no_proxy) apply.
struct HttpRequest
{
    QString address; // sent as given; only spaces and non-ASCII characters get encoded
    QByteArray method = "GET";
    QByteArray body;
    QList<QByteArray> headers; // "Name: value"; a value never starts another line
    HttpProxy proxy;
    // Where the body goes; empty: it is kept in memory (up to maxMemoryBytes).
    QString bodyPath;
    // With a body file: ask for the rest from this offset (Range + If-Range validator).
    qint64 resumeFrom = 0;
    QByteArray resumeValidator;
    // The transfer stops as TooLarge once more decoded body bytes than this arrived
    // (negative: no limit).
    qint64 maxBodyBytes = -1;
    qint64 maxMemoryBytes = 64 * 1024 * 1024;
};

// The final answer's head (after redirects).
struct HttpAnswer
{
    int status = 0;
    QByteArray reason;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QString url;             // where the answer came from
    qint64 length = -1;      // the body's announced length as sent, -1: none
    bool encoded = false;    // a content coding is undone, so the length is not the file's
    bool keptCoding = false; // a coding is kept: the body is the archive the address names
    qint64 resumedFrom = 0;  // the body continues a part file from this offset
    QByteArray validator;    // ETag (strong) or Last-Modified: what a resume asks If-Range with

    QByteArray header(const QByteArray& name) const;
    // The whole head as status line and "Name: value" lines separated by CR LF.
    QString headText() const;
    // The file's whole length when it is known (resumed offset + announced length).
    qint64 fileLength() const { return length >= 0 && !encoded ? resumedFrom + length : -1; }
};

// How a transfer ended.
struct HttpOutcome
{
    enum class Kind {
        Complete,    // the whole body arrived (and was written)
        HttpError,   // the final answer is not 2xx
        TooLarge,    // more than maxBodyBytes arrived
        WriteFailed, // the body file could not take the bytes
        Failed,      // connection, TLS, proxy or protocol failure, or a malformed answer
    };
    Kind kind = Kind::Failed;
    int status = 0;        // the final answer's status, 0 when none came
    bool answered = false; // a final answer's head arrived
    QString reason;        // a few Chinese words on what went wrong
    qint64 bodyBytes = 0;  // body bytes the file or memory holds (a resumed part included)
    QByteArray memoryBody; // the body, when it was kept in memory
};

Q_DECLARE_METATYPE(HttpAnswer)
Q_DECLARE_METATYPE(HttpOutcome)

// One HTTP(S) transfer on the program's libcurl engine (the transfer thread). It reports on
// the thread of its owner: the final answer's head, then the body's growth, then one
// outcome. Redirects are followed (never from https to http), cookies come from and go
// back to the shared jar, certificates are always verified.
class HttpTransfer final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HttpTransfer)

public:
    // Body growth is reported at most this often (and with the outcome).
    static constexpr int kProgressIntervalMs = 50;
    static constexpr int kMaxRedirects = 20;

    explicit HttpTransfer(QObject* parent = nullptr);
    ~HttpTransfer() override; // aborts a running transfer

    // Starts the transfer (a running one is aborted first).
    void start(const HttpRequest& request);
    // Stops at once: after it returns no byte more is written and nothing is reported.
    void abort();
    bool isRunning() const { return m_running; }

    // The address as it is sent: spaces, control and non-ASCII characters of the path, query
    // and fragment percent-encoded, everything else byte for byte as given.
    static QByteArray sendableAddress(const QString& address);

signals:
    void answered(const HttpAnswer& answer);
    void progressed(qint64 bodyBytes);
    void finished(const HttpOutcome& outcome);

private:
    void onFinished(const HttpOutcome& outcome);

    QPointer<CurlTransferJob> m_job;
    std::shared_ptr<CurlTransferShared> m_shared;
    bool m_running = false;
};
