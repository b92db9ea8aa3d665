/*
 * Turns bytes arriving on a socket into one parsed request and hands it to the routes in the order
 * they were added. Input gathers per socket in m_buffers until the head and the announced body are
 * there; then the request is dispatched and the first handler that returns true ends the search,
 * with a 404 if none does. Handlers answer through a Responder, whose send helpers all end in
 * sendRaw.
 */
#include "fakesiteserver.h"

#include <QHostAddress>
#include <QUrl>

#include <sys/socket.h>

void Responder::send(int status, const QByteArray& reason, const QList<QByteArray>& headers,
                     const QByteArray& body)
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\n";
    bool hasLength = false;
    for (const QByteArray& header : headers) {
        out += header + "\r\n";
        // A caller's own length is kept even if it differs from the body size, so an answer can
        // announce more bytes than it sends.
        if (header.toLower().startsWith("content-length:"))
            hasLength = true;
    }
    if (!hasLength)
        out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    out += "Connection: close\r\n\r\n";
    out += body;
    sendRaw(out, true);
}

void Responder::sendHtml(const QString& html, const QList<QByteArray>& extraHeaders)
{
    QList<QByteArray> headers{"Content-Type: text/html; charset=utf-8"};
    headers += extraHeaders;
    send(200, "OK", headers, html.toUtf8());
}

void Responder::redirect(const QByteArray& location, const QList<QByteArray>& extraHeaders)
{
    QList<QByteArray> headers{"Location: " + location};
    headers += extraHeaders;
    send(302, "Found", headers, {});
}

void Responder::notFound()
{
    send(404, "Not Found", {"Content-Type: text/html; charset=utf-8"},
         "<html><body>404 Not Found</body></html>");
}

void Responder::sendRaw(const QByteArray& bytes, bool closeAfter)
{
    if (!m_socket)
        return;
    m_socket->write(bytes);
    if (closeAfter)
        close();
}

void Responder::close()
{
    // Bytes already written still go out, as disconnectFromHost waits for them before it closes.
    if (m_socket)
        m_socket->disconnectFromHost();
}

void Responder::reset()
{
    if (!m_socket)
        return;
    // abort() discards what Qt still buffers, so earlier writes are first passed to the system.
    m_socket->flush();
    // Linger 0 makes the close send a reset instead of an orderly end.
    const struct linger hard
    {
        1, 0
    };
    ::setsockopt(int(m_socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    m_socket->abort();
}

FakeSiteServer::FakeSiteServer(QObject* parent) : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, &FakeSiteServer::onNewConnection);
}

bool FakeSiteServer::listen(quint16 port)
{
    return m_server.listen(QHostAddress::LocalHost, port);
}

QByteArray FakeSiteServer::baseUrl() const
{
    return "http://127.0.0.1:" + QByteArray::number(port());
}

void FakeSiteServer::addRoute(Handler handler)
{
    m_routes.append(std::move(handler));
}

void FakeSiteServer::addPath(const QString& path, Handler handler)
{
    addRoute([path, handler](const HttpRequest& request, Responder& responder) {
        if (request.path.compare(path, Qt::CaseInsensitive) != 0)
            return false;
        return handler(request, responder);
    });
}

void FakeSiteServer::onNewConnection()
{
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            // The buffer is keyed by the socket pointer, so its entry must go before the socket is
            // deleted and the address can be reused.
            m_buffers.remove(socket);
            socket->deleteLater();
        });
    }
}

namespace {
HttpRequest parseHead(const QByteArray& head)
{
    HttpRequest request;
    const QList<QByteArray> lines = head.split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.method = first.value(0);
    request.target = first.value(1);
    // The target has only path and query, so a dummy scheme and host let QUrl split it:
    // "/s?kw=a&pn=2" gives path "/s" and items kw and pn.
    const QUrl url(QStringLiteral("http://x") + QString::fromLatin1(request.target));
    request.path = url.path(QUrl::FullyDecoded);
    request.query = QUrlQuery(url.query(QUrl::FullyEncoded));
    for (int i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const int colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        // Lower-case names match the lookup in header(); a repeated header keeps its last value.
        request.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
    }
    for (const QByteArray& pair : request.header("cookie").split(';')) {
        const int eq = pair.indexOf('=');
        if (eq > 0)
            request.cookies.insert(QString::fromUtf8(pair.left(eq).trimmed()),
                                   QString::fromUtf8(pair.mid(eq + 1).trimmed()));
    }
    return request;
}
} // namespace

void FakeSiteServer::onReadyRead(QTcpSocket* socket)
{
    QByteArray& buffer = m_buffers[socket];
    buffer += socket->readAll();
    const int headEnd = buffer.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return;
    HttpRequest request = parseHead(buffer.left(headEnd));
    // A missing Content-Length converts to 0, so such a request is complete at the blank line.
    const qsizetype bodyLength = request.header("content-length").toLongLong();
    // The 4 is the blank-line separator: with headEnd 100 and length 20, 124 bytes must have
    // arrived; until then each new chunk parses the head again.
    if (buffer.size() < headEnd + 4 + bodyLength)
        return;
    request.body = buffer.mid(headEnd + 4, bodyLength);
    buffer.clear();
    // One request per connection: every answer closes it.
    disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
    dispatch(socket, request);
}

void FakeSiteServer::dispatch(QTcpSocket* socket, const HttpRequest& request)
{
    // Lives only for this call, so a handler that answers later has to keep a copy.
    Responder responder(socket);
    for (const Handler& handler : std::as_const(m_routes)) {
        if (handler(request, responder))
            return;
    }
    responder.notFound();
}
