#pragma once

#include <QList>
#include <QNetworkCookie>
#include <QString>

// Cookies in the Netscape cookies.txt format that browsers and download tools export:
// one cookie a line, seven tab-separated fields (domain, subdomains flag, path, secure flag,
// expiry in Unix seconds, name, value). "#" starts a comment, except the "#HttpOnly_" prefix.
namespace NetscapeCookies {

// ok is false when the file cannot be read. Malformed lines are skipped.
QList<QNetworkCookie> read(const QString& path, bool* ok);
QList<QNetworkCookie> parse(const QByteArray& text);

} // namespace NetscapeCookies
