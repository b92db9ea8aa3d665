#pragma once

#include "download/childprocess.h"

#include <QString>
#include <QStringList>

// What the file server's access log says about the requests of one run.
struct RequestSpan
{
    int requests = 0;
    int proxied = 0; // requests that came through a proxy (a Via header)
    int failed = 0;  // status other than 200
    qint64 bodyBytes = 0;
    double seconds = 0; // first request's start to last request's end
    QString protocol;   // of the last request ("HTTP/1.1", "HTTP/2.0")
};

// A server certificate and its key, for nginx's TLS port.
struct TlsFiles
{
    QString certificate;
    QString key;
};

// A port on 127.0.0.1 that nothing listened on a moment ago.
quint16 freeLoopbackPort();

// Debian's nginx serving a folder on a free loopback port, as a foreground process with its
// own configuration, pid, log and temporary paths under a work folder (for root and other
// users alike). Each request's time goes to an access log, so a run's transfer span can be
// read apart from the start-up of the program that made the requests. Given a certificate,
// it also serves the folder over https on a second port, offering HTTP/2 as sites do.
class NginxServer
{
public:
    bool start(const QString& root, const QString& workFolder, const QStringList& environment,
               const TlsFiles& tls, QString* error);
    void stop();

    quint16 port() const { return m_port; }
    QString address(const QString& path, bool https = false) const;
    // Where the access log ends now; requestsSince() reads what comes after.
    qint64 logOffset() const;
    RequestSpan requestsSince(qint64 offset) const;

private:
    ChildProcess m_process;
    QString m_accessLog;
    quint16 m_port = 0;
    quint16 m_tlsPort = 0;
};

// tinyproxy on a free loopback port with its own configuration, in the foreground.
class TinyProxy
{
public:
    bool start(const QString& workFolder, const QStringList& environment, QString* error);
    void stop();

    quint16 port() const { return m_port; }

private:
    ChildProcess m_process;
    quint16 m_port = 0;
};
