/*
 * Runs tinyproxy as a child process. start() picks a port, writes a configuration into the
 * temporary folder, launches the program and waits for the port to answer. log() reads the file
 * which that configuration names.
 */
#include "support/tinyproxyprocess.h"

#include "core/base/messageloop.h"

#include <QFile>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>

namespace {

QString program()
{
    return QStandardPaths::findExecutable(QStringLiteral("tinyproxy"));
}

quint16 freePort()
{
    // Port 0 makes the system pick an unused port; the probe closes on return, so tinyproxy can
    // bind that number.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

} // namespace

TinyproxyProcess::~TinyproxyProcess()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
    }
}

bool TinyproxyProcess::isInstalled()
{
    return !program().isEmpty();
}

bool TinyproxyProcess::start(const QByteArray& login)
{
    if (!isInstalled() || !m_dir.isValid())
        return false;
    m_port = freePort();
    QFile config(m_dir.filePath(QStringLiteral("tinyproxy.conf")));
    if (!config.open(QIODevice::WriteOnly))
        return false;
    config.write("Port " + QByteArray::number(m_port) +
                 "\nListen 127.0.0.1\nTimeout 30\nLogFile \"" +
                 m_dir.filePath(QStringLiteral("proxy.log")).toUtf8() +
                 "\"\nLogLevel Info\nAllow 127.0.0.1\nMaxClients 20\n");
    if (!login.isEmpty())
        config.write("BasicAuth " + login + "\n");
    config.close();
    // -d keeps tinyproxy in the foreground, so m_process stays the proxy itself and the destructor
    // can stop it.
    m_process.start(program(), {QStringLiteral("-d"), QStringLiteral("-c"), config.fileName()});
    if (!m_process.waitForStarted(5000))
        return false;
    // A started process may not be listening yet; only a successful connection counts as ready.
    const quint16 port = m_port;
    return MessageLoop::waitFor(
        [port] {
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, port);
            return probe.waitForConnected(200);
        },
        10000);
}

QByteArray TinyproxyProcess::log() const
{
    QFile file(m_dir.filePath(QStringLiteral("proxy.log")));
    // An unopenable log gives the same empty result as an empty one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
