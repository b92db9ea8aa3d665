#include "fakesiteserver.h"
#include "routes.h"

// Pages for cookie sharing between the browser and the transfers:
//   /cookie/set?name=N&value=V   answers with Set-Cookie: N=V; Path=/
//   /cookie/echo                 shows the Cookie header it received
//   /cookie/popup                a link that opens /cookie/echo in a new window
void addCookieRoutes(FakeSiteServer& server)
{
    server.addPath(QStringLiteral("/cookie/set"), [](const HttpRequest& request, Responder& r) {
        const QString name = request.query.queryItemValue(QStringLiteral("name"));
        const QString value = request.query.queryItemValue(QStringLiteral("value"));
        r.sendHtml(QStringLiteral("<html><head><title>set</title></head><body>set</body></html>"),
                   {"Set-Cookie: " + name.toUtf8() + '=' + value.toUtf8() + "; Path=/"});
        return true;
    });
    server.addPath(QStringLiteral("/cookie/echo"), [](const HttpRequest& request, Responder& r) {
        r.send(200, "OK", {"Content-Type: text/plain; charset=utf-8"}, request.header("cookie"));
        return true;
    });
    server.addPath(QStringLiteral("/cookie/popup"), [](const HttpRequest&, Responder& r) {
        r.sendHtml(QStringLiteral("<html><head><title>popup</title></head><body>"
                                  "<a href=\"/cookie/echo\" target=\"_blank\">open</a>"
                                  "</body></html>"));
        return true;
    });
}
