#pragma once

#include <QByteArray>
#include <QProcess>
#include <QTemporaryDir>

// A real HTTP proxy (Debian's tinyproxy) on a free loopback port for one test, with its
// own configuration and log; stopped when the object goes.
class TinyproxyProcess
{
public:
    ~TinyproxyProcess();

    static bool isInstalled();
    // False when it is missing or did not come up within a few seconds. With a login
    // ("user password") the proxy asks for it (Basic authentication).
    bool start(const QByteArray& login = {});
    quint16 port() const { return m_port; }
    // What the proxy has logged so far (its requests show here).
    QByteArray log() const;

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_port = 0;
};
