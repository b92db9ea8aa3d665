#pragma once

#include <QString>
#include <QStringList>

// Fixed facts of the program and the configurable addresses. Addresses default to the
// build settings and can be overridden at run time by environment variables:
//   ZIYUAN_SITE_HOME        home page of the resource site
//   ZIYUAN_DOWNLOAD_PREFIX  download address prefix (ending in "/Download.aspx?SoftID=")
//   ZIYUAN_VENDOR_SITE      vendor web site, ending with "/" (empty: update check off)
//   ZIYUAN_COMPONENT_DOWNLOAD_HOST  host of the runtime component's download page
namespace AppConfig {

QString programTitle();   // "澄岚资源助手"
QString executableName(); // without extension, for the vendor's program page
QString versionText();    // "major.minor.patch"
int versionMajor();
int versionMinor();
int versionPatch();

QString siteHomeAddress();
QString downloadAddressPrefix();
QString vendorSiteAddress();

// The vendor's pages, all below the vendor site; empty when the vendor site is empty, and
// opening an empty address does nothing.
enum class VendorPage { Program, AfterSales, Home1, Home2, CustomSoftware, Tutorials, Product };
QString vendorPage(VendorPage page);
// Host names of the vendor's web sites (for recognising its pages); empty when none.
QStringList vendorDomains();
// Feedback mail address (ZIYUAN_VENDOR_MAIL); empty turns the feedback mail off.
QString vendorFeedbackMail();
// The vendor's instant-messaging contact number (ZIYUAN_VENDOR_CONTACT); may be empty.
QString vendorContactNumber();

// The download page of the runtime component the hint windows point to:
// "https://" + host + "/zh-CN/download/details.aspx?id=21".
QString componentDownloadAddress();

// Overrides for tests and mirrors; an empty value falls back to environment and build setting.
void setSiteHomeAddress(const QString& address);
void setDownloadAddressPrefix(const QString& prefix);
void setVendorSiteAddress(const QString& address);

} // namespace AppConfig
