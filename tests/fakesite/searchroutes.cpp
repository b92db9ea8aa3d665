#include "fakesiteserver.h"
#include "routes.h"

#include <QRegularExpression>

// Search pages of the stand-in site:
//   /                      home page with a search form and a login link
//   /s?kw=K&pn=N           result page N of K. Each page uses one of the nine container
//                          forms of the real site (page N: form N, cycling); options:
//                          pages=P (last page, default 4), form=F (always form F, 1..9),
//                          paging=digg (no next links, only the "so_digg" number block),
//                          blockat=N (page N is the robot verification page)
//   /sorry/index?x         the robot verification page
//   /soft<id>.html         an item's own page
namespace {

QString pageShell(const QString& title, const QString& body)
{
    return QStringLiteral("<!DOCTYPE html><html><head><meta charset='utf-8'><title>%1</title>"
                          "</head><body><ul class='nav'><li class='nav-item'><a href='/'>首页</a>"
                          "</li><li class='nav-item'><a href='/login'>登录</a></li></ul>%2"
                          "</body></html>")
        .arg(title.toHtmlEscaped(), body);
}

QString verificationPage()
{
    return pageShell(QStringLiteral("安全验证"),
                     QStringLiteral("<p>请输入验证码后继续访问</p>"
                                    "<img src='/sorry/image?id=8f3a2c' alt='验证码'>"
                                    "<form action='/sorry/check'><input name='code'>"
                                    "<input type='submit' value='提交'></form>"));
}

struct Item
{
    int id;
    bool free;
    bool scriptFirstLink; // the first link is a "javascript:" one without a title
};

// One result item as container form `form` (1..9) lays it out.
QString itemMarkup(int form, const Item& item, const QString& keyword)
{
    const QString title = QStringLiteral("%1同步练习第%2套").arg(keyword).arg(item.id);
    const QString marked =
        QStringLiteral("<em>%1</em>同步练习第%2套").arg(keyword.toHtmlEscaped()).arg(item.id);
    const QString href = QStringLiteral("/soft%1.html").arg(item.id);
    QString links;
    if (item.scriptFirstLink)
        links += QStringLiteral("<a href='javascript:' class='fav'></a>");
    // Long titles carry "..." in the title attribute, like the site's shortened titles.
    if (item.id % 2 == 0)
        links += QStringLiteral("<a href='%1' title='%2...' target='_blank'>%3</a>")
                     .arg(href, title.toHtmlEscaped(), marked);
    else
        links += QStringLiteral("<a href='%1' target='_blank'>%2</a>").arg(href, marked);
    const QString price = item.free ? QStringLiteral("<span class='price'>\n  免费\n</span>")
                                    : QStringLiteral("<span class='price'>3&nbsp;储值</span>");
    const QString inner = links + QStringLiteral("<p class='info'>大小: 120KB</p>") + price;
    static const char* const classes[] = {
        "list_h border",      "list_h border list_h_box", "zl_r_list cf", "list_h", "clearfix",
        "clearfix list-item", "list-item clearfix",       "result_line",  ""};
    const QString cls = QString::fromLatin1(classes[form - 1]);
    if (form == 5)
        return QStringLiteral("<li class='%1'>%2</li>").arg(cls, inner);
    if (form == 9)
        return QStringLiteral("<li>%1</li>").arg(inner);
    if (form >= 6 && form <= 7)
        return QStringLiteral("<DIV class='%1'>%2</DIV>").arg(cls, inner);
    return QStringLiteral("<div class='%1'>%2</div>").arg(cls, inner);
}

// Page links keep the request's options; "&pn=" comes last, as on the real site.
QString pagingMarkup(const HttpRequest& request, int page, int pages, bool numbersOnly)
{
    QString base = QStringLiteral("/s?kw=") +
                   QString::fromLatin1(QUrl::toPercentEncoding(
                       request.query.queryItemValue(QStringLiteral("kw"), QUrl::FullyDecoded)));
    for (const char* option : {"pages", "form", "paging", "blockat"}) {
        const QString name = QString::fromLatin1(option);
        if (request.query.hasQueryItem(name))
            base += u'&' + name + u'=' + request.query.queryItemValue(name);
    }
    auto pageHref = [&](int n) {
        return (base + QStringLiteral("&pn=") + QString::number(n)).toHtmlEscaped();
    };
    QString html = QStringLiteral("<div class='so_digg'>");
    for (int n = 1; n <= pages; ++n) {
        html += n == page ? QStringLiteral("<span class='current'>%1</span>").arg(n)
                          : QStringLiteral("<a href='%1'>%2</a>").arg(pageHref(n)).arg(n);
    }
    html += QStringLiteral("</div>");
    if (numbersOnly)
        return html;
    html += QStringLiteral("<div class='pager'>");
    if (page > 1)
        html += QStringLiteral("<a href='%1'>上一页</a>").arg(pageHref(page - 1));
    // Page 1 says "下页", the others "下一页"; on the last page the link is disabled.
    const QString nextText = page == 1 ? QStringLiteral("下页") : QStringLiteral("下一页");
    if (page < pages)
        html += QStringLiteral("<a class='next' href='%1'>\r\n%2\r\n</a>")
                    .arg(pageHref(page + 1), nextText);
    else
        html += QStringLiteral("<a class='disabled' href='javascript:'>%1</a>").arg(nextText);
    return html + QStringLiteral("</div>");
}

QString resultPage(const HttpRequest& request)
{
    const QString keyword = request.query.queryItemValue(QStringLiteral("kw"), QUrl::FullyDecoded);
    const int pages =
        request.query.hasQueryItem(QStringLiteral("pages"))
            ? std::clamp(request.query.queryItemValue(QStringLiteral("pages")).toInt(), 1, 50)
            : 4;
    const int page = std::max(1, request.query.queryItemValue(QStringLiteral("pn")).toInt());
    if (page == request.query.queryItemValue(QStringLiteral("blockat")).toInt())
        return verificationPage();
    const int fixedForm = request.query.queryItemValue(QStringLiteral("form")).toInt();
    const int form = (fixedForm >= 1 && fixedForm <= 9) ? fixedForm : (page - 1) % 9 + 1;
    const bool numbersOnly =
        request.query.queryItemValue(QStringLiteral("paging")) == QLatin1String("digg");

    // Four items a page: free, paid, free behind a script link, free.
    const Item items[] = {{page * 100 + 1, true, false},
                          {page * 100 + 2, false, false},
                          {page * 100 + 3, true, true},
                          {page * 100 + 4, true, false}};
    QString list;
    for (const Item& item : items)
        list += itemMarkup(form, item, keyword);
    if (form == 5 || form == 9)
        list = QStringLiteral("<ul class='result'>") + list + QStringLiteral("</ul>");
    const QString body = QStringLiteral("<h2>“%1”的搜索结果</h2>").arg(keyword.toHtmlEscaped()) +
                         list + pagingMarkup(request, page, pages, numbersOnly);
    return pageShell(keyword + QStringLiteral(" - 学科网搜索"), body);
}

} // namespace

void addSearchRoutes(FakeSiteServer& server)
{
    server.addPath(QStringLiteral("/"), [](const HttpRequest&, Responder& responder) {
        responder.sendHtml(pageShell(
            QStringLiteral("学科网"),
            QStringLiteral("<h1>学科网</h1><form action='/s' method='get'>"
                           "<input name='kw' value=''><input type='submit' value='搜索'></form>"
                           "<p><a href='/s?kw=%E6%95%B0%E5%AD%A6'>数学</a></p>")));
        return true;
    });
    server.addPath(QStringLiteral("/s"), [](const HttpRequest& request, Responder& responder) {
        responder.sendHtml(resultPage(request));
        return true;
    });
    server.addPath(QStringLiteral("/sorry/index"), [](const HttpRequest&, Responder& responder) {
        responder.sendHtml(verificationPage());
        return true;
    });
    server.addRoute([](const HttpRequest& request, Responder& responder) {
        static const QRegularExpression itemPath(QStringLiteral("^/soft(\\d+)\\.html$"));
        const QRegularExpressionMatch match = itemPath.match(request.path);
        if (!match.hasMatch())
            return false;
        const QString id = match.captured(1);
        responder.sendHtml(pageShell(
            QStringLiteral("资料 ") + id,
            QStringLiteral("<h1>资料 %1</h1><a id='down' href='/Download.aspx?SoftID=%1'>下载</a>")
                .arg(id)));
        return true;
    });
}
