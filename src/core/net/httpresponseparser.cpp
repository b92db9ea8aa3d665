/*
 * Turns the bytes of a connection into a status, header fields and an unframed body, however the
 * bytes are cut into pieces. feed() drives a state machine: takeLine() gathers lines for the head
 * and the chunk framing, and feedBody() copies the body. It stops after the head, and the caller
 * must call beginBody() before more bytes are used, because the head alone does not tell whether
 * the request was a HEAD. When the connection closes, finishAtEnd() decides whether the message
 * was whole. A failure is final for the object.
 */
#include "core/net/httpresponseparser.h"

#include <cstring>

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Returns -1 for anything that is not a hex digit, which the chunk size check relies on.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A decimal length of at most 18 digits (no sign, no spaces inside); -1 otherwise.
qint64 decimalLength(const QByteArray& text)
{
    const QByteArray digits = text.trimmed();
    // Eighteen digits stay below 10^18 and fit a qint64, so the sum below cannot overflow.
    if (digits.isEmpty() || digits.size() > 18)
        return -1;
    qint64 value = 0;
    for (const char c : digits) {
        if (!isDigit(c))
            return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

} // namespace

// Two "Content-Length: 5" fields come back as "5, 5", which decideFraming() splits again. A
// missing field and an empty one both give an empty value.
QByteArray HttpResponseParser::header(const QByteArray& name) const
{
    QByteArray value;
    bool found = false;
    for (const auto& [field, fieldValue] : m_headers) {
        if (field.compare(name, Qt::CaseInsensitive) != 0)
            continue;
        if (found)
            value += ", ";
        value += fieldValue;
        found = true;
    }
    return value;
}

void HttpResponseParser::fail(const QString& why)
{
    m_stage = Stage::Failed;
    m_failure = why;
}

// Returns true when a line is complete, without its line break. Otherwise the bytes are kept in
// m_line for the next call: "HTTP/1.1 2" followed by "00 OK\r\n" gives one line. False can also
// mean failure, so callers look at the stage again.
bool HttpResponseParser::takeLine(const char* data, qsizetype size, qsizetype* used,
                                  QByteArray* line, qsizetype limit)
{
    const char* end = static_cast<const char*>(std::memchr(data, '\n', size_t(size)));
    const qsizetype take = end ? qsizetype(end - data) + 1 : size;
    // The kept part counts as well, so a line sent in small pieces cannot grow past the limit.
    if (m_line.size() + take > limit) {
        fail(QStringLiteral("header line too long"));
        *used = take;
        return false;
    }
    m_line.append(data, take);
    *used = take;
    if (!end)
        return false;
    *line = m_line;
    m_line.clear();
    line->chop(1); // "\n"
    // A bare "\n" is accepted as a line end too.
    if (line->endsWith('\r'))
        line->chop(1);
    return true;
}

void HttpResponseParser::parseStatusLine(const QByteArray& line)
{
    // "HTTP/1.1 200 OK": version, three-digit status, optional reason.
    if (line.size() < 12 || !line.startsWith("HTTP/") || !isDigit(line.at(5)) ||
        line.at(6) != '.' || !isDigit(line.at(7)) || line.at(8) != ' ' || !isDigit(line.at(9)) ||
        !isDigit(line.at(10)) || !isDigit(line.at(11)) ||
        (line.size() > 12 && line.at(12) != ' ')) {
        fail(QStringLiteral("the answer has no HTTP status line"));
        return;
    }
    m_status = line.mid(9, 3).toInt();
    // "1.1" and "2.0" count, "1.0" does not; keepsConnection() takes its default from this.
    m_http11 = line.at(5) > '1' || (line.at(5) == '1' && line.at(7) >= '1');
    m_reason = line.mid(13).trimmed();
    // Drops the fields of an interim answer, so they do not mix with those of the real one.
    m_headers.clear();
    m_stage = Stage::Headers;
}

// "close" wins when both options are present.
bool HttpResponseParser::keepsConnection() const
{
    bool close = false;
    bool keepAlive = false;
    for (const QByteArray& token : header("Connection").split(',')) {
        const QByteArray option = token.trimmed().toLower();
        close = close || option == "close";
        keepAlive = keepAlive || option == "keep-alive";
    }
    return !close && (m_http11 || keepAlive);
}

void HttpResponseParser::parseHeaderLine(const QByteArray& line)
{
    // "X: a" followed by a line with a tab and "b" gives the value "a b". Without an earlier field
    // there is nothing to continue, and the line is handled as an ordinary one.
    if ((line.startsWith(' ') || line.startsWith('\t')) && !m_headers.isEmpty()) {
        // An old-style continuation of the previous field.
        m_headers.last().second += ' ' + line.trimmed();
        return;
    }
    const qsizetype colon = line.indexOf(':');
    if (colon <= 0)
        return; // not a field: passed over, as browsers do
    const QByteArray name = line.left(colon).trimmed();
    if (name.isEmpty() || name.contains(' '))
        return;
    m_headers.append({name, line.mid(colon + 1).trimmed()});
}

void HttpResponseParser::decideFraming()
{
    const QByteArray coding = header("Transfer-Encoding").toLower();
    // Transfer-Encoding takes precedence: a Content-Length beside it is not read, and
    // contentLength() stays -1. Without "chunked" as the last coding, only the close marks the
    // end.
    if (!coding.isEmpty()) {
        const QList<QByteArray> codings = coding.split(',');
        m_framing = codings.last().trimmed() == "chunked" ? Framing::Chunked : Framing::UntilClose;
        return;
    }
    const QByteArray lengthText = header("Content-Length");
    if (lengthText.isEmpty()) {
        m_framing = Framing::UntilClose;
        return;
    }
    // Repeated fields must agree; anything else leaves the end of the body unknowable.
    qint64 length = -1;
    // "5, 5" gives 5, while "5, 6" or "5, x" fails.
    for (const QByteArray& part : lengthText.split(',')) {
        const qint64 value = decimalLength(part);
        if (value < 0 || (length >= 0 && value != length)) {
            fail(QStringLiteral("unusable Content-Length"));
            return;
        }
        length = value;
    }
    m_contentLength = length;
    m_framing = Framing::Length;
}

// Has an effect only at HeadersDone. With no body, or a length of 0, the message is done here,
// without waiting for bytes that will not come.
void HttpResponseParser::beginBody(bool bodyExpected)
{
    if (m_stage != Stage::HeadersDone)
        return;
    if (!bodyExpected) {
        m_framing = Framing::None;
        m_stage = Stage::Done;
        return;
    }
    decideFraming();
    if (failed())
        return;
    m_stage = m_framing == Framing::Length && m_contentLength == 0 ? Stage::Done : Stage::Body;
}

// Only UntilClose framing is completed by a close. A body with a length or chunks that is still in
// the Body stage was cut off, and the result is false.
bool HttpResponseParser::finishAtEnd()
{
    if (m_stage == Stage::Body && m_framing == Framing::UntilClose)
        m_stage = Stage::Done;
    return m_stage == Stage::Done;
}

qsizetype HttpResponseParser::feed(const char* data, qsizetype size, QByteArray* body)
{
    qsizetype used = 0;
    while (used < size) {
        switch (m_stage) {
        case Stage::StatusLine:
        case Stage::Headers: {
            qsizetype took = 0;
            QByteArray line;
            const bool whole =
                takeLine(data + used, size - used, &took, &line, kMaxHeaderBytes - m_headerBytes);
            used += took;
            // Either the input is used up or takeLine() failed; the loop then ends, or returns
            // through the Failed case.
            if (!whole)
                break;
            // The two extra bytes stand for the line break. The sum runs on over interim answers,
            // so the limit covers all heads together.
            m_headerBytes += line.size() + 2;
            if (m_stage == Stage::StatusLine) {
                if (!line.isEmpty()) // stray empty lines before the status line are allowed
                    parseStatusLine(line);
            } else if (!line.isEmpty()) {
                parseHeaderLine(line);
            } else if (m_status >= 100 && m_status < 200 && m_status != 101) {
                // Interim answers such as 100 or 103 are read to their empty line and passed over.
                m_stage = Stage::StatusLine; // an interim answer; the real one follows
            } else if (m_status == 101) {
                fail(QStringLiteral("the server switched protocols"));
            } else {
                m_stage = Stage::HeadersDone;
                // Bytes after the head stay unused, and the caller feeds them again after
                // beginBody().
                return used;
            }
            break;
        }
        case Stage::Body:
            used += feedBody(data + used, size - used, body);
            break;
        case Stage::HeadersDone:
        case Stage::Done:
        case Stage::Failed:
            return used;
        }
    }
    return used;
}

qsizetype HttpResponseParser::feedBody(const char* data, qsizetype size, QByteArray* body)
{
    switch (m_framing) {
    case Framing::None:
        m_stage = Stage::Done;
        return 0;
    case Framing::UntilClose:
        body->append(data, size);
        m_bodyBytes += size;
        return size;
    case Framing::Length: {
        // With 100 announced, 90 taken and 30 arriving, this takes 10 and ends the message; the
        // caller sees 20 bytes left over.
        const qsizetype take = qsizetype(qMin<qint64>(size, m_contentLength - m_bodyBytes));
        body->append(data, take);
        m_bodyBytes += take;
        if (m_bodyBytes == m_contentLength)
            m_stage = Stage::Done;
        // Bytes past the announced length belong to no message: they are left unused.
        return take;
    }
    case Framing::Chunked:
        break;
    }

    // "5;x\r\nhello\r\n0\r\n\r\n" runs through the stages like this: the size 5 is read without
    // its extension, five bytes are copied, an empty line closes the chunk, the size 0 leads to
    // the trailers, and the last empty line ends the message. The stage is kept in members, so a
    // piece may end anywhere.
    qsizetype used = 0;
    while (used < size && m_stage == Stage::Body) {
        if (m_chunkStage == ChunkStage::Data) {
            const qsizetype take = qsizetype(qMin<qint64>(size - used, m_chunkLeft));
            body->append(data + used, take);
            m_bodyBytes += take;
            m_chunkLeft -= take;
            used += take;
            if (m_chunkLeft == 0)
                m_chunkStage = ChunkStage::DataEnd;
            continue;
        }
        qsizetype took = 0;
        QByteArray line;
        const bool whole = takeLine(data + used, size - used, &took, &line, kMaxChunkLineBytes);
        used += took;
        if (!whole)
            continue;
        if (m_chunkStage == ChunkStage::DataEnd) {
            if (!line.isEmpty()) {
                fail(QStringLiteral("a chunk is longer than its size"));
                break;
            }
            m_chunkStage = ChunkStage::Size;
        } else if (m_chunkStage == ChunkStage::Size) {
            const qsizetype extension = line.indexOf(';');
            const QByteArray sizeText = (extension < 0 ? line : line.left(extension)).trimmed();
            qint64 chunk = 0;
            // Fifteen hex digits stay below 2^60, so an accepted size fits a qint64. "1A" gives 1
            // * 16 + 10 = 26.
            bool ok = !sizeText.isEmpty() && sizeText.size() <= 15;
            for (const char c : sizeText) {
                const int digit = hexValue(c);
                ok = ok && digit >= 0;
                chunk = chunk * 16 + qMax(digit, 0);
            }
            if (!ok) {
                fail(QStringLiteral("bad chunk size"));
                break;
            }
            m_chunkLeft = chunk;
            // A size of 0 marks the last chunk. Trailer lines are read but not added to the header
            // fields.
            m_chunkStage = chunk == 0 ? ChunkStage::Trailers : ChunkStage::Data;
        } else if (line.isEmpty()) { // the end of the trailers ends the message
            m_stage = Stage::Done;
        }
    }
    return used;
}
