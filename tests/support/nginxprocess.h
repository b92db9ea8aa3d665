#pragma once

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QTemporaryDir>

// A real web server (Debian's nginx) serving a folder on a free loopback port for one test,
// in the foreground with its own configuration; every request goes to an access log that
// the test reads. Stopped when the object goes.
class NginxProcess
{
public:
    // One line of the access log.
    struct Request
    {
        QByteArray path;
        int status = 0;
        qint64 bodyBytes = 0;
        QByteArray protocol; // "HTTP/1.1", "HTTP/2.0"
        QByteArray range;    // the Range header, empty when none was sent
    };
    // Serving https with a certificate (and offering HTTP/2 through ALPN when asked).
    struct Tls
    {
        QString certificateFile;
        QString keyFile;
        bool http2 = false;
    };

    ~NginxProcess();

    static bool isInstalled();
    // True when this nginx was built with HTTP/2.
    static bool hasHttp2();
    // limitRate: bytes per second and connection ("512k"), empty for no limit. False when
    // nginx is missing or did not come up within a few seconds.
    bool start(const QString& root, const QByteArray& limitRate = {});
    bool start(const QString& root, const Tls& tls);
    quint16 port() const { return m_port; }
    QString url(const QString& path) const;
    // Where the log ends now; requestsSince() reads the requests logged after it.
    qint64 logOffset() const;
    QList<Request> requestsSince(qint64 offset) const;

private:
    QString logPath() const;
    bool start(const QString& root, const QByteArray& limitRate, const Tls* tls);

    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_port = 0;
    bool m_tls = false;
};
