/*
 * Registers small answers that let a client's handling of statuses, methods, cookies, broken
 * connections and slow bodies be tested. Most routes reply at once from the request alone. The
 * flaky route remembers the keys it has seen between requests, and the drip route goes on writing
 * from a timer after its handler has returned.
 */
#include "fakesiteserver.h"
#include "routes.h"

#include <QSet>
#include <QTimer>
#include <memory>

// Answers for the background downloader, the XMLHTTP control and the update check.
//   /parallel/status/<code>?body=TEXT     that status with the text as body
//   /parallel/method                      the request method as body
//   /parallel/echo?...                    the raw request target as body
//   /parallel/cookie?name=N               the value of cookie N as body
//   /parallel/flaky?key=K&size=N          first request per key: reset before any answer;
//                                         later ones: N bytes of a PDF with Content-Length
//   /parallel/drip?count=N&ms=M           N bytes, one every M ms, without Content-Length
//   /parallel/ver/<answer>/<any>/newver.txt   <answer> as the version file's body
void addParallelRoutes(FakeSiteServer& server)
{
    const QList<QByteArray> plain{"Content-Type: text/plain"};
    server.addRoute([plain](const HttpRequest& request, Responder& responder) {
        const QString prefix = QStringLiteral("/parallel/status/");
        if (!request.path.startsWith(prefix))
            return false;
        // Takes the first segment after the prefix: "/parallel/status/404/x" gives 404.
        const int code = request.path.mid(prefix.size()).section(QLatin1Char('/'), 0, 0).toInt();
        responder.send(code, "Status", plain,
                       request.query.queryItemValue(QStringLiteral("body")).toUtf8());
        return true;
    });
    server.addPath(QStringLiteral("/parallel/method"),
                   [plain](const HttpRequest& request, Responder& responder) {
                       responder.send(200, "OK", plain, request.method);
                       return true;
                   });
    server.addPath(QStringLiteral("/parallel/echo"),
                   [plain](const HttpRequest& request, Responder& responder) {
                       responder.send(200, "OK", plain, request.target);
                       return true;
                   });
    server.addPath(QStringLiteral("/parallel/cookie"),
                   [plain](const HttpRequest& request, Responder& responder) {
                       const QString name = request.query.queryItemValue(QStringLiteral("name"));
                       responder.send(200, "OK", plain, request.cookie(name).toUtf8());
                       return true;
                   });
    // Shared by pointer because the set must outlive this function and a handler's by-value
    // captures are const; it lasts as long as the route.
    auto seen = std::make_shared<QSet<QString>>();
    server.addPath(QStringLiteral("/parallel/flaky"), [seen](const HttpRequest& request,
                                                             Responder& responder) {
        const QString key = request.query.queryItemValue(QStringLiteral("key"));
        if (!seen->contains(key)) {
            seen->insert(key);
            responder.reset();
            return true;
        }
        QByteArray body = "%PDF-1.4\n";
        // Pads with spaces up to the requested total: size=20 adds 11 to the 9-byte PDF header.
        body.append(request.query.queryItemValue(QStringLiteral("size")).toLongLong() - body.size(),
                    ' ');
        responder.send(200, "OK", {"Content-Type: application/pdf"}, body);
        return true;
    });
    server.addPath(
        QStringLiteral("/parallel/drip"), [](const HttpRequest& request, Responder& responder) {
            const int count = request.query.queryItemValue(QStringLiteral("count")).toInt();
            const int ms = request.query.queryItemValue(QStringLiteral("ms")).toInt();
            // With no length given, the client learns the end of the body only from the close, so
            // the connection stays open here.
            responder.sendRaw("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                              "Connection: close\r\n\r\n");
            // The socket owns the timer, so a client that hangs up ends the drip when its socket
            // is deleted.
            auto* timer = new QTimer(responder.socket());
            auto left = std::make_shared<int>(count);
            // Holds its own copy of the responder, since the one passed in ends with dispatch.
            QObject::connect(timer, &QTimer::timeout, timer, [timer, left, responder]() mutable {
                // The close takes one extra tick: count=3 sends a byte on ticks 1 to 3 and closes
                // on tick 4.
                if ((*left)-- <= 0) {
                    timer->stop();
                    responder.close();
                    return;
                }
                responder.sendRaw("x");
            });
            timer->start(ms);
            return true;
        });
    server.addRoute([plain](const HttpRequest& request, Responder& responder) {
        const QString prefix = QStringLiteral("/parallel/ver/");
        // Unlike addPath, these tests respect case, and whatever lies between answer and file name
        // is ignored: "/parallel/ver/7/abc/newver.txt" answers "7".
        if (!request.path.startsWith(prefix) ||
            !request.path.endsWith(QLatin1String("/newver.txt")))
            return false;
        const QString answer = request.path.mid(prefix.size()).section(QLatin1Char('/'), 0, 0);
        responder.send(200, "OK", plain, answer.toUtf8());
        return true;
    });
}
