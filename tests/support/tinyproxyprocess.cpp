#include "support/tinyproxyprocess.h"

#include "support/loopbackport.h"

#include <QFile>
#include <QStandardPaths>

namespace {

QString program()
{
    return QStandardPaths::findExecutable(QStringLiteral("tinyproxy"));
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
    m_port = LoopbackPort::free();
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
    m_process.start(program(), {QStringLiteral("-d"), QStringLiteral("-c"), config.fileName()});
    if (!m_process.waitForStarted(5000))
        return false;
    return LoopbackPort::waitUntilAccepting(m_port, 10000);
}

QByteArray TinyproxyProcess::log() const
{
    QFile file(m_dir.filePath(QStringLiteral("proxy.log")));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
