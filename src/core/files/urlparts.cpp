/*
 * Cuts web addresses apart by searching the text, without validating them. urlRoot keeps the
 * scheme and host; fileNameFromUrl narrows the address step by step to its last path part, hands
 * that out as the name and then reads the extension from it. Both work on the passed text alone
 * and keep no state.
 */
#include "core/files/urlparts.h"

namespace FileUtils {

QString urlRoot(const QString& address)
{
    const QLatin1String schemeEnd("://");
    const qsizetype scheme = address.indexOf(schemeEnd);
    if (scheme >= 0) {
        const qsizetype hostStart = scheme + schemeEnd.size();
        const qsizetype slash = address.indexOf(QLatin1Char('/'), hostStart);
        // With no slash after the host, or one directly after "://", there is nothing to cut and
        // the address comes back whole.
        if (slash > hostStart)
            return address.left(slash);
        return address;
    }
    const qsizetype slash = address.indexOf(QLatin1Char('/'));
    // Without a scheme, a slash within the first three characters is not taken as the end of a
    // host: "host/a" gives "host", but "/a/b" stays as it is.
    if (slash > 2)
        return address.left(slash);
    return address;
}

QString fileNameFromUrl(const QString& address, QString* name)
{
    const QLatin1String schemeEnd("://");
    QString rest = address;
    bool embedded = false;
    const qsizetype scheme = rest.indexOf(schemeEnd);
    if (scheme >= 0) {
        rest = rest.mid(scheme + schemeEnd.size());
        const qsizetype second = rest.indexOf(schemeEnd);
        if (second >= 0) {
            // An address inside the query ("…?u=http://…"): the file part is before it.
            rest = rest.left(second);
            embedded = true;
        }
    }
    rest.replace(QLatin1Char('\\'), QLatin1Char('/'));
    rest = rest.mid(rest.lastIndexOf(QLatin1Char('/')) + 1);

    static const QString stops = QStringLiteral("#\b\t\n\r:*<>|\"'");
    for (qsizetype i = 0; i < rest.size(); ++i) {
        if (stops.contains(rest.at(i))) {
            rest.truncate(i);
            break;
        }
    }

    if (name) {
        const qsizetype at =
            embedded && !rest.isEmpty() ? address.indexOf(rest, 0, Qt::CaseInsensitive) : -1;
        *name = at >= 0 ? address.mid(at) : rest;
    }

    // The query is cut only after *name is set, so the name keeps "?id=3" while the extension is
    // read from "file.asp" alone.
    for (qsizetype i = 0; i < rest.size(); ++i) {
        if (rest.at(i) == QLatin1Char('=') || rest.at(i) == QLatin1Char('?')) {
            rest.truncate(i);
            break;
        }
    }
    const qsizetype dot = rest.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return {};
    const QString extension = rest.mid(dot + 1).trimmed();
    // At most six characters count as an extension: "html" is returned, "torrent" with its seven
    // gives an empty string.
    return extension.size() >= 7 ? QString() : extension;
}

} // namespace FileUtils
