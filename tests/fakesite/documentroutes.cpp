#include "fakesiteserver.h"
#include "routes.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

// Real documents of the stand-in site (fakesite --documents DIR): with a login,
// /Download.aspx?SoftID=<id> answers the file of DIR whose base name is <id>, named by
// Content-Disposition after the file ("7.doc" may well hold a PDF: the site's names lie
// sometimes). Ids without a file fall through to the plain downloads.
namespace {

QByteArray contentTypeOf(const QString& suffix)
{
    if (suffix == QLatin1String("docx"))
        return "application/vnd.openxmlformats-officedocument.wordprocessingml.document";
    if (suffix == QLatin1String("pdf"))
        return "application/pdf";
    return "application/msword";
}

} // namespace

void addDocumentRoutes(FakeSiteServer& server, const QString& folder)
{
    if (folder.isEmpty())
        return;
    server.addPath(QStringLiteral("/Download.aspx"), [folder](const HttpRequest& request,
                                                              Responder& responder) {
        static const QRegularExpression digits(QStringLiteral("^\\d+$"));
        const QString id = softIdOf(request);
        if (!digits.match(id).hasMatch() || !isLoggedIn(request))
            return false;
        const QStringList names = QDir(folder).entryList({id + QStringLiteral(".*")}, QDir::Files);
        if (names.isEmpty())
            return false;
        QFile file(folder + QLatin1Char('/') + names.first());
        if (!file.open(QIODevice::ReadOnly))
            return false;
        const QString suffix = names.first().section(QLatin1Char('.'), -1);
        responder.send(
            200, "OK",
            {"Content-Type: " + contentTypeOf(suffix),
             "Content-Disposition: attachment; filename=\"" + names.first().toUtf8() + "\""},
            file.readAll());
        return true;
    });
}
