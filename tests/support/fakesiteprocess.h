#pragma once

#include <QProcess>
#include <QString>

// Starts the local stand-in site on a free loopback port for one test and stops it after.
class FakeSiteProcess
{
public:
    FakeSiteProcess();
    ~FakeSiteProcess();

    // false when the server did not come up within a few seconds
    bool start(const QStringList& extraArguments = {});
    // Another local server that prints "PORT <n>" once it listens (the fault server).
    bool start(const QString& program, const QStringList& arguments);
    quint16 port() const { return m_port; }
    // "http://127.0.0.1:<port>" + path (path starts with "/").
    QString url(const QString& path = QStringLiteral("/")) const;
    // Points the program's site addresses at this server.
    void useAsSite() const;

private:
    QProcess m_process;
    quint16 m_port = 0;
};
