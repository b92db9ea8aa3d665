/*
 * Builds each page address by appending a relative part to the configured vendor site, and derives
 * the host name from the same setting. The setting is read anew on every call, so an override
 * takes effect at once.
 */
#include "platform/vendorlinks.h"

#include "platform/appconfig.h"

#include <QUrl>

namespace {
QString below(const QString& relative)
{
    const QString site = AppConfig::vendorSiteAddress();
    // Adds no separator, so the site must end with "/"; an empty site yields an empty string, not
    // a bare "service/".
    return site.isEmpty() ? QString() : site + relative;
}
} // namespace

namespace VendorLinks {

QString programPage()
{
    return below(AppConfig::executableName() + QLatin1Char('/'));
}

QString afterSalesPage()
{
    return below(QStringLiteral("service/"));
}

QString customSoftwarePage()
{
    return below(QStringLiteral("custom/"));
}

QString firstHomePage()
{
    return below(QString());
}

QString secondHomePage()
{
    return below(QStringLiteral("shuohe/"));
}

QStringList webDomains()
{
    const QString host = QUrl(AppConfig::vendorSiteAddress()).host();
    // A site without a scheme parses as a path with no host, which gives an empty list.
    return host.isEmpty() ? QStringList() : QStringList{host};
}

bool isVendorAddress(const QString& address)
{
    // An empty domain would be found in every address.
    for (const QString& domain : webDomains()) {
        if (!domain.isEmpty() && address.contains(domain, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

} // namespace VendorLinks
