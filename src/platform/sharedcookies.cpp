#include "platform/sharedcookies.h"

#include "platform/mirroredcookiejar.h"
#include "platform/webprofile.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QNetworkAccessManager>
#include <QPointer>

namespace {
QPointer<MirroredCookieJar> g_jar;
}

namespace SharedCookies {

QNetworkCookieJar* jar()
{
    if (!g_jar) {
        g_jar = new MirroredCookieJar(QCoreApplication::instance());
        // The browser engine needs a GUI application; a command-line run keeps the jar alone.
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            WebProfile::shared();
    }
    return g_jar;
}

QNetworkAccessManager* newAccessManager(QObject* parent)
{
    auto* manager = new QNetworkAccessManager(parent);
    QNetworkCookieJar* shared = jar();
    QObject* owner = shared->parent();
    manager->setCookieJar(shared);
    // setCookieJar adopts the jar; give it back so it outlives this manager.
    shared->setParent(owner);
    return manager;
}

void attachBrowserStore(QWebEngineCookieStore* store)
{
    static_cast<MirroredCookieJar*>(jar())->attach(store);
}

} // namespace SharedCookies
