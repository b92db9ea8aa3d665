/*
 * Cuts a cookie text at semicolons and equals signs and returns the first usable value stored
 * under one fixed name.
 */
#include "core/harvest/siteuserid.h"

#include <QStringList>

namespace SiteUserId {

QString fromCookieText(const QString& cookieText)
{
    const QStringList parts = cookieText.split(QLatin1Char(';'));
    for (const QString& part : parts) {
        // A value that itself holds "=" gives three or more pieces and is skipped.
        const QStringList pieces = part.trimmed().split(QLatin1Char('='));
        if (pieces.size() != 2)
            continue;
        const QString name = pieces[0].trimmed();
        const QString value = pieces[1].trimmed();
        if (name.toLower() == QLatin1String("xk.passport.uid") && !value.isEmpty())
            return value;
    }
    return {};
}

} // namespace SiteUserId
