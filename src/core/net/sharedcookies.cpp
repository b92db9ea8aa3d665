#include "core/net/sharedcookies.h"

#include "core/net/sharedcookiejar.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QPointer>

namespace {
QPointer<SharedCookieJar> g_jar;
}

namespace SharedCookies {

SharedCookieJar* jar()
{
    if (!g_jar)
        g_jar = new SharedCookieJar(QCoreApplication::instance());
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

} // namespace SharedCookies
