/*
 * Adds the download routes of the fake site, each a handler that writes one kind of good or broken
 * transfer answer. Most answers are built whole in memory with bodyOfKind and head and go out in
 * one sendRaw call, while drip, reset and stream go on using the socket after that call. The
 * handlers share no state: what varies between answers comes from the request.
 */
#include "fakesiteserver.h"
#include "routes.h"
#include "support/testbodies.h"

#include <QTimer>
#include <memory>

// Transfer answers in every shape the download roads must survive. All live under /dl/.
//
//   /dl/file        ?kind=pdf|doc|text|html|zeros|empty  &size=N (body length, padded)
//                   &ct=Content-Type  &cd=Content-Disposition  &nolen=1 (no Content-Length,
//                   the end of the body is the end of the connection)  &reason=R (status
//                   line "200 R" instead of "200 OK")
//   /dl/echo        ?h=NAME: the request header NAME that arrived, as text/plain
//   /dl/noanswer    reads the request and never answers
//   /dl/stall       announces 4096 bytes, sends 1000, then stays silent
//   /dl/drip        ?count=N&ms=M: N bytes, one every M ms, with Content-Length
//   /dl/reset       announces 10000 bytes, sends 3000, then resets the connection
//   /dl/short       announces 5000 bytes, sends 2000, then closes normally
//   /dl/missing     404
//   /dl/tologin     302 to /login, the site's login page
//   /dl/gzip        a text body sent with Content-Encoding: gzip
//   /dl/stream      ?mb=N: N MB generated while it is sent (never held in memory), with
//                   Content-Length unless nolen=1

namespace {

// Only lengthens: a size below the length of head leaves head whole, so size=0 with the nine-byte
// PDF head still gives nine bytes.
QByteArray padded(QByteArray head, qsizetype size, char fill)
{
    if (size > head.size())
        head.append(size - head.size(), fill);
    return head;
}

// Each replace puts in as many bytes as it takes out, so the mark at 512 keeps its place and the
// length stays 600.
QByteArray compoundDocument()
{
    QByteArray bytes(600, '\0');
    bytes.replace(0, 8, QByteArray::fromHex("D0CF11E0A1B11AE1"));
    bytes.replace(512, 4, QByteArray::fromHex("ECA5C100"));
    return bytes;
}

// An unknown or absent kind falls through to the text body. A missing size arrives as 0, and
// "empty" ignores size altogether.
QByteArray bodyOfKind(const QString& kind, qsizetype size)
{
    if (kind == QLatin1String("pdf"))
        return padded("%PDF-1.4\n", size, ' ');
    if (kind == QLatin1String("doc"))
        return padded(compoundDocument(), size, '\0');
    if (kind == QLatin1String("html"))
        return padded(loginPageHtml().toUtf8(), size, ' ');
    if (kind == QLatin1String("empty"))
        return {};
    if (kind == QLatin1String("zeros"))
        return QByteArray(size, '\0');
    return padded("plain text body\n", size, 'x');
}

QByteArray head(const QByteArray& reason, const QList<QByteArray>& headers)
{
    QByteArray out = "HTTP/1.1 200 " + reason + "\r\n";
    for (const QByteArray& header : headers)
        out += header + "\r\n";
    return out + "Connection: close\r\n\r\n";
}

} // namespace

void addTransferRoutes(FakeSiteServer& server)
{
    server.addPath(QStringLiteral("/dl/file"), [](const HttpRequest& request, Responder& out) {
        const QUrlQuery& q = request.query;
        const QByteArray body = bodyOfKind(q.queryItemValue(QStringLiteral("kind")),
                                           q.queryItemValue(QStringLiteral("size")).toLongLong());
        QList<QByteArray> headers;
        // FullyDecoded turns escapes such as %22 and %3B into the quotes and semicolons these
        // header values need.
        const QString type = q.queryItemValue(QStringLiteral("ct"), QUrl::FullyDecoded);
        if (!type.isEmpty())
            headers << "Content-Type: " + type.toUtf8();
        const QString disposition = q.queryItemValue(QStringLiteral("cd"), QUrl::FullyDecoded);
        if (!disposition.isEmpty())
            headers << "Content-Disposition: " + disposition.toUtf8();
        // Only the presence of nolen counts, so nolen=0 drops the length too.
        if (!q.hasQueryItem(QStringLiteral("nolen")))
            headers << "Content-Length: " + QByteArray::number(body.size());
        QByteArray reason = q.queryItemValue(QStringLiteral("reason")).toUtf8();
        if (reason.isEmpty())
            reason = "OK";
        // The true goes with the answers that end in a close, which a body without a length
        // depends on to show where it ends.
        out.sendRaw(head(reason, headers) + body, true);
        return true;
    });

    server.addPath(QStringLiteral("/dl/echo"), [](const HttpRequest& request, Responder& out) {
        const QByteArray name = request.query.queryItemValue(QStringLiteral("h")).toUtf8();
        out.send(200, "OK", {"Content-Type: text/plain"}, request.header(name));
        return true;
    });

    server.addPath(QStringLiteral("/dl/noanswer"),
                   [](const HttpRequest&, Responder&) { return true; });

    server.addPath(QStringLiteral("/dl/stall"), [](const HttpRequest&, Responder& out) {
        // The 1000 bytes are the nine-byte head and 991 spaces, so a client waits for 3096 that do
        // not come.
        out.sendRaw(head("OK", {"Content-Type: application/pdf", "Content-Length: 4096"}) +
                    bodyOfKind(QStringLiteral("pdf"), 1000));
        return true;
    });

    server.addPath(QStringLiteral("/dl/drip"), [](const HttpRequest& request, Responder& out) {
        const int count = request.query.queryItemValue(QStringLiteral("count")).toInt();
        // A missing or zero ms becomes 1, since an interval of 0 would fire on every pass of the
        // event loop.
        const int ms = qMax(1, request.query.queryItemValue(QStringLiteral("ms")).toInt());
        out.sendRaw(head(
            "OK", {"Content-Type: text/plain", "Content-Length: " + QByteArray::number(count)}));
        QTcpSocket* socket = out.socket();
        // As a child of the socket the timer is deleted with it, so no tick can reach a dead
        // socket.
        auto* timer = new QTimer(socket);
        // Held on the heap because the tick handler outlives this call and cannot change a plain
        // int captured by value.
        auto sent = std::make_shared<int>(0);
        QObject::connect(timer, &QTimer::timeout, socket, [socket, timer, sent, count] {
            // The test comes before the write, so closing takes one extra tick: count=3 writes on
            // three ticks and closes on the fourth.
            if (*sent >= count) {
                timer->stop();
                socket->disconnectFromHost();
                return;
            }
            socket->write("d", 1);
            ++*sent;
        });
        timer->start(ms);
        return true;
    });

    server.addPath(QStringLiteral("/dl/reset"), [](const HttpRequest&, Responder& out) {
        out.sendRaw(head("OK", {"Content-Type: application/pdf", "Content-Length: 10000"}) +
                    bodyOfKind(QStringLiteral("pdf"), 3000));
        QTcpSocket* socket = out.socket();
        // The 100 ms let the 3000 bytes leave before the reset. A new Responder is made from the
        // socket because out is only a reference and may be gone by then.
        QTimer::singleShot(100, socket, [socket] { Responder(socket).reset(); });
        return true;
    });

    server.addPath(QStringLiteral("/dl/short"), [](const HttpRequest&, Responder& out) {
        out.sendRaw(head("OK", {"Content-Type: application/pdf", "Content-Length: 5000"}) +
                        bodyOfKind(QStringLiteral("pdf"), 2000),
                    true);
        return true;
    });

    server.addPath(QStringLiteral("/dl/missing"), [](const HttpRequest&, Responder& out) {
        out.notFound();
        return true;
    });

    server.addPath(QStringLiteral("/dl/tologin"), [](const HttpRequest&, Responder& out) {
        out.redirect("/login");
        return true;
    });

    server.addPath(QStringLiteral("/dl/gzip"), [](const HttpRequest&, Responder& out) {
        const QByteArray text = padded("gzip body line\n", 20000, 'g');
        // Content-Length has to count the packed bytes that travel, not the 20000 of the text.
        const QByteArray packed = gzipped(text);
        out.sendRaw(head("OK", {"Content-Type: text/plain", "Content-Encoding: gzip",
                                "Content-Length: " + QByteArray::number(packed.size())}) +
                        packed,
                    true);
        return true;
    });

    server.addPath(QStringLiteral("/dl/stream"), [](const HttpRequest& request, Responder& out) {
        // mb=3 gives 3145728 bytes; a missing or unreadable mb gives 0.
        const qint64 total =
            request.query.queryItemValue(QStringLiteral("mb")).toLongLong() * 1024 * 1024;
        QList<QByteArray> headers{"Content-Type: application/octet-stream"};
        if (!request.query.hasQueryItem(QStringLiteral("nolen")))
            headers << "Content-Length: " + QByteArray::number(total);
        // Sent without the closing flag, because streamBody still has to write the body to the
        // same socket.
        out.sendRaw(head("OK", headers));
        streamBody(out.socket(), total, 256 * 1024);
        return true;
    });
}
