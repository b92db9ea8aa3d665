#include "gui/platform/webprofile.h"

#include "gui/platform/browsercookiemirror.h"
#include "core/base/userpaths.h"

#include <QCoreApplication>
#include <QPointer>
#include <QWebEngineProfile>

namespace {
QPointer<QWebEngineProfile> g_profile;
}

namespace WebProfile {

QWebEngineProfile* shared()
{
    if (g_profile)
        return g_profile;
    // Owned by the application object, so it outlives every page of every window.
    auto* profile = new QWebEngineProfile(QStringLiteral("ziyuan"), QCoreApplication::instance());
    profile->setPersistentStoragePath(UserPaths::webProfileFolder());
    profile->setCachePath(UserPaths::webCacheFolder());
    profile->setHttpCacheType(QWebEngineProfile::DiskHttpCache);
    profile->setPersistentCookiesPolicy(QWebEngineProfile::AllowPersistentCookies);
    g_profile = profile;
    BrowserCookieMirror::attach(profile->cookieStore());
    return profile;
}

} // namespace WebProfile
