/*
 * Asks the system for an unused port and polls a port by connecting to it.
 */
#include "support/loopbackport.h"

#include "core/base/messageloop.h"

#include <QTcpServer>
#include <QTcpSocket>

namespace LoopbackPort {

quint16 free()
{
    QTcpServer probe;
    // Port 0 lets the system choose; the probe releases the port on return.
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

bool waitUntilAccepting(quint16 port, int timeoutMs)
{
    return MessageLoop::waitFor(
        [port] {
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, port);
            return probe.waitForConnected(200);
        },
        timeoutMs);
}

} // namespace LoopbackPort
