#include "fakesiteserver.h"
#include "routes.h"

// A small result listing for the search window's tests, under /w/:
//   /w/login                      a login form (inputs "user", "pass", a submit button)
//   /w/login/do?user=demo&...     sets xk.passport.uid=12345 for the user "demo"
//   /w/list?q=Q&pn=N              result page N of 3 (items 1 free, 1 not free per page);
//                                 q=blocked: page 2 is the verification page;
//                                 q=stall: the next-page link leads to a page that never loads
//   /w/stall                      accepts the request and never answers
namespace {
constexpr int kLastPage = 3;

QString item(int id, bool free)
{
    return QStringLiteral("<div class=\"list_h border\"><a href=\"/w/soft%1.html\" "
                          "title=\"资料 %1\">资料 %1</a><span>%2</span></div>")
        .arg(QString::number(id), free ? QStringLiteral("免费") : QStringLiteral("3储值"));
}

QString page(const QString& title, const QString& body)
{
    return QStringLiteral("<html><head><meta charset=\"utf-8\"><title>") + title +
           QStringLiteral("</title></head><body>") + body + QStringLiteral("</body></html>");
}
} // namespace

void addListingRoutes(FakeSiteServer& server)
{
    server.addPath(QStringLiteral("/w/login"), [](const HttpRequest&, Responder& r) {
        r.sendHtml(
            page(QStringLiteral("登录"),
                 QStringLiteral("<form action=\"/w/login/do\" method=\"get\">"
                                "<input name=\"user\"><input name=\"pass\" type=\"password\">"
                                "<input type=\"submit\" value=\"登录\"></form>")));
        return true;
    });
    server.addPath(QStringLiteral("/w/login/do"), [](const HttpRequest& request, Responder& r) {
        QList<QByteArray> headers;
        if (request.query.queryItemValue(QStringLiteral("user")) == QLatin1String("demo"))
            headers << "Set-Cookie: xk.passport.uid=12345; Path=/";
        r.sendHtml(page(QStringLiteral("已登录"), QStringLiteral("ok")), headers);
        return true;
    });
    server.addPath(QStringLiteral("/w/list"), [](const HttpRequest& request, Responder& r) {
        const QString query = request.query.queryItemValue(QStringLiteral("q"));
        const int number =
            qBound(1, request.query.queryItemValue(QStringLiteral("pn")).toInt(), kLastPage);
        if (query == QLatin1String("blocked") && number == 2) {
            r.sendHtml(page(QStringLiteral("验证"),
                            QStringLiteral("<img src=\"/sorry/image?id=1\">") + item(99, true)));
            return true;
        }
        QString body = item(number * 10 + 1, true) + item(number * 10 + 2, false);
        if (number < kLastPage) {
            const QString next = query == QLatin1String("stall")
                                     ? QStringLiteral("/w/stall")
                                     : QStringLiteral("/w/list?q=%1&amp;pn=%2")
                                           .arg(query, QString::number(number + 1));
            body += QStringLiteral("<a href=\"") + next + QStringLiteral("\">下一页</a>");
        }
        r.sendHtml(page(QStringLiteral("第%1页").arg(number), body));
        return true;
    });
    server.addPath(QStringLiteral("/w/stall"), [](const HttpRequest&, Responder&) {
        return true; // answered never: the connection stays open
    });
}
