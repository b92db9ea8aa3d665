#include "fakesiteserver.h"
#include "routes.h"

void addSearchRoutes(FakeSiteServer& server)
{
    server.addPath(QStringLiteral("/"), [](const HttpRequest&, Responder& responder) {
        responder.sendHtml(QStringLiteral("<html><head><title>学科网</title></head>"
                                          "<body><h1>学科网</h1></body></html>"));
        return true;
    });
}
