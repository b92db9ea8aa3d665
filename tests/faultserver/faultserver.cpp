/*
 * Runs a loopback HTTP server that misbehaves in the way the request path names, for trying out a
 * download client. ListeningServer hands over plain or TLS sockets, onNewConnection wires each one
 * up, and onReadyRead gathers the request head, logs it, counts it against the budget and takes
 * the fault name from the path. answer then writes the bytes for that fault, passing the resumable
 * file on to sendResumable. Unfinished heads wait in m_requests, keyed by socket, and what happens
 * later runs on timers bound to the socket.
 */
#include "faultserver.h"
#include "support/testbodies.h"

#include <QFile>
#include <QPointer>
#include <QRandomGenerator>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <memory>

#include <sys/socket.h>

namespace {

constexpr qsizetype kMaxRequestBytes = 64 * 1024;

// Gives exactly size bytes: 3000 is the nine-byte head and 2991 letters, while 4 cuts the head to
// "%PDF". Faults that announce a length written by hand rely on this.
QByteArray pdfBody(qsizetype size)
{
    QByteArray body("%PDF-1.4\n");
    if (size > body.size())
        body.append(size - body.size(), 'p');
    return body.left(size);
}

QByteArray textBody(qsizetype size)
{
    QByteArray body("plain text line\n");
    if (size > body.size())
        body.append(size - body.size(), 't');
    return body.left(size);
}

QByteArray loginPage()
{
    return QByteArray("<html>\n<head><title>用户登录</title></head>\n<body>\n"
                      "<form action=\"/login\" method=\"post\">"
                      "<input name=\"username\"><input name=\"password\" type=\"password\">"
                      "</form>\n</body>\n</html>\n");
}

// Takes the fields without line ends. Connection: close is part of the result, so an answer that
// must keep the connection open has to write its own head.
QByteArray head(int status, const QByteArray& reason, const QList<QByteArray>& fields)
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\n";
    for (const QByteArray& field : fields)
        out += field + "\r\n";
    return out + "Connection: close\r\n\r\n";
}

QByteArray lengthField(qsizetype length)
{
    return "Content-Length: " + QByteArray::number(length);
}

// Writes and closes in order once everything is sent.
void sendAndClose(QTcpSocket* socket, const QByteArray& bytes)
{
    socket->write(bytes);
    // disconnectFromHost() waits for the queued bytes to be written; abort() here would drop them.
    socket->disconnectFromHost();
}

// Writes, lets the bytes leave, then drops the connection with a reset.
void sendAndReset(QTcpSocket* socket, const QByteArray& bytes)
{
    socket->write(bytes);
    socket->flush();
    // The wait gives the client time to receive the bytes; a reset sent at once could make it lose
    // them.
    QTimer::singleShot(200, socket, [socket] {
        // Linger switched on with a timeout of zero makes the close send a reset instead of an
        // orderly end. It has to be set before abort() closes the descriptor.
        const struct linger hard
        {
            1, 0
        };
        ::setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        socket->abort();
    });
}

// The field's value in a request head, or empty.
QByteArray requestField(const QByteArray& request, const QByteArray& name)
{
    for (const QByteArray& line : request.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(colon + 1).trimmed();
    }
    return {};
}

// The resumable file's bytes: fixed, and not compressible.
QByteArray resumableBytes(qint64 from, qint64 count)
{
    QByteArray bytes(count, '\0');
    for (qint64 i = 0; i < count; ++i) {
        // Each byte depends only on its absolute offset, so a part sent from the middle matches
        // the same stretch of a full transfer. Offset 1 gives 2654435761 >> 13 = 324027, whose low
        // eight bits are 187.
        const quint64 at = quint64(from + i);
        bytes[i] = char((at * 2654435761u >> 13) & 0xff);
    }
    return bytes;
}

// The quotes belong to the tag: sendResumable sends it as it stands and compares If-Range with it
// byte for byte.
constexpr char kResumableTag[] = "\"v1-resumable\"";

} // namespace

// The files are kept as bytes and parsed again for each connection. The key is read as an elliptic
// curve key, so one of another type makes this return false. Connections accepted before this call
// are plain.
bool ListeningServer::useTls(const QString& certificatePath, const QString& keyPath)
{
    QFile certificate(certificatePath);
    QFile key(keyPath);
    if (!certificate.open(QIODevice::ReadOnly) || !key.open(QIODevice::ReadOnly))
        return false;
    m_certificate = certificate.readAll();
    m_key = key.readAll();
    return !QSslCertificate(m_certificate).isNull() && !QSslKey(m_key, QSsl::Ec).isNull();
}

void ListeningServer::incomingConnection(qintptr descriptor)
{
    // No certificate bytes means plain TCP, which Qt's own handling covers.
    if (m_certificate.isEmpty()) {
        QTcpServer::incomingConnection(descriptor);
        return;
    }
    auto* socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    socket->setLocalCertificate(QSslCertificate(m_certificate));
    socket->setPrivateKey(QSslKey(m_key, QSsl::Ec));
    socket->setPeerVerifyMode(QSslSocket::VerifyNone);
    // A client that refuses the certificate just goes away.
    connect(socket, &QSslSocket::sslErrors, socket, [socket] { socket->abort(); });
    socket->startServerEncryption();
    // Without this call nextPendingConnection() would not return the socket. It is queued before
    // the handshake ends, and readyRead reports decrypted bytes, so FaultServer treats both kinds
    // of socket alike.
    addPendingConnection(socket);
}

// Both limits are raised to at least 1, so 0 or a negative number means one request or one second.
FaultServer::FaultServer(int maxRequests, int holdSeconds, QObject* parent)
    : QObject(parent), m_maxRequests(qMax(1, maxRequests)), m_holdSeconds(qMax(1, holdSeconds))
{
    connect(&m_server, &QTcpServer::newConnection, this, &FaultServer::onNewConnection);
}

// Binds to the loopback address only. Port 0 lets the system choose, and port() then tells which
// it was.
bool FaultServer::listen(quint16 port)
{
    return m_server.listen(QHostAddress::LocalHost, port);
}

bool FaultServer::useTls(const QString& certificatePath, const QString& keyPath)
{
    return m_server.useTls(certificatePath, keyPath);
}

void FaultServer::onNewConnection()
{
    // One signal may stand for several waiting connections, hence the loop until null.
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_requests.remove(socket);
            // deleteLater() because this runs inside the socket's own signal. The entry goes
            // first, so m_requests keeps no key to a deleted socket.
            socket->deleteLater();
        });
        // No connection outlives the hold time, whatever its fault.
        QTimer::singleShot(m_holdSeconds * 1000, socket, [socket] { socket->abort(); });
    }
}

void FaultServer::onReadyRead(QTcpSocket* socket)
{
    // The first bytes create the entry, which grows until the blank line arrives, as a head may
    // come in several pieces. The reference is valid only until the entry is removed.
    QByteArray& request = m_requests[socket];
    request += socket->readAll();
    const qsizetype end = request.indexOf("\r\n\r\n");
    if (end < 0) {
        // The limit applies only while the head is incomplete. abort() can run the disconnected
        // handler at once and remove the entry behind request, so nothing may use it afterwards.
        if (request.size() > kMaxRequestBytes)
            socket->abort();
        return;
    }
    // One request per connection: later bytes are no longer read or answered.
    disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
    const QByteArray head = request.left(end);
    const QList<QByteArray> requestLine = head.left(head.indexOf("\r\n")).split(' ');
    const QByteArray target = requestLine.value(1);
    m_requests.remove(socket);
    // Logged before the budget is checked, so a refused request is in the log as well.
    if (m_log) {
        m_log->write(requestLine.value(0) + ' ' + target + " RANGE " + requestField(head, "Range") +
                     '\n');
        m_log->flush();
    }
    // With a budget of 2 the third request makes this 3 > 2 and is dropped without an answer.
    // exhausted() is emitted again for each further one.
    if (++m_served > m_maxRequests) {
        socket->abort();
        emit exhausted();
        return;
    }
    const QUrl url(QStringLiteral("http://127.0.0.1") + QString::fromLatin1(target));
    const QStringList segments = url.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // "/f/short/a.pdf" splits into f, short and a.pdf, which gives "short". A path of another
    // shape leaves the name empty and ends in the 404 branch of answer().
    const QString fault =
        segments.size() >= 2 && segments.first() == QLatin1String("f") ? segments.at(1) : QString();
    answer(socket, fault, QUrlQuery(url), target, head);
}

void FaultServer::sendResumable(QTcpSocket* socket, const QUrlQuery& query,
                                const QByteArray& request)
{
    bool ok = false;
    // A missing, unreadable or non-positive size falls back to 4194304 bytes, and such a rate to
    // 64, which is 65536 bytes a tick.
    qint64 size = query.queryItemValue(QStringLiteral("size")).toLongLong(&ok);
    if (!ok || size <= 0)
        size = 4 * 1024 * 1024;
    qint64 rate = query.queryItemValue(QStringLiteral("rate")).toLongLong(&ok);
    if (!ok || rate <= 0)
        rate = 64;
    qint64 from = 0;
    const QByteArray range = requestField(request, "Range");
    const QByteArray ifRange = requestField(request, "If-Range");
    // Only the open form is honoured: "bytes=1000-" gives 1000, while "bytes=0-99" or a differing
    // If-Range gets the whole file with 200. An offset past the end is held at size - 1, so at
    // least one byte is sent.
    if (range.startsWith("bytes=") && range.endsWith('-') && ifRange == kResumableTag)
        from = qBound<qint64>(0, range.mid(6, range.size() - 7).toLongLong(), size - 1);
    const QByteArray type = query.queryItemValue(QStringLiteral("type")).toLatin1();
    QList<QByteArray> fields{"Content-Type: " +
                                 (type.isEmpty() ? "application/octet-stream" : type),
                             QByteArray("ETag: ") + kResumableTag, lengthField(size - from)};
    // The last position is inclusive: size 4000 from offset 1000 gives Content-Length 3000 and
    // "bytes 1000-3999/4000". Offset 0 is answered with 200, even when a range was asked for.
    if (from > 0)
        fields << "Content-Range: bytes " + QByteArray::number(from) + '-' +
                      QByteArray::number(size - 1) + '/' + QByteArray::number(size);
    socket->write(from > 0 ? head(206, "Partial Content", fields) : head(200, "OK", fields));
    auto* timer = new QTimer(socket);
    auto at = std::make_shared<qint64>(from);
    connect(timer, &QTimer::timeout, socket, [socket, timer, at, size, rate] {
        // Skips the tick while more than four portions are queued, 262144 bytes at rate 64, so a
        // slow client does not make the whole file pile up in memory.
        if (socket->bytesToWrite() > 4 * rate * 1024)
            return;
        // The last portion is cut to what is left, so the total matches the announced length.
        const qint64 count = qMin(rate * 1024, size - *at);
        socket->write(resumableBytes(*at, count));
        *at += count;
        if (*at >= size) {
            timer->stop();
            socket->disconnectFromHost();
        }
    });
    timer->start(10);
}

// Picks the branch by fault name. stallhead, stallbody and trailing leave the connection open, and
// the hold timer set in onNewConnection ends it if the client does not.
void FaultServer::answer(QTcpSocket* socket, const QString& fault, const QUrlQuery& query,
                         const QByteArray& target, const QByteArray& request)
{
    // The fallback serves a missing value or one that is not a number; zero and negative numbers
    // pass through, so callers that need a lower bound set it themselves.
    const auto number = [&query](const char* name, qint64 fallback) {
        bool ok = false;
        const qint64 value = query.queryItemValue(QLatin1String(name)).toLongLong(&ok);
        return ok ? value : fallback;
    };
    const auto text = [&query](const char* name, const QString& fallback) {
        const QString value = query.queryItemValue(QLatin1String(name), QUrl::FullyDecoded);
        return value.isEmpty() ? fallback : value;
    };

    if (fault == QLatin1String("ok")) {
        const QByteArray body = pdfBody(number("size", 3000));
        QList<QByteArray> fields{"Content-Type: " +
                                 text("ct", QStringLiteral("application/pdf")).toUtf8()};
        if (!query.hasQueryItem(QStringLiteral("nolen")))
            fields << lengthField(body.size());
        sendAndClose(socket, head(200, "OK", fields) + body);
    } else if (fault == QLatin1String("reset")) {
        // Without len nothing tells the client how much to expect, and only the reset shows that
        // the body is cut.
        QList<QByteArray> fields{"Content-Type: application/pdf"};
        if (query.hasQueryItem(QStringLiteral("len")))
            fields << lengthField(10000);
        sendAndReset(socket, head(200, "OK", fields) + pdfBody(3000));
    } else if (fault == QLatin1String("short")) {
        sendAndClose(socket, head(200, "OK", {"Content-Type: application/pdf", lengthField(5000)}) +
                                 pdfBody(2000));
    } else if (fault == QLatin1String("excess")) {
        sendAndClose(socket, head(200, "OK", {"Content-Type: application/pdf", lengthField(1000)}) +
                                 pdfBody(3000));
    } else if (fault == QLatin1String("drip")) {
        const int count = int(number("count", 40));
        const int ms = int(qMax<qint64>(1, number("ms", 20)));
        socket->write(head(200, "OK", {"Content-Type: text/plain", lengthField(count)}));
        auto* timer = new QTimer(socket);
        auto sent = std::make_shared<int>(0);
        connect(timer, &QTimer::timeout, socket, [socket, timer, sent, count] {
            // Closing takes one tick more than the bytes: the defaults of 40 bytes and 20 ms close
            // on tick 41, after about 820 ms.
            if (*sent >= count) {
                timer->stop();
                socket->disconnectFromHost();
                return;
            }
            socket->write("d", 1);
            ++*sent;
        });
        timer->start(ms);
    } else if (fault == QLatin1String("stallhead")) {
        // Holds the connection without a word until the hold time ends it.
    } else if (fault == QLatin1String("stallbody")) {
        socket->write(head(200, "OK", {"Content-Type: application/pdf", lengthField(4096)}) +
                      pdfBody(1000));
    } else if (fault == QLatin1String("noheaders")) {
        sendAndClose(socket, pdfBody(3000));
    } else if (fault == QLatin1String("garbage")) {
        QByteArray bytes(5000, '\0');
        for (char& byte : bytes)
            byte = char(QRandomGenerator::global()->bounded(256));
        bytes[0] = '\x01'; // never the start of a status line
        sendAndClose(socket, bytes);
    } else if (fault == QLatin1String("redirect")) {
        // n=3 leads to Locations with n=2, 1 and 0, and the request with n=0 gets the body: three
        // redirects in all.
        const qint64 left = number("n", 3);
        if (left <= 0) {
            const QByteArray body = pdfBody(3000);
            sendAndClose(socket, head(200, "OK",
                                      {"Content-Type: application/pdf", lengthField(body.size())}) +
                                     body);
            return;
        }
        QUrl next(QStringLiteral("http://127.0.0.1") + QString::fromLatin1(target));
        QUrlQuery nextQuery(next);
        // The old n has to go first, or queryItemValue() would keep finding it and the count would
        // not drop.
        nextQuery.removeAllQueryItems(QStringLiteral("n"));
        nextQuery.addQueryItem(QStringLiteral("n"), QString::number(left - 1));
        next.setQuery(nextQuery);
        const QByteArray page = "<html><head><title>Moved</title></head><body>The file moved "
                                "<a href=\"elsewhere\">here</a>.</body></html>" +
                                QByteArray(1500, ' ');
        // The Location goes out without scheme and host, so the client stays on the scheme and
        // port it used, which the URL built above does not hold.
        sendAndClose(
            socket, head(302, "Found",
                         {"Location: " + next.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority),
                          "Content-Type: text/html; charset=utf-8", lengthField(page.size())}) +
                        page);
    } else if (fault == QLatin1String("loop")) {
        const QByteArray page = "<html><body>again</body></html>";
        sendAndClose(socket, head(302, "Found",
                                  {"Location: " + target, "Content-Type: text/html",
                                   lengthField(page.size())}) +
                                 page);
    } else if (fault == QLatin1String("status")) {
        const int code = int(number("code", 404));
        const QByteArray page = "<html><head><title>Error " + QByteArray::number(code) +
                                "</title></head><body>The server says no.</body></html>";
        sendAndClose(socket,
                     head(code, code == 404 ? "Not Found" : "Error",
                          {"Content-Type: text/html; charset=utf-8", lengthField(page.size())}) +
                         page);
    } else if (fault == QLatin1String("chunked")) {
        const QByteArray body = pdfBody(3000);
        QByteArray out =
            head(200, "OK", {"Content-Type: application/pdf", "Transfer-Encoding: chunked"});
        // Three pieces of 1000 bytes, each led by its size in hexadecimal: 1000 is written as 3e8.
        for (qsizetype at = 0; at < body.size(); at += 1000) {
            const QByteArray piece = body.mid(at, 1000);
            out += QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n";
        }
        sendAndClose(socket, out + "0\r\n\r\n");
    } else if (fault == QLatin1String("chunkedbad")) {
        // 3e8 is 1000, so the close comes 500 bytes early and without a last chunk.
        sendAndClose(socket, head(200, "OK",
                                  {"Content-Type: application/pdf", "Transfer-Encoding: chunked"}) +
                                 "3e8\r\n" + pdfBody(500));
    } else if (fault == QLatin1String("gzip")) {
        const QByteArray coded = gzipped(textBody(20000));
        sendAndClose(socket, head(200, "OK",
                                  {"Content-Type: text/plain", "Content-Encoding: gzip",
                                   lengthField(coded.size())}) +
                                 coded);
    } else if (fault == QLatin1String("gzipbad")) {
        // The announced length is right, so decoding is the step that fails.
        const QByteArray body = textBody(5000);
        sendAndClose(socket, head(200, "OK",
                                  {"Content-Type: text/plain", "Content-Encoding: gzip",
                                   lengthField(body.size())}) +
                                 body);
    } else if (fault == QLatin1String("liar")) {
        const QByteArray body = pdfBody(3000);
        sendAndClose(socket,
                     head(200, "OK",
                          {"Content-Type: " +
                               text("ct", QStringLiteral("text/html; charset=utf-8")).toUtf8(),
                           lengthField(body.size())}) +
                         body);
    } else if (fault == QLatin1String("disposition")) {
        const QByteArray body = textBody(100);
        sendAndClose(socket, head(200, "OK",
                                  {"Content-Type: application/octet-stream",
                                   "Content-Disposition: " + text("cd", {}).toUtf8(),
                                   lengthField(body.size())}) +
                                 body);
    } else if (fault == QLatin1String("login")) {
        const QByteArray page = loginPage();
        sendAndClose(
            socket,
            head(200, "OK", {"Content-Type: text/html; charset=utf-8", lengthField(page.size())}) +
                page);
    } else if (fault == QLatin1String("big")) {
        // No length is given, so the end of the connection is the end of the body.
        socket->write(head(200, "OK", {"Content-Type: application/octet-stream"}));
        streamBody(socket, number("mb", 2) * 1024 * 1024);
    } else if (fault == QLatin1String("noreason")) {
        sendAndClose(socket, "HTTP/1.1 200 \r\nContent-Type: application/pdf\r\n"
                             "Connection: close\r\n\r\n" +
                                 pdfBody(number("size", 3000)));
    } else if (fault == QLatin1String("target")) {
        // The bytes go back as they came, untouched by the QUrl parsing in onReadyRead.
        sendAndClose(socket,
                     head(200, "OK", {"Content-Type: text/plain", lengthField(target.size())}) +
                         target);
    } else if (fault == QLatin1String("gbkredirect")) {
        // "中文.pdf" in GBK, as a server of that code page sends it.
        sendAndClose(socket,
                     head(302, "Found", {"Location: /f/ok/\xd6\xd0\xce\xc4.pdf", lengthField(0)}));
    } else if (fault == QLatin1String("xgzip")) {
        const QByteArray archive = gzipped(textBody(20000));
        sendAndClose(socket, head(200, "OK",
                                  {"Content-Type: application/x-tar", "Content-Encoding: x-gzip",
                                   lengthField(archive.size())}) +
                                 archive);
    } else if (fault == QLatin1String("gzipbomb")) {
        // The zeros are built whole in memory before they are coded twice, so mb=64 costs this
        // process 67108864 bytes for the plain buffer alone.
        const QByteArray bomb =
            gzipped(gzipped(QByteArray(qsizetype(number("mb", 64)) * 1024 * 1024, '\0')));
        sendAndClose(socket, head(200, "OK",
                                  {"Content-Type: application/octet-stream",
                                   "Content-Encoding: gzip, gzip", lengthField(bomb.size())}) +
                                 bomb);
    } else if (fault == QLatin1String("trailing")) {
        const QByteArray body = pdfBody(3000);
        // Written without head(), whose Connection: close would announce the end of the connection
        // that the second answer needs open.
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/pdf\r\n" +
                      lengthField(body.size()) + "\r\n\r\n" + body);
        // The delay keeps the second answer apart from the first, so it tends to arrive after the
        // client has its full body.
        QTimer::singleShot(50, socket, [socket] {
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 5\r\n\r\n"
                          "fake!");
        });
    } else if (fault == QLatin1String("nolocation")) {
        const QByteArray page = "<html><body>moved somewhere</body></html>";
        sendAndClose(socket,
                     head(302, "Found", {"Content-Type: text/html", lengthField(page.size())}) +
                         page);
    } else if (fault == QLatin1String("status099")) {
        // Written by hand because head() would print the number 99 without its leading zero.
        sendAndClose(socket, "HTTP/1.1 099 Weird\r\nContent-Type: application/pdf\r\n" +
                                 lengthField(3000) + "\r\nConnection: close\r\n\r\n" +
                                 pdfBody(3000));
    } else if (fault == QLatin1String("unasked206")) {
        // Range, length and body agree on 1000 of 3000 bytes. The request is not looked at, so one
        // with a Range gets the same answer.
        sendAndClose(socket, head(206, "Partial Content",
                                  {"Content-Type: application/pdf",
                                   "Content-Range: bytes 0-999/3000", lengthField(1000)}) +
                                 pdfBody(1000));
    } else if (fault == QLatin1String("lenchunked")) {
        const QByteArray body = pdfBody(3000);
        QByteArray out =
            head(200, "OK",
                 {"Content-Type: application/pdf", lengthField(5), "Transfer-Encoding: chunked"});
        // The size is fixed at 3e8, which holds only while the body length is a multiple of 1000.
        for (qsizetype at = 0; at < body.size(); at += 1000)
            out += "3e8\r\n" + body.mid(at, 1000) + "\r\n";
        sendAndClose(socket, out + "0\r\n\r\n");
    } else if (fault == QLatin1String("hugechunk")) {
        // A 1 followed by sixteen F needs 65 bits, one more than a 64-bit integer holds.
        sendAndClose(socket, head(200, "OK",
                                  {"Content-Type: application/pdf", "Transfer-Encoding: chunked"}) +
                                 "1FFFFFFFFFFFFFFFF\r\n" + pdfBody(3000));
    } else if (fault == QLatin1String("resumable")) {
        sendResumable(socket, query, request);
    } else {
        // Reached for an unknown fault and for a path that does not start with /f/.
        const QByteArray page = "<html><body>no such fault</body></html>";
        sendAndClose(socket,
                     head(404, "Not Found", {"Content-Type: text/html", lengthField(page.size())}) +
                         page);
    }
}
