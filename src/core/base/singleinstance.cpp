#include "core/base/singleinstance.h"

#include <QCryptographicHash>
#include <QLocalSocket>
#include <unistd.h>

namespace {
constexpr int kAnswerWaitMs = 2000;
} // namespace

SingleInstance::SingleInstance(QString name, QObject* parent)
    : QObject(parent), m_name(std::move(name))
{
    connect(&m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* caller = m_server.nextPendingConnection()) {
            connect(caller, &QLocalSocket::disconnected, caller, &QObject::deleteLater);
            caller->disconnectFromServer();
        }
        emit activationRequested();
    });
}

QString SingleInstance::nameFor(const QString& profileFolder)
{
    const QByteArray digest =
        QCryptographicHash::hash(profileFolder.toUtf8(), QCryptographicHash::Sha1).toHex();
    return QStringLiteral("ziyuan-zhushou-%1-%2")
        .arg(QString::number(getuid()), QString::fromLatin1(digest.left(16)));
}

bool SingleInstance::claim()
{
    QLocalSocket probe;
    probe.connectToServer(m_name);
    if (probe.waitForConnected(kAnswerWaitMs)) {
        // The running copy comes to the front on the connection itself.
        probe.disconnectFromServer();
        return false;
    }
    // Nobody answered: whatever socket file is there belongs to a copy that is gone.
    QLocalServer::removeServer(m_name);
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    // Without the socket the program still runs; only the guard is missing.
    m_server.listen(m_name);
    return true;
}
