#include "fakesiteserver.h"
#include "routes.h"

#include <QTimer>

// Answers for the background downloader, the XMLHTTP control and the update check.
//   /parallel/status/<code>?body=TEXT     that status with the text as body
//   /parallel/method                      the request method as body
//   /parallel/echo?...                    the raw request target as body
//   /parallel/file?size=N&length=0&pdf=1  N bytes (a PDF signature first when pdf=1);
//                                         length=0 sends no Content-Length and closes
//   /parallel/stall?size=N                announces N bytes, sends half, then nothing
//   /parallel/reset?size=N                announces N bytes, sends half, then a TCP reset
//   /parallel/ver/<answer>/<any>/newver.txt   <answer> as the version file's body
namespace {

QByteArray bodyOfSize(qsizetype size, bool pdf)
{
    QByteArray body(size, '\0');
    for (qsizetype i = 0; i < size; ++i)
        body[i] = char('a' + i % 26);
    if (pdf) {
        const QByteArray signature = "%PDF-1.4\n";
        body.replace(0, qMin(size, signature.size()), signature.left(size));
    }
    return body;
}

QByteArray head(int status, const QList<QByteArray>& headers)
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + " OK\r\n";
    for (const QByteArray& header : headers)
        out += header + "\r\n";
    return out + "Connection: close\r\n\r\n";
}

qsizetype sizeOf(const HttpRequest& request)
{
    return request.query.queryItemValue(QStringLiteral("size")).toLongLong();
}

} // namespace

void addParallelRoutes(FakeSiteServer& server)
{
    server.addRoute([](const HttpRequest& request, Responder& responder) {
        const QString prefix = QStringLiteral("/parallel/status/");
        if (!request.path.startsWith(prefix))
            return false;
        const int code = request.path.mid(prefix.size()).section(QLatin1Char('/'), 0, 0).toInt();
        const QByteArray body = request.query.queryItemValue(QStringLiteral("body")).toUtf8();
        responder.send(code, "Status", {"Content-Type: text/plain"}, body);
        return true;
    });
    server.addPath(QStringLiteral("/parallel/method"),
                   [](const HttpRequest& request, Responder& responder) {
                       responder.send(200, "OK", {"Content-Type: text/plain"}, request.method);
                       return true;
                   });
    server.addPath(QStringLiteral("/parallel/echo"),
                   [](const HttpRequest& request, Responder& responder) {
                       responder.send(200, "OK", {"Content-Type: text/plain"}, request.target);
                       return true;
                   });
    server.addPath(QStringLiteral("/parallel/file"), [](const HttpRequest& request,
                                                        Responder& responder) {
        const QByteArray body =
            bodyOfSize(sizeOf(request),
                       request.query.queryItemValue(QStringLiteral("pdf")) == QLatin1String("1"));
        if (request.query.queryItemValue(QStringLiteral("length")) == QLatin1String("0")) {
            responder.sendRaw(head(200, {"Content-Type: application/octet-stream"}) + body, true);
            return true;
        }
        responder.send(200, "OK", {"Content-Type: application/octet-stream"}, body);
        return true;
    });
    server.addPath(
        QStringLiteral("/parallel/stall"), [](const HttpRequest& request, Responder& responder) {
            const qsizetype size = sizeOf(request);
            responder.sendRaw(head(200, {"Content-Length: " + QByteArray::number(size)}) +
                              bodyOfSize(size / 2, false));
            return true;
        });
    server.addPath(QStringLiteral("/parallel/reset"), [](const HttpRequest& request,
                                                         Responder& responder) {
        const qsizetype size = sizeOf(request);
        responder.sendRaw(head(200, {"Content-Length: " + QByteArray::number(size)}) +
                          bodyOfSize(size / 2, false));
        QTimer::singleShot(200, responder.socket(), [responder]() mutable { responder.reset(); });
        return true;
    });
    server.addRoute([](const HttpRequest& request, Responder& responder) {
        const QString prefix = QStringLiteral("/parallel/ver/");
        if (!request.path.startsWith(prefix) ||
            !request.path.endsWith(QLatin1String("/newver.txt")))
            return false;
        const QString answer = request.path.mid(prefix.size()).section(QLatin1Char('/'), 0, 0);
        responder.send(200, "OK", {"Content-Type: text/plain"}, answer.toUtf8());
        return true;
    });
}
