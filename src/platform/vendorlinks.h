#pragma once

#include <QString>
#include <QStringList>

// The vendor's pages that the windows' help menus open. They all lie below the vendor web
// site (AppConfig::vendorSiteAddress); when that is empty every address here is empty and
// the menu items do nothing.
namespace VendorLinks {

QString programPage();        // site + executable name + "/"
QString afterSalesPage();     // "售后服务"
QString customSoftwarePage(); // "软件定制"
QString firstHomePage();      // "澄岚软件"
QString secondHomePage();     // "朔禾软件"
// Host names of the vendor's web sites (none when the site is not set).
QStringList webDomains();
// True when the address lies on one of the vendor's web sites (case-insensitive).
bool isVendorAddress(const QString& address);

} // namespace VendorLinks
