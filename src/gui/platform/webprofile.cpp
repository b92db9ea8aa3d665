/*
 * Creates the program's browser profile on first use and returns the same one to later callers.
 * Storage, cache and cookie settings are applied before anyone receives it, and the user agent can
 * be switched at run time.
 */
#include "gui/platform/webprofile.h"

#include "core/base/browseremulation.h"
#include "core/base/userpaths.h"
#include "gui/platform/browsercookiemirror.h"

#include <QCoreApplication>
#include <QPointer>
#include <QWebEngineProfile>

namespace {
// Becomes null by itself when the application object deletes the profile.
QPointer<QWebEngineProfile> g_profile;
QString g_engineUserAgent; // the profile's own, before any emulation
} // namespace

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
    // Must be read before setEmulatedBrowser changes the agent, or the original could not be
    // restored.
    g_engineUserAgent = profile->httpUserAgent();
    BrowserCookieMirror::attach(profile->cookieStore());
    return profile;
}

void setEmulatedBrowser(const QString& versionName)
{
    // Fetched first because creating the profile also fills g_engineUserAgent, the fallback when
    // no emulated agent is found.
    QWebEngineProfile* profile = shared();
    const QString emulated = BrowserEmulation::userAgentOf(versionName);
    profile->setHttpUserAgent(emulated.isEmpty() ? g_engineUserAgent : emulated);
}

} // namespace WebProfile
