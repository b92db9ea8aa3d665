/*
 * Fetches one HTTP or HTTPS address and hands the decoded body to a reader through a bounded
 * buffer. start() begins a hop, which opens or reuses a connection; onConnected() writes the
 * request, and pump() moves incoming bytes through process() into the parser, the decoder and
 * m_buffer. A redirect or a retry begins another hop with a new parser, while m_buffer and the
 * redirect count last for the whole transfer. Signals are emitted in the middle of this work, so
 * code after an emit must first check that the object still exists and still runs.
 */
#include "core/net/httpget.h"

#include "core/net/bytestream.h"
#include "core/net/connectionpool.h"
#include "core/net/sharedcookiejar.h"
#include "core/net/sharedcookies.h"

#include <QNetworkCookie>
#include <QTimer>
#include <utility>

namespace {

// Room beyond the reader's limit for one piece read from the connection.
constexpr qint64 kPieceRoom = 256 * 1024;
// Bytes taken from the connection in one go before the event loop gets its turn again: a
// sender faster than the disk would otherwise keep the thread (and the other transfers,
// timers and clicks) waiting for as long as it keeps sending.
constexpr qint64 kPumpBudgetBytes = 512 * 1024;

// 300 and 304 are left out, so onHeaders() treats them as final answers.
bool isRedirectStatus(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool sameName(const QByteArray& a, const QByteArray& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

HttpGet::HttpGet(QObject* parent) : QObject(parent)
{
}

HttpGet::~HttpGet()
{
    dropStream();
}

void HttpGet::start(const Request& request)
{
    dropStream();
    // This copy is changed on the way: a redirect may rewrite its method and drop its body, and
    // later hops and retries use the changed copy.
    m_request = request;
    m_url = request.url;
    m_redirects = 0;
    m_retried = false;
    // Room for what the reader may leave unread, kept for the whole transfer.
    m_buffer.resize(0);
    m_buffer.reserve(bufferRoom());
    m_readPos = 0;
    m_held = false;
    m_running = true;
    m_finished = false;
    m_hasHeaders = false;
    m_error = Error::None;
    m_errorString.clear();
    startHop();
}

// An abort after the end keeps the error already recorded. Setting m_finished also makes a later
// finish() return without a signal.
void HttpGet::abort()
{
    if (m_running) {
        m_error = Error::Aborted;
        m_errorString = QStringLiteral("aborted");
    }
    m_running = false;
    m_finished = true;
    dropStream();
}

void HttpGet::dropStream()
{
    if (!m_stream)
        return;
    // The member is cleared and the signals are cut before close(), so closing cannot call back
    // into this object. deleteLater() is needed because this may run inside a slot called by the
    // stream itself.
    ByteStream* stream = m_stream;
    m_stream = nullptr;
    stream->disconnect(this);
    stream->close();
    stream->deleteLater();
}

// Begins one request on one connection, resetting all state that belongs to a single answer.
// m_retried is not reset here, since it must survive the retry that calls this. freshConnection
// skips the pool.
void HttpGet::startHop(bool freshConnection)
{
    dropStream();
    m_parser = HttpResponseParser();
    m_decoder.reset();
    m_receiving = false;
    m_answered = false;
    m_held = false;
    m_pumpQueued = false;
    m_reusedStream = false;

    const QString scheme = m_url.scheme().toLower();
    const bool tls = scheme == QLatin1String("https");
    if ((!tls && scheme != QLatin1String("http")) || m_url.host().isEmpty()) {
        // Reported from the event loop, like every other ending.
        QTimer::singleShot(0, this, [this, url = m_url] {
            // An abort, or a start with another address, may come before this runs; the check
            // keeps the late call from ending that newer state.
            if (m_running && url == m_url)
                finish(Error::BadResponse, QStringLiteral("not an http or https address"));
        });
        return;
    }
    const bool viaProxy = m_request.proxy.type() == QNetworkProxy::HttpProxy;
    // Connections are kept only without a proxy, and used again only for requests that
    // may be sent twice (a kept connection the server has just closed is retried).
    m_place = viaProxy ? QString() : ConnectionPool::placeOf(m_url);
    // A POST does not take a kept connection, because a failure there would force sending it
    // twice. Its own connection may still enter the pool after the answer.
    const bool repeatable = m_request.method == "GET" || m_request.method == "HEAD";
    if (!m_place.isEmpty() && repeatable && !freshConnection)
        m_stream = ConnectionPool::forThisThread()->take(m_place, this);
    m_reusedStream = m_stream != nullptr;
    if (!m_stream)
        m_stream =
            ByteStream::create(tls, viaProxy ? m_request.proxy : QNetworkProxy::NoProxy, this);
    // No signal for the end of the stream is connected here; pump() asks for ending() once nothing
    // is left to read.
    connect(m_stream, &ByteStream::connected, this, &HttpGet::onConnected);
    connect(m_stream, &ByteStream::readable, this, &HttpGet::pump);
    emit stateChanged(1);
    if (m_reusedStream) {
        emit stateChanged(2);
        emit stateChanged(3);
        // Sent from the event loop, as on a new connection.
        QMetaObject::invokeMethod(
            this,
            [this, stream = QPointer<ByteStream>(m_stream)] {
                // The stream may have been dropped or replaced by the time this runs, and then
                // nothing may be written.
                if (stream && stream == m_stream)
                    onConnected();
            },
            Qt::QueuedConnection);
        return;
    }
    // A plain request through a proxy goes to the proxy, which fetches the address; TLS
    // tunnels through it to the host.
    if (viaProxy && !tls)
        m_stream->open(m_request.proxy.hostName(), m_request.proxy.port());
    else
        m_stream->open(m_url.host(), quint16(m_url.port(tls ? 443 : 80)));
    emit stateChanged(2);
    emit stateChanged(3);
}

void HttpGet::onConnected()
{
    const bool tls = m_url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
    const bool absoluteForm = !tls && m_request.proxy.type() == QNetworkProxy::HttpProxy;
    QByteArray target;
    if (absoluteForm) {
        target = m_url.toEncoded(QUrl::RemoveFragment | QUrl::RemoveUserInfo);
    } else {
        target = m_url.path(QUrl::FullyEncoded).toUtf8();
        if (target.isEmpty())
            target = "/";
        if (m_url.hasQuery())
            target += '?' + m_url.query(QUrl::FullyEncoded).toUtf8();
    }
    QByteArray host = m_url.host(QUrl::FullyEncoded).toUtf8();
    // An IPv6 address needs brackets to keep its colons apart from the port: "::1" on port 8080
    // gives "[::1]:8080".
    if (host.contains(':'))
        host = '[' + host + ']';
    const int defaultPort = tls ? 443 : 80;
    if (m_url.port(defaultPort) != defaultPort)
        host += ':' + QByteArray::number(m_url.port());

    QList<std::pair<QByteArray, QByteArray>> fields{
        {"Host", host},
        {"User-Agent", "Mozilla/5.0"},
        {"Accept", "*/*"},
        {"Accept-Encoding", "gzip, deflate"},
    };
    QByteArray cookies;
    for (const QNetworkCookie& cookie : SharedCookies::jar()->cookiesForUrl(m_url)) {
        if (!cookies.isEmpty())
            cookies += "; ";
        cookies += cookie.toRawForm(QNetworkCookie::NameAndValueOnly);
    }
    if (!cookies.isEmpty())
        fields.append({"Cookie", cookies});
    // The caller's fields come after the defaults and the cookies, so a "Cookie" field from the
    // caller replaces the one from the jar. Names match without case, and the first spelling
    // stays.
    for (const auto& [name, value] : m_request.headers) {
        bool replaced = false;
        for (auto& field : fields) {
            if (sameName(field.first, name)) {
                field.second = value;
                replaced = true;
            }
        }
        if (!replaced)
            fields.append({name, value});
    }
    // A POST without a body still announces a length of 0, so the server does not wait for one.
    if (!m_request.body.isEmpty() || m_request.method == "POST")
        fields.append({"Content-Length", QByteArray::number(m_request.body.size())});
    // HTTP/1.1 keeps the connection by default; through a proxy it is closed after the answer.
    if (m_place.isEmpty())
        fields.append({QByteArray("Connection"), QByteArray("close")});

    QByteArray text = m_request.method + ' ' + target + " HTTP/1.1\r\n";
    for (const auto& [name, value] : fields) {
        // A value never starts another field.
        QByteArray clean = value;
        clean.replace('\r', "").replace('\n', "");
        text += name + ": " + clean + "\r\n";
    }
    text += "\r\n" + m_request.body;
    emit stateChanged(4);
    emit stateChanged(5);
    m_stream->write(text);
    emit stateChanged(6);
}

// Reads until the stream is empty, the reader's buffer is full, the budget is spent or the hop is
// over.
void HttpGet::pump()
{
    QPointer<HttpGet> alive(this);
    m_pumpQueued = false;
    qint64 taken = 0;
    while (m_stream && !m_held) {
        // The budget is checked before a read, so one large piece may pass it.
        if (taken >= kPumpBudgetBytes) {
            // The rest comes on the next turn of the event loop.
            m_pumpQueued = true;
            QTimer::singleShot(0, this, [this] {
                // A readable signal may have run pump() first; that run cleared the flag, and this
                // call then has nothing to do.
                if (m_pumpQueued)
                    pump();
            });
            return;
        }
        const QByteArray bytes = m_stream->read(m_bufferLimit);
        if (bytes.isEmpty())
            break;
        taken += bytes.size();
        // After false the stream may belong to a new hop or the object may be gone, so no member
        // may be touched.
        if (!process(bytes) || !alive)
            return;
    }
    // While held, the ending waits, because the stream may still have unread bytes that belong to
    // the answer.
    if (m_stream && !m_held && m_stream->ending() != ByteStream::Ending::None)
        onStreamEnded();
}

// Returns true only when the caller may go on reading this same stream. With 300 header bytes in a
// piece of 1000, the first feed uses 300 and stops, onHeaders() creates the decoder, and the
// second feed takes the other 700 as body.
bool HttpGet::process(const QByteArray& bytes)
{
    m_answered = true;
    QPointer<HttpGet> alive(this);
    const qint64 before = bytesAvailable();
    qsizetype used = 0;
    while (used < bytes.size()) {
        // A body sent as it is goes straight to the reader's buffer.
        const bool direct = m_decoder && m_decoder->isIdentity();
        QByteArray body;
        used += m_parser.feed(bytes.constData() + used, bytes.size() - used,
                              direct ? &m_buffer : &body);
        if (m_parser.failed()) {
            finish(Error::BadResponse, m_parser.failure());
            return false;
        }
        if (!body.isEmpty() && !m_decoder->decode(body, &m_buffer)) {
            finish(Error::Decoding, QStringLiteral("the body does not decode"));
            return false;
        }
        if (m_parser.stage() == HttpResponseParser::Stage::HeadersDone) {
            if (!onHeaders())
                return false;
            continue;
        }
        if (m_parser.done())
            break;
    }
    // One signal covers the whole piece, and it comes before finished(), so the last bytes are
    // announced too.
    if (bytesAvailable() > before) {
        emit readyRead();
        if (!alive || !m_running)
            return false;
    }
    if (m_parser.done()) {
        // The framing can be complete while the compressed data inside it is cut short; that ends
        // with a Decoding error. keepConnection() must come before finish(), which closes whatever
        // stream is still held.
        const bool whole = m_decoder->finish();
        // Nothing came past the answer: the connection may serve the next request.
        if (whole && used == bytes.size())
            keepConnection();
        finish(whole ? Error::None : Error::Decoding,
               whole ? QString() : QStringLiteral("the body does not decode to its end"));
        return false;
    }
    holdOrResume();
    return true;
}

void HttpGet::keepConnection()
{
    if (!m_stream || m_place.isEmpty() || !m_parser.keepsConnection() || !m_stream->reusable())
        return;
    // Clearing m_stream passes the connection on: the dropStream() inside finish() then finds
    // nothing to close.
    ByteStream* stream = m_stream;
    m_stream = nullptr;
    stream->disconnect(this);
    ConnectionPool::forThisThread()->put(m_place, stream);
}

// Handles a redirect or prepares the body of the final answer. False means that this hop is over,
// and process() must then leave its loop at once, because m_parser may already be a new one.
bool HttpGet::onHeaders()
{
    if (!m_receiving) {
        m_receiving = true;
        emit stateChanged(7);
    }
    // Done before the redirect check, while m_url is still the address that answered, so cookies
    // set by a redirect can go out with the next request.
    storeCookies();
    const int status = m_parser.status();
    const QByteArray location = m_parser.header("Location").trimmed();
    if (isRedirectStatus(status) && !location.isEmpty()) {
        const QUrl next = m_url.resolved(QUrl(QString::fromUtf8(location)));
        const QString scheme = next.scheme().toLower();
        if (!next.isValid() ||
            (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
            finish(Error::BadResponse, QStringLiteral("unusable redirect"));
            return false;
        }
        if (m_url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 &&
            scheme == QLatin1String("http")) {
            finish(Error::InsecureRedirect, QStringLiteral("redirect from https to http"));
            return false;
        }
        // Twenty redirects are followed; the twenty-first makes the count 21 and ends the
        // transfer.
        if (++m_redirects > kMaxRedirects) {
            finish(Error::TooManyRedirects, QStringLiteral("too many redirects"));
            return false;
        }
        // After 303 any method but HEAD becomes GET, after 301 and 302 only POST does. 307 and 308
        // repeat the method and body unchanged.
        if (status == 303 || ((status == 301 || status == 302) && m_request.method == "POST")) {
            if (m_request.method != "HEAD")
                m_request.method = "GET";
            m_request.body.clear();
        }
        m_url = next;
        // The new address gets a retry of its own.
        m_retried = false;
        startHop(); // the redirect's own body is dropped with its connection
        return false;
    }

    // Set for the final answer alone, so status() stays 0 while redirects are followed.
    m_hasHeaders = true;
    const bool bodyExpected = m_request.method != "HEAD" && status != 204 && status != 304;
    m_parser.beginBody(bodyExpected);
    if (m_parser.failed()) {
        finish(Error::BadResponse, m_parser.failure());
        return false;
    }
    m_decoder =
        std::make_unique<ContentDecoding::StreamDecoder>(m_parser.header("Content-Encoding"));
    if (!m_decoder->isValid()) {
        finish(Error::Decoding, QStringLiteral("unknown content coding"));
        return false;
    }
    QPointer<HttpGet> alive(this);
    emit headersReceived();
    return alive && m_running;
}

void HttpGet::onStreamEnded()
{
    const ByteStream::Ending ending = m_stream->ending();
    // A connection dropped before a single byte of answer: a request that changes nothing
    // is sent once more, as browsers do.
    // A kept connection the server closed meanwhile: the request goes again on a new one.
    if (!m_answered && m_reusedStream) {
        // This does not use up m_retried. It cannot loop, because the new hop skips the pool and
        // so has m_reusedStream false. The method needs no check, as kept connections carry just
        // GET and HEAD.
        startHop(true);
        return;
    }
    if (!m_answered && !m_retried &&
        (ending == ByteStream::Ending::Reset || ending == ByteStream::Ending::Clean) &&
        (m_request.method == "GET" || m_request.method == "HEAD")) {
        m_retried = true;
        startHop();
        return;
    }
    switch (ending) {
    case ByteStream::Ending::None:
        return;
    case ByteStream::Ending::Clean:
        // A clean close completes only a body without length or chunks. With 50 of 100 announced
        // bytes, finishAtEnd() returns false and the transfer ends as ClosedEarly.
        if (m_parser.stage() == HttpResponseParser::Stage::Body && m_parser.finishAtEnd()) {
            const bool whole = m_decoder->finish();
            finish(whole ? Error::None : Error::Decoding,
                   whole ? QString() : QStringLiteral("the body does not decode to its end"));
        } else {
            finish(Error::ClosedEarly, QStringLiteral("the connection closed before the answer "
                                                      "was whole"));
        }
        return;
    case ByteStream::Ending::Reset:
        finish(Error::ConnectionReset, m_stream->errorString());
        return;
    case ByteStream::Ending::NotFound:
        finish(Error::HostNotFound, m_stream->errorString());
        return;
    case ByteStream::Ending::Refused:
        finish(Error::ConnectionRefused, m_stream->errorString());
        return;
    case ByteStream::Ending::Failed:
        finish(Error::Network, m_stream->errorString());
        return;
    }
}

// Walks the fields one by one, since header() would join them with commas, and cookie dates
// contain commas themselves.
void HttpGet::storeCookies()
{
    QList<QNetworkCookie> cookies;
    for (const auto& [name, value] : m_parser.headers()) {
        if (sameName(name, "Set-Cookie"))
            cookies += QNetworkCookie::parseCookies(value);
    }
    if (!cookies.isEmpty())
        SharedCookies::jar()->setCookiesFromUrl(cookies, m_url);
}

void HttpGet::finish(Error error, const QString& why)
{
    if (m_finished)
        return;
    // All state is set before the signal, so a slot can already ask for the error. m_buffer is
    // left alone, and the reader can still empty it after the end.
    m_running = false;
    m_finished = true;
    m_error = error;
    m_errorString = why;
    dropStream();
    emit finished();
}

// Returns at most max bytes, or an empty array when nothing waits or max is not positive. Reading
// makes room, so each path that takes bytes ends in holdOrResume(), which may let the connection
// go on.
QByteArray HttpGet::read(qint64 max)
{
    const qint64 take = qMin(max, bytesAvailable());
    if (take <= 0)
        return {};
    if (m_readPos == 0 && take == m_buffer.size() && take >= kPieceRoom) {
        // All of a large buffer: handed over without a copy; the buffer starts afresh.
        QByteArray piece = std::exchange(m_buffer, QByteArray());
        m_buffer.reserve(bufferRoom());
        holdOrResume();
        return piece;
    }
    const QByteArray piece = m_buffer.mid(m_readPos, qsizetype(take));
    m_readPos += qsizetype(take);
    if (m_readPos == m_buffer.size()) {
        m_buffer.resize(0); // keeps its room
        m_readPos = 0;
    } else if (m_readPos >= 256 * 1024) {
        // Moving the rest to the front costs a copy, so it waits until 256 KiB are read. With
        // reads of 100 KiB the position goes 102400, 204800, 307200, and the third read triggers
        // it.
        m_buffer.remove(0, m_readPos);
        m_readPos = 0;
    }
    holdOrResume();
    return piece;
}

// By default 1 MiB plus 256 KiB. A larger limit reserves no more than that, a smaller one less.
qsizetype HttpGet::bufferRoom() const
{
    return qsizetype(qMin(m_bufferLimit, kDefaultBufferBytes) + kPieceRoom);
}

// Calls the stream only when the state changes. The limit is soft: a piece already read is stored
// whole, and reading pauses afterwards.
void HttpGet::holdOrResume()
{
    const bool full = bytesAvailable() >= m_bufferLimit;
    if (full == m_held || !m_stream)
        return;
    m_held = full;
    m_stream->setReading(!full);
}
