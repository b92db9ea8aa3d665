/*
 * Splits proxy text into host, port and login, and fills in a login remembered earlier in the run.
 * rememberLogin and parse share g_logins under g_lock, keyed by lower-cased host and port, so both
 * must arrive at the same port for a login to be found. withoutLogin works on the text alone.
 */
#include "core/net/proxytext.h"

#include <QHash>
#include <QMutex>

namespace {

struct Login
{
    QString user;
    QString password;
};

QMutex g_lock;
QHash<QString, Login> g_logins; // by host:port, this run only

QString placeOf(const HttpProxy& proxy)
{
    return proxy.host.toLower() + QLatin1Char(':') + QString::number(proxy.port);
}

HttpProxy parseWithoutMemory(const QString& text, const QString& port)
{
    HttpProxy proxy;
    QString rest = text.trimmed();
    if (rest.contains(QLatin1String("://")))
        rest = rest.section(QLatin1String("://"), 1);
    while (rest.endsWith(QLatin1Char('/')))
        rest.chop(1);
    // The last @ ends the login and the first colon inside it ends the user, so a password may
    // contain both characters.
    const qsizetype at = rest.lastIndexOf(QLatin1Char('@'));
    if (at >= 0) {
        const QString login = rest.left(at);
        const qsizetype colon = login.indexOf(QLatin1Char(':'));
        proxy.user = colon < 0 ? login : login.left(colon);
        proxy.password = colon < 0 ? QString() : login.mid(colon + 1);
        rest = rest.mid(at + 1);
    }
    QString portText = port.trimmed();
    // With the closing bracket at index 4, the host is the 3 characters from index 1, and a colon
    // at 5 means the port starts at 6.
    if (rest.startsWith(QLatin1Char('['))) {
        const qsizetype close = rest.indexOf(QLatin1Char(']'));
        if (close < 0)
            return {};
        if (rest.mid(close + 1).startsWith(QLatin1Char(':')))
            portText = rest.mid(close + 2);
        rest = rest.mid(1, close - 1);
    } else if (rest.count(QLatin1Char(':')) == 1) {
        // Exactly one colon means host:port; with more, as in an IPv6 literal without brackets,
        // the whole text is the host and the port given apart applies.
        portText = rest.section(QLatin1Char(':'), 1);
        rest = rest.section(QLatin1Char(':'), 0, 0);
    }
    bool ok = false;
    const int number = portText.trimmed().toInt(&ok);
    if (!ok || number < 1 || number > 65535 || rest.isEmpty())
        return {};
    proxy.host = rest;
    proxy.port = number;
    return proxy;
}

} // namespace

namespace ProxyText {

HttpProxy parse(const QString& text, const QString& port)
{
    HttpProxy proxy = parseWithoutMemory(text, port);
    if (proxy.isSet() && proxy.user.isEmpty()) {
        const QMutexLocker locker(&g_lock);
        const Login login = g_logins.value(placeOf(proxy));
        proxy.user = login.user;
        proxy.password = login.password;
    }
    return proxy;
}

QString withoutLogin(const QString& text)
{
    const QString trimmed = text.trimmed();
    const qsizetype at = trimmed.lastIndexOf(QLatin1Char('@'));
    if (at < 0)
        return trimmed;
    const qsizetype scheme = trimmed.indexOf(QLatin1String("://"));
    // The scheme is kept only when it stands before the @: with the separator at 4 and the @ at
    // 10, the first 7 characters and everything from 11 on remain.
    return (scheme >= 0 && scheme < at ? trimmed.left(scheme + 3) : QString()) +
           trimmed.mid(at + 1);
}

void rememberLogin(const QString& text, const QString& port)
{
    const HttpProxy proxy = parseWithoutMemory(text, port);
    if (!proxy.isSet() || proxy.user.isEmpty())
        return;
    const QMutexLocker locker(&g_lock);
    g_logins.insert(placeOf(proxy), {proxy.user, proxy.password});
}

} // namespace ProxyText
