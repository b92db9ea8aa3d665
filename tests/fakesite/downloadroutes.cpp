#include "fakesiteserver.h"
#include "routes.h"

#include <QRegularExpression>

// Downloads of the stand-in site:
//   /Download.aspx?SoftID=<digits>   with a login: a small Word 97 document (its signature,
//                                    text, and the Word marker at offset 512, so its type is
//                                    recognised from the bytes alone) named soft<id>.doc by
//                                    Content-Disposition;
//                                    without a login: the site's login page as HTML
// Variants (slow, broken, other types) belong in their own route files, registered before
// these in main.cpp so that they see their SoftIDs first.
namespace {

QByteArray wordDocumentBody(const QString& id)
{
    QByteArray body = QByteArray::fromHex("D0CF11E0A1B11AE1");
    body += QByteArray(24, '\0');
    body += "fake document " + id.toUtf8() + "\n";
    body += QByteArray(512 - body.size() % 512, '\0');
    body += QByteArray::fromHex("ECA5C100");
    body += QByteArray(1024 - body.size(), '\0');
    return body;
}

} // namespace

QString softIdOf(const HttpRequest& request)
{
    for (const auto& [key, value] : request.query.queryItems(QUrl::FullyDecoded)) {
        if (key.compare(QLatin1String("SoftID"), Qt::CaseInsensitive) == 0)
            return value;
    }
    return QString();
}

void addDownloadRoutes(FakeSiteServer& server)
{
    server.addPath(QStringLiteral("/Download.aspx"),
                   [](const HttpRequest& request, Responder& responder) {
                       static const QRegularExpression digits(QStringLiteral("^\\d+$"));
                       const QString id = softIdOf(request);
                       if (!digits.match(id).hasMatch()) {
                           responder.notFound();
                           return true;
                       }
                       if (!isLoggedIn(request)) {
                           responder.sendHtml(loginPageHtml());
                           return true;
                       }
                       responder.send(200, "OK",
                                      {"Content-Type: application/msword",
                                       "Content-Disposition: attachment; filename=\"soft" +
                                           id.toUtf8() + ".doc\""},
                                      wordDocumentBody(id));
                       return true;
                   });
}
