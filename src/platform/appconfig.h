#pragma once

#include <QString>

// Fixed facts of the program and the configurable addresses. Addresses default to the
// build settings and can be overridden at run time by environment variables:
//   ZIYUAN_SITE_HOME        home page of the resource site
//   ZIYUAN_DOWNLOAD_PREFIX  download address prefix (ending in "/Download.aspx?SoftID=")
//   ZIYUAN_VENDOR_SITE      vendor web site, ending with "/" (empty: update check off)
namespace AppConfig {

QString programTitle();      // "澄岚资源助手"
QString executableName();    // without extension, for the vendor's program page
QString versionText();       // "major.minor.patch"
int versionMajor();
int versionMinor();
int versionPatch();

QString siteHomeAddress();
QString downloadAddressPrefix();
QString vendorSiteAddress();

// Overrides for tests and mirrors; an empty value falls back to environment and build setting.
void setSiteHomeAddress(const QString& address);
void setDownloadAddressPrefix(const QString& prefix);
void setVendorSiteAddress(const QString& address);

} // namespace AppConfig
