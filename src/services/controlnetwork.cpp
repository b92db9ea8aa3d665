#include "services/controlnetwork.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>

namespace ControlNetwork {

QNetworkAccessManager& manager()
{
    // Owned by the application object, so it goes before the network stack is torn down.
    static QNetworkAccessManager* shared = new QNetworkAccessManager(QCoreApplication::instance());
    return *shared;
}

} // namespace ControlNetwork
