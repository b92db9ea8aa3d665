/*
 * Turns the text of an exported cookie list into Qt cookie objects. read() opens the path and
 * hands the bytes to parse(), which takes each line by itself, so a malformed line costs that line
 * alone. Nothing is kept between calls.
 */
#include "cli/netscapecookies.h"

#include <QDateTime>
#include <QFile>

namespace NetscapeCookies {

QList<QNetworkCookie> parse(const QByteArray& text)
{
    static const QByteArray httpOnlyPrefix = "#HttpOnly_";
    QList<QNetworkCookie> cookies;
    for (QByteArray line : text.split('\n')) {
        line = line.trimmed();
        bool httpOnly = false;
        // The prefix has to come off before the comment test below, or an HttpOnly cookie would be
        // dropped as a comment.
        if (line.startsWith(httpOnlyPrefix)) {
            httpOnly = true;
            line = line.mid(httpOnlyPrefix.size());
        }
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const QList<QByteArray> fields = line.split('\t');
        if (fields.size() != 7 || fields[0].isEmpty() || fields[5].isEmpty())
            continue;
        QNetworkCookie cookie(fields[5], fields[6]);
        QByteArray domain = fields[0];
        // The flag says whether subdomains match; a cookie for a single host has no dot.
        const bool subdomains = fields[1].compare("TRUE", Qt::CaseInsensitive) == 0;
        // The flag wins over the way the domain is written: "example.com" with TRUE becomes
        // ".example.com", and ".example.com" with FALSE becomes "example.com".
        if (subdomains && !domain.startsWith('.'))
            domain.prepend('.');
        if (!subdomains && domain.startsWith('.'))
            domain = domain.mid(1);
        cookie.setDomain(QString::fromUtf8(domain));
        cookie.setPath(QString::fromUtf8(fields[2].isEmpty() ? QByteArray("/") : fields[2]));
        cookie.setSecure(fields[3].compare("TRUE", Qt::CaseInsensitive) == 0);
        cookie.setHttpOnly(httpOnly);
        bool numeric = false;
        const qint64 expiry = fields[4].toLongLong(&numeric);
        // An expiry of 0, a negative one or one that is no number leaves the date unset, which
        // makes a session cookie.
        if (numeric && expiry > 0)
            cookie.setExpirationDate(QDateTime::fromSecsSinceEpoch(expiry));
        cookies.append(cookie);
    }
    return cookies;
}

QList<QNetworkCookie> read(const QString& path, bool* ok)
{
    QFile file(path);
    const bool opened = file.open(QIODevice::ReadOnly);
    if (ok)
        *ok = opened;
    return opened ? parse(file.readAll()) : QList<QNetworkCookie>();
}

} // namespace NetscapeCookies
