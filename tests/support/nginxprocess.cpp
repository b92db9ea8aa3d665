/*
 * Runs nginx from a private temporary folder that holds its configuration, logs and scratch files.
 * The public start() overloads both lead to the private one, which writes the configuration,
 * launches the program and returns once the port takes connections. A test then notes logOffset(),
 * makes its requests and gets them back from requestsSince(), which parses the log format set in
 * the configuration, so the two must change together.
 */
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
    // The search path of an ordinary user often lacks /usr/sbin, so that folder is tried as well.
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
        // A polite stop comes first so that the master process can end its worker; it is killed
        // only after 5 s. This runs before the temporary folder is removed.
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
    }
}

bool NginxProcess::isInstalled()
{
    return !program().isEmpty();
}

bool NginxProcess::hasHttp2()
{
    if (!isInstalled())
        return false;
    QProcess nginx;
    // nginx prints its build options on the error channel, so both channels are merged before
    // reading.
    nginx.setProcessChannelMode(QProcess::MergedChannels);
    nginx.start(program(), {QStringLiteral("-V")});
    return nginx.waitForFinished(10000) && nginx.readAll().contains("--with-http_v2_module");
}

QString NginxProcess::logPath() const
{
    return m_dir.filePath(QStringLiteral("access.log"));
}

bool NginxProcess::start(const QString& root, const QByteArray& limitRate)
{
    return start(root, limitRate, nullptr);
}

bool NginxProcess::start(const QString& root, const Tls& tls)
{
    return start(root, {}, &tls);
}

bool NginxProcess::start(const QString& root, const QByteArray& limitRate, const Tls* tls)
{
    if (!isInstalled() || !m_dir.isValid())
        return false;
    // Remembered for url(), which chooses the scheme by it.
    m_tls = tls != nullptr;
    m_port = LoopbackPort::free();
    const QByteArray work = m_dir.path().toUtf8();
    QByteArray config;
    // Started by root, the workers would run as "nobody", who cannot read a private folder.
    if (geteuid() == 0)
        config += "user root;\n";
    // "daemon off" keeps nginx as the direct child; otherwise the started process would exit at
    // once and m_process could no longer stop the server.
    config += "daemon off;\nworker_processes 1;\npid \"" + work +
              "/nginx.pid\";\n"
              "error_log \"" +
              work +
              "/error.log\" warn;\n"
              "events { worker_connections 256; }\n"
              "http {\n"
              "  default_type application/octet-stream;\n"
              "  log_format requests '$uri $status $body_bytes_sent $server_protocol "
              "\"$http_range\"';\n"
              "  access_log \"" +
              work + "/access.log\" requests;\n";
    // Scratch folders move into the work folder too, since the built-in locations may not be
    // writable for the user running the tests.
    for (const char* temp : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"})
        config += QByteArray("  ") + temp + "_temp_path \"" + work + "/" + temp + "\";\n";
    // Without a limit the directive is left out altogether.
    if (!limitRate.isEmpty())
        config += "  limit_rate " + limitRate + ";\n";
    // nginx 1.22 names HTTP/2 on the listen line (newer ones also take "http2 on;").
    const QByteArray listen = "127.0.0.1:" + QByteArray::number(m_port) +
                              (tls ? (tls->http2 ? " ssl http2" : " ssl") : "");
    config += "  server {\n    listen " + listen + ";\n    root \"" +
              QDir(root).absolutePath().toUtf8() + "\";\n";
    if (tls)
        config += "    ssl_certificate \"" + tls->certificateFile.toUtf8() +
                  "\";\n    ssl_certificate_key \"" + tls->keyFile.toUtf8() + "\";\n";
    config += "  }\n}\n";
    QFile file(m_dir.filePath(QStringLiteral("nginx.conf")));
    if (!file.open(QIODevice::WriteOnly) || file.write(config) != config.size())
        return false;
    // Closing flushes the configuration to disk before nginx reads it.
    file.close();
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // -e names the error log for the time before the configuration has been read, when the
    // built-in path would be used.
    m_process.start(program(), {QStringLiteral("-p"), m_dir.path(), QStringLiteral("-e"),
                                m_dir.filePath(QStringLiteral("error.log")), QStringLiteral("-c"),
                                file.fileName()});
    if (!m_process.waitForStarted(5000))
        return false;
    // A started process need not be listening yet, so success means that a connection was
    // accepted.
    return LoopbackPort::waitUntilAccepting(m_port, 10000);
}

QString NginxProcess::url(const QString& path) const
{
    return QStringLiteral("%1://127.0.0.1:%2%3")
        .arg(m_tls ? QStringLiteral("https") : QStringLiteral("http"))
        .arg(m_port)
        .arg(path);
}

qint64 NginxProcess::logOffset() const
{
    // A log that does not exist yet has size 0, so reading then begins at its start.
    return QFileInfo(logPath()).size();
}

QList<NginxProcess::Request> NginxProcess::requestsSince(qint64 offset) const
{
    QList<Request> requests;
    QFile log(logPath());
    if (!log.open(QIODevice::ReadOnly) || !log.seek(offset))
        return requests;
    for (const QByteArray& line : log.readAll().split('\n')) {
        // <path> <status> <body bytes> <protocol> "<range>"
        const QList<QByteArray> fields = line.split(' ');
        // Also drops the empty piece that follows the last newline.
        if (fields.size() < 5)
            continue;
        Request request;
        request.path = fields[0];
        request.status = fields[1].toInt();
        request.bodyBytes = fields[2].toLongLong();
        request.protocol = fields[3];
        // A range list may contain spaces ("bytes=0-1, 5-6"), so all remaining pieces are joined
        // again. Then the quotes are cut off: "bytes=0-99" is 12 characters with them and 10
        // without.
        request.range = fields.mid(4).join(' ');
        request.range = request.range.mid(1, request.range.size() - 2);
        // nginx logs "-" for a header that was not sent.
        if (request.range == "-")
            request.range.clear();
        requests << request;
    }
    return requests;
}
