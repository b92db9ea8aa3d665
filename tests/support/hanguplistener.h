#pragma once

#include <QTcpServer>
#include <QTcpSocket>

// A listener on 127.0.0.1 that is no server at all: it accepts connections, hangs up at once
// and counts them, so a request that cannot succeed still shows where it went.
class HangUpListener final : public QTcpServer
{
public:
    HangUpListener()
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = nextPendingConnection()) {
                ++m_connections;
                socket->abort();
                socket->deleteLater();
            }
        });
        listen(QHostAddress::LocalHost);
    }

    int connections() const { return m_connections; }

private:
    int m_connections = 0;
};
