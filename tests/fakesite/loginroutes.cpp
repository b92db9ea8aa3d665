#include "fakesiteserver.h"
#include "routes.h"

#include <QRandomGenerator>
#include <QRegularExpression>

// Login of the stand-in site:
//   GET  /login    the login page: inputs "UserName", "PassWord", a submit input, and an
//                  address-login button with the id "submitip"
//   POST /login    any user name with a password other than "wrong" logs in: sets the
//                  cookie "xk.passport.uid" (readable by page script) and an HttpOnly
//                  session cookie, then shows the home page; "?ip=1" logs in without fields
//   GET  /logout   removes both cookies
//   /login/othernames   a login form whose fields have other names ("account", "pwd")
//   /login/submitfirst  a login form whose submit input comes before its fields
//   /login/passwordonly a form with only a password field and a submit
//   /login/submitted    where those three forms post to: "已提交", and no login
// The user id is the user name when that is all digits, otherwise 12345.
namespace {

QString loginPage(const QString& message)
{
    return QStringLiteral(
               "<!DOCTYPE html><html><head><meta charset='utf-8'><title>用户登录</title></head>"
               "<body><h1>用户登录</h1><p class='msg'>%1</p>"
               "<form id='loginform' method='post' action='/login'>"
               "<input type='text' name='UserName'><input type='password' name='PassWord'>"
               "<input type='submit' value='登录'></form>"
               "<form method='post' action='/login?ip=1'>"
               "<input type='submit' id='submitip' value='IP登录'></form></body></html>")
        .arg(message.toHtmlEscaped());
}

// Login forms the automatic login must leave alone; they post to /login/submitted.
QString oddLoginPage(const QString& inputs)
{
    return QStringLiteral(
               "<!DOCTYPE html><html><head><meta charset='utf-8'><title>另一种登录</title>"
               "</head><body><form method='post' action='/login/submitted'>%1</form>"
               "</body></html>")
        .arg(inputs);
}

QString formValue(const QByteArray& body, const QString& name)
{
    const QUrlQuery form(QString::fromUtf8(QByteArray(body).replace('+', ' ')));
    return form.queryItemValue(name, QUrl::FullyDecoded);
}

} // namespace

bool isLoggedIn(const HttpRequest& request)
{
    return !request.cookie(QStringLiteral("xk.passport.uid")).isEmpty() &&
           !request.cookie(QStringLiteral("xk.session")).isEmpty();
}

QString loginPageHtml()
{
    return loginPage(QStringLiteral("请先登录"));
}

void addLoginRoutes(FakeSiteServer& server)
{
    server.addPath(QStringLiteral("/login"), [](const HttpRequest& request, Responder& responder) {
        if (request.method != "POST") {
            responder.sendHtml(loginPage(QString()));
            return true;
        }
        QString userId = QStringLiteral("12345");
        if (request.query.queryItemValue(QStringLiteral("ip")) != QLatin1String("1")) {
            const QString user = formValue(request.body, QStringLiteral("UserName")).trimmed();
            const QString password = formValue(request.body, QStringLiteral("PassWord"));
            if (user.isEmpty() || password.isEmpty() || password == QLatin1String("wrong")) {
                responder.sendHtml(loginPage(QStringLiteral("帐号或密码错误")));
                return true;
            }
            static const QRegularExpression digits(QStringLiteral("^\\d+$"));
            if (digits.match(user).hasMatch())
                userId = user;
        }
        const QByteArray session = QByteArray::number(QRandomGenerator::global()->generate64(), 16);
        responder.send(200, "OK",
                       {"Content-Type: text/html; charset=utf-8",
                        "Set-Cookie: xk.passport.uid=" + userId.toUtf8() + "; Path=/",
                        "Set-Cookie: xk.session=" + session + "; Path=/; HttpOnly"},
                       QStringLiteral("<html><head><title>登录成功</title></head><body>"
                                      "<p>登录成功</p><a href='/'>返回首页</a></body></html>")
                           .toUtf8());
        return true;
    });
    const struct
    {
        const char* path;
        const char* inputs;
    } oddPages[] = {
        {"/login/othernames", "<input type='text' name='account'><input type='password' "
                              "name='pwd'><input type='submit' value='登录'>"},
        {"/login/submitfirst", "<input type='submit' value='登录'><input type='text' "
                               "name='username'><input type='password' name='password'>"},
        {"/login/passwordonly", "<input type='password' name='password'>"
                                "<input type='submit' value='登录'>"},
    };
    for (const auto& page : oddPages) {
        const QString inputs = QString::fromUtf8(page.inputs);
        server.addPath(QString::fromLatin1(page.path),
                       [inputs](const HttpRequest&, Responder& responder) {
                           responder.sendHtml(oddLoginPage(inputs));
                           return true;
                       });
    }
    server.addPath(
        QStringLiteral("/login/submitted"), [](const HttpRequest&, Responder& responder) {
            responder.sendHtml(QStringLiteral("<html><head><title>已提交</title></head><body>已提交"
                                              "</body></html>"));
            return true;
        });
    server.addPath(QStringLiteral("/logout"), [](const HttpRequest&, Responder& responder) {
        responder.send(200, "OK",
                       {"Content-Type: text/html; charset=utf-8",
                        "Set-Cookie: xk.passport.uid=; Path=/; Max-Age=0",
                        "Set-Cookie: xk.session=; Path=/; Max-Age=0"},
                       "<html><body>logged out</body></html>");
        return true;
    });
}
