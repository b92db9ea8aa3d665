#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <utility>

// Reads one HTTP/1.x response from the bytes of a connection: the status line, the header
// fields and the body with its framing undone (Content-Length, chunked, or the end of the
// connection). It says when the message is whole, so a transfer never mistakes a broken-off
// body for a finished one.
class HttpResponseParser final
{
public:
    // How the end of the body is known.
    enum class Framing { None, Length, Chunked, UntilClose };
    enum class Stage { StatusLine, Headers, HeadersDone, Body, Done, Failed };

    static constexpr qsizetype kMaxHeaderBytes = 64 * 1024;
    static constexpr qsizetype kMaxChunkLineBytes = 4096;

    // Takes bytes of the connection. Stops at HeadersDone (the caller then calls
    // beginBody) and at Done or Failed; returns how many bytes were used. Body bytes go to
    // *body.
    qsizetype feed(const char* data, qsizetype size, QByteArray* body);

    // After HeadersDone: whether a body follows (not for HEAD, 1xx, 204 and 304).
    void beginBody(bool bodyExpected);
    // The connection ended cleanly. True when that completes the message.
    bool finishAtEnd();

    Stage stage() const { return m_stage; }
    bool done() const { return m_stage == Stage::Done; }
    bool failed() const { return m_stage == Stage::Failed; }
    QString failure() const { return m_failure; }

    int status() const { return m_status; }
    QByteArray reason() const { return m_reason; }
    // Fields in the order received, names as sent.
    const QList<std::pair<QByteArray, QByteArray>>& headers() const { return m_headers; }
    // The field's value (names compare without case); several fields are joined with ", ".
    QByteArray header(const QByteArray& name) const;
    Framing framing() const { return m_framing; }
    // The announced length, or -1.
    qint64 contentLength() const { return m_contentLength; }
    // Body bytes taken so far (after chunk framing, before any content decoding).
    qint64 bodyBytes() const { return m_bodyBytes; }
    // The server keeps the connection open after this answer: HTTP/1.1 unless it says
    // "Connection: close", HTTP/1.0 only when it says "keep-alive".
    bool keepsConnection() const;

private:
    bool takeLine(const char* data, qsizetype size, qsizetype* used, QByteArray* line,
                  qsizetype limit);
    void fail(const QString& why);
    void parseStatusLine(const QByteArray& line);
    void parseHeaderLine(const QByteArray& line);
    void decideFraming();
    qsizetype feedBody(const char* data, qsizetype size, QByteArray* body);

    enum class ChunkStage { Size, Data, DataEnd, Trailers };

    Stage m_stage = Stage::StatusLine;
    ChunkStage m_chunkStage = ChunkStage::Size;
    QString m_failure;
    QByteArray m_line; // a line that has not ended yet
    qsizetype m_headerBytes = 0;
    int m_status = 0;
    bool m_http11 = false; // HTTP/1.1 or later
    QByteArray m_reason;
    QList<std::pair<QByteArray, QByteArray>> m_headers;
    Framing m_framing = Framing::None;
    qint64 m_contentLength = -1;
    qint64 m_bodyBytes = 0;
    qint64 m_chunkLeft = 0;
};
