/*
 * Answers questions about the program's identity and its configured addresses. The addresses are
 * worked out anew at each call, from values set at run time, then the environment, then the build
 * settings, so a change takes effect at the next call. The page addresses and host names of the
 * vendor derive from the one vendor site address. The overrides are plain globals without a lock.
 */
#include "core/base/appconfig.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QUrl>

namespace {
QString g_siteHome;
QString g_downloadPrefix;
QString g_vendorSite;
bool g_vendorOverridden = false;

// Empty text counts as not given in the first two steps. With no override and an environment value
// B, the result is B whatever the build says; an environment variable that is set but empty gives
// the build value.
QString fromOverrideEnvOrBuild(const QString& overrideValue, const char* envName,
                               const char* buildValue)
{
    if (!overrideValue.isEmpty())
        return overrideValue;
    const QString env = qEnvironmentVariable(envName);
    if (!env.isEmpty())
        return env;
    return QString::fromUtf8(buildValue);
}
} // namespace

namespace AppConfig {

QString programTitle()
{
    return QStringLiteral("澄岚资源助手");
}

// Drops the last suffix only: "tool.v2.exe" gives "tool.v2". The name follows a renamed
// executable, and with it the vendor's program page and the registry value used by
// BrowserEmulation.
QString executableName()
{
    const QString path = QCoreApplication::applicationFilePath();
    const QString name = QFileInfo(path).completeBaseName();
    return name.isEmpty() ? QStringLiteral("ziyuan-zhushou") : name;
}

QString versionText()
{
    return QStringLiteral(ZIYUAN_VERSION);
}

int versionMajor()
{
    return ZIYUAN_VERSION_MAJOR;
}

int versionMinor()
{
    return ZIYUAN_VERSION_MINOR;
}

int versionPatch()
{
    return ZIYUAN_VERSION_PATCH;
}

QString siteHomeAddress()
{
    return fromOverrideEnvOrBuild(g_siteHome, "ZIYUAN_SITE_HOME", ZIYUAN_SITE_HOME);
}

QString downloadAddressPrefix()
{
    return fromOverrideEnvOrBuild(g_downloadPrefix, "ZIYUAN_DOWNLOAD_PREFIX",
                                  ZIYUAN_DOWNLOAD_PREFIX);
}

QString vendorSiteAddress()
{
    // The flag decides, not the text: an address set to empty stays empty here, and vendorPage()
    // and vendorDomains() then have nothing to return.
    if (g_vendorOverridden)
        return g_vendorSite;
    return fromOverrideEnvOrBuild({}, "ZIYUAN_VENDOR_SITE", ZIYUAN_VENDOR_SITE);
}

QString vendorPage(VendorPage page)
{
    const QString site = vendorSiteAddress();
    // Without this test the cases below would give bare relative paths such as "help/".
    if (site.isEmpty())
        return {};
    switch (page) {
    case VendorPage::Program:
        // The parts are simply joined, so this relies on the site address ending in "/".
        return site + executableName() + QLatin1Char('/');
    case VendorPage::AfterSales:
        return site + QStringLiteral("service/");
    case VendorPage::Home1:
        return site;
    case VendorPage::Home2:
        return site + QStringLiteral("shuohe/");
    case VendorPage::CustomSoftware:
        return site + QStringLiteral("custom/");
    case VendorPage::Tutorials:
        return site + QStringLiteral("help/");
    case VendorPage::Product:
        return site + QStringLiteral("wordsearch/");
    }
    return {};
}

QStringList vendorDomains()
{
    // QUrl finds no host in an address without a scheme, so such a setting gives an empty list.
    const QString host = QUrl(vendorSiteAddress()).host();
    return host.isEmpty() ? QStringList{} : QStringList{host};
}

QString vendorFeedbackMail()
{
    return qEnvironmentVariable("ZIYUAN_VENDOR_MAIL");
}

QString vendorContactNumber()
{
    return qEnvironmentVariable("ZIYUAN_VENDOR_CONTACT");
}

QString componentDownloadAddress()
{
    // The setting is a bare host name; scheme and path are added below.
    const QString host = fromOverrideEnvOrBuild({}, "ZIYUAN_COMPONENT_DOWNLOAD_HOST",
                                                ZIYUAN_COMPONENT_DOWNLOAD_HOST);
    return QStringLiteral("https://") + host + QStringLiteral("/zh-CN/download/details.aspx?id=21");
}

void setSiteHomeAddress(const QString& address)
{
    g_siteHome = address;
}

void setDownloadAddressPrefix(const QString& prefix)
{
    g_downloadPrefix = prefix;
}

void setVendorSiteAddress(const QString& address)
{
    g_vendorSite = address;
    g_vendorOverridden = true;
}

} // namespace AppConfig
