#pragma once

#include <QElapsedTimer>
#include <QMutex>
#include <QObject>
#include <QString>
#include <memory>

class HttpGet;
class PartFile;

// One download's connection and file writes, on the transfer thread: the answer to a GET is
// read there as it arrives and written to the part file there, and the owner hears of it by
// queued signals at a human rate. The owner stops it by dropping the part file (writing
// ends at once) and deleting the fetch with deleteLater().
class BodyFetch final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BodyFetch)

public:
    // What the owner and the fetch share: the part file the body goes to. The owner takes it
    // back once the fetch has ended, or drops it to stop the writing.
    struct Body
    {
        QMutex mutex;
        std::unique_ptr<PartFile> part;
    };

    // Bytes that arrived are announced at most this often (and at the end).
    static constexpr qint64 kArrivalIntervalMs = 50;
    // Decoded body bytes held in memory before the connection is held back.
    static constexpr qint64 kReadBufferBytes = 1024 * 1024;

    // A fetch on the transfer thread into body's part file; connect to it, then begin().
    static BodyFetch* create(std::shared_ptr<Body> body);
    // Starts the GET of address (on the transfer thread; callable from any thread).
    void begin(const QString& address);
    ~BodyFetch() override;

signals:
    void headersArrived(int status, qint64 contentLength, bool encoded);
    void bytesArrived(qint64 total);
    // whole: the answer arrived complete (and every byte was written). writeFailed: the
    // part file could not take the bytes.
    void ended(bool whole, bool writeFailed, qint64 total);

private:
    explicit BodyFetch(std::shared_ptr<Body> body);
    void run(const QString& address);
    void onReadyRead();
    void onFinished();

    std::shared_ptr<Body> m_body;
    HttpGet* m_get = nullptr;
    qint64 m_total = 0;
    QElapsedTimer m_sinceAnnounced; // since bytes were last announced
    bool m_writeFailed = false;
};
