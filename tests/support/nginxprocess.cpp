#include "support/nginxprocess.h"

#include "support/loopbackport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <unistd.h>

namespace {

QString program()
{
    QString found = QStandardPaths::findExecutable(QStringLiteral("nginx"));
    if (found.isEmpty())
        found =
            QStandardPaths::findExecutable(QStringLiteral("nginx"), {QStringLiteral("/usr/sbin")});
    return found;
}

} // namespace

NginxProcess::~NginxProcess()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
    }
}

bool NginxProcess::isInstalled()
{
    return !program().isEmpty();
}

QString NginxProcess::logPath() const
{
    return m_dir.filePath(QStringLiteral("access.log"));
}

bool NginxProcess::start(const QString& root, const QByteArray& limitRate)
{
    if (!isInstalled() || !m_dir.isValid())
        return false;
    m_port = LoopbackPort::free();
    const QByteArray work = m_dir.path().toUtf8();
    QByteArray config;
    // Started by root, the workers would run as "nobody", who cannot read a private folder.
    if (geteuid() == 0)
        config += "user root;\n";
    config += "daemon off;\nworker_processes 1;\npid \"" + work +
              "/nginx.pid\";\n"
              "error_log \"" +
              work +
              "/error.log\" warn;\n"
              "events { worker_connections 256; }\n"
              "http {\n"
              "  default_type application/octet-stream;\n"
              "  log_format requests '$uri $status $body_bytes_sent \"$http_range\"';\n"
              "  access_log \"" +
              work + "/access.log\" requests;\n";
    for (const char* temp : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"})
        config += QByteArray("  ") + temp + "_temp_path \"" + work + "/" + temp + "\";\n";
    if (!limitRate.isEmpty())
        config += "  limit_rate " + limitRate + ";\n";
    config += "  server { listen 127.0.0.1:" + QByteArray::number(m_port) + "; root \"" +
              QDir(root).absolutePath().toUtf8() + "\"; }\n}\n";
    QFile file(m_dir.filePath(QStringLiteral("nginx.conf")));
    if (!file.open(QIODevice::WriteOnly) || file.write(config) != config.size())
        return false;
    file.close();
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(program(), {QStringLiteral("-p"), m_dir.path(), QStringLiteral("-e"),
                                m_dir.filePath(QStringLiteral("error.log")), QStringLiteral("-c"),
                                file.fileName()});
    if (!m_process.waitForStarted(5000))
        return false;
    return LoopbackPort::waitUntilAccepting(m_port, 10000);
}

QString NginxProcess::url(const QString& path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path);
}

qint64 NginxProcess::logOffset() const
{
    return QFileInfo(logPath()).size();
}

QList<NginxProcess::Request> NginxProcess::requestsSince(qint64 offset) const
{
    QList<Request> requests;
    QFile log(logPath());
    if (!log.open(QIODevice::ReadOnly) || !log.seek(offset))
        return requests;
    for (const QByteArray& line : log.readAll().split('\n')) {
        // <path> <status> <body bytes> "<range>"
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() < 4)
            continue;
        Request request;
        request.path = fields[0];
        request.status = fields[1].toInt();
        request.bodyBytes = fields[2].toLongLong();
        request.range = fields.mid(3).join(' ');
        request.range = request.range.mid(1, request.range.size() - 2);
        if (request.range == "-")
            request.range.clear();
        requests << request;
    }
    return requests;
}
