#include "core/net/controlnetwork.h"

#include "core/net/sharedcookies.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>

namespace ControlNetwork {

QNetworkAccessManager& manager()
{
    // Owned by the application object, so it goes before the network stack is torn down;
    // its cookies are the shared ones of the browser login.
    static QNetworkAccessManager* shared =
        SharedCookies::newAccessManager(QCoreApplication::instance());
    return *shared;
}

} // namespace ControlNetwork
