#include "services/controlnetwork.h"

#include "platform/inetcontrol.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>

namespace ControlNetwork {

QNetworkAccessManager& manager()
{
    // Owned by the application object, so it goes before the network stack is torn down.
    static QNetworkAccessManager* shared = [] {
        auto* manager = new QNetworkAccessManager(QCoreApplication::instance());
        // The cookies of the browser login, shared with every transfer.
        QNetworkCookieJar* jar = InetControl::cookieJar();
        manager->setCookieJar(jar);
        jar->setParent(QCoreApplication::instance()); // the jar outlives this manager
        return manager;
    }();
    return *shared;
}

} // namespace ControlNetwork
