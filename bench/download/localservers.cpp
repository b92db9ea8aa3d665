/*
 * Runs nginx and tinyproxy as child processes on loopback ports, and works out from nginx's access
 * log what a group of requests did. Each start() picks a free port, writes a configuration into
 * the work folder, launches the server and returns true only once the port takes connections. It
 * also sets the port and log path that the other methods use, so it has to come first. To measure
 * a run, take logOffset() before it and pass that value to requestsSince() afterwards.
 */
#include "download/localservers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Applies to each wait for a port, so nginx with TLS can use it twice.
constexpr double kStartSeconds = 10;

// Port and address go into the structure in network byte order. Port 0 is used with bind to let
// the system choose.
sockaddr_in loopback(quint16 port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

bool accepts(quint16 port)
{
    const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket < 0)
        return false;
    const sockaddr_in address = loopback(port);
    // A successful connect is proof enough that the server listens; no request is sent.
    const bool connected =
        ::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(socket);
    return connected;
}

// Waits until the server takes connections; false when it ended or the time ran out.
bool waitUntilListening(ChildProcess& process, quint16 port)
{
    const double deadline = monotonicSeconds() + kStartSeconds;
    while (monotonicSeconds() < deadline) {
        // Checked before the port, so a server that quits over its configuration is reported at
        // once and not after the full ten seconds.
        if (!process.isRunning())
            return false;
        if (accepts(port))
            return true;
        // Twenty milliseconds between tries means at most about 500 tries in the ten seconds.
        usleep(20 * 1000);
    }
    return false;
}

bool writeText(const QString& path, const QString& text)
{
    QFile file(path);
    // Compares sizes in UTF-8 bytes, since a path with characters outside ASCII has more bytes
    // than the string has characters.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(text.toUtf8()) == text.toUtf8().size();
}

QString readTail(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Keeps an error message short: of a 5000-byte log, reading starts at byte 3000. A file that
    // cannot be opened gives an empty text.
    if (file.size() > 2000)
        file.seek(file.size() - 2000);
    return QString::fromLocal8Bit(file.readAll()).trimmed();
}

} // namespace

quint16 freeLoopbackPort()
{
    const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket < 0)
        return 0;
    sockaddr_in address = loopback(0);
    socklen_t length = sizeof address;
    quint16 port = 0;
    // Binding to port 0 makes the system assign a free port, and getsockname reads back which one.
    // If either call fails, the port stays 0.
    if (::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(socket);
    // The socket is closed by now, as the server could not bind the port otherwise. Nothing
    // reserves the number until then, so use it soon.
    return port;
}

bool NginxServer::start(const QString& root, const QString& workFolder,
                        const QStringList& environment, const TlsFiles& tls, QString* error)
{
    const QDir work(workFolder);
    // Creates the work folder too if needed; nginx makes its own folders below temp but not temp
    // itself.
    work.mkpath(QStringLiteral("temp"));
    m_accessLog = work.filePath(QStringLiteral("access.log"));
    m_port = freeLoopbackPort();
    // Port 0 stands for "no TLS": the second server block then stays empty and start() does not
    // wait for that port.
    m_tlsPort = tls.certificate.isEmpty() ? 0 : freeLoopbackPort();
    const QString tlsServer =
        m_tlsPort == 0 ? QString()
                       : QStringLiteral("    server {\n"
                                        "        listen 127.0.0.1:%1 ssl http2;\n"
                                        "        ssl_certificate \"%2\";\n"
                                        "        ssl_certificate_key \"%3\";\n"
                                        "        root \"%4\";\n"
                                        "    }\n")
                             .arg(QString::number(m_tlsPort), tls.certificate, tls.key, root);
    const QString configPath = work.filePath(QStringLiteral("nginx.conf"));
    const QString errorLog = work.filePath(QStringLiteral("error.log"));
    const QString temp = work.filePath(QStringLiteral("temp"));
    QString config;
    // Started by root, the master would hand the workers to "nobody", who cannot read a
    // private scratch folder; any other user keeps its own identity.
    if (geteuid() == 0)
        config += QStringLiteral("user root;\n");
    // "daemon off" keeps the nginx master as the direct child, so that isRunning() and stop() act
    // on the server itself. requestsSince() reads the log fields by position, so a change to
    // log_format must be made there as well. The temp paths keep nginx out of system folders that
    // an ordinary user may not write to. All the values go to one arg() call, which replaces the
    // markers in a single pass, so a "%1" inside a path is left alone.
    config +=
        QStringLiteral("daemon off;\n"
                       "worker_processes 2;\n"
                       "pid \"%1/nginx.pid\";\n"
                       "error_log \"%2\" warn;\n"
                       "events { worker_connections 1024; }\n"
                       "http {\n"
                       "    default_type application/octet-stream;\n"
                       "    sendfile on;\n"
                       "    tcp_nopush on;\n"
                       "    keepalive_requests 100000;\n"
                       "    log_format timing '$msec $request_time $status $body_bytes_sent "
                       "\"$http_via\" $server_protocol';\n"
                       "    access_log \"%3\" timing;\n"
                       "    client_body_temp_path \"%4/body\";\n"
                       "    proxy_temp_path \"%4/proxy\";\n"
                       "    fastcgi_temp_path \"%4/fastcgi\";\n"
                       "    uwsgi_temp_path \"%4/uwsgi\";\n"
                       "    scgi_temp_path \"%4/scgi\";\n"
                       "    server {\n"
                       "        listen 127.0.0.1:%5;\n"
                       "        root \"%6\";\n"
                       "    }\n"
                       "%7"
                       "}\n")
            .arg(workFolder, errorLog, m_accessLog, temp, QString::number(m_port), root, tlsServer);
    if (!writeText(configPath, config)) {
        *error = QStringLiteral("cannot write ") + configPath;
        return false;
    }
    Command command;
    // The -e option names the error log for the time before the configuration has been read, so
    // early failures also reach the message built below.
    command.arguments = {QStringLiteral("nginx"),
                         QStringLiteral("-p"),
                         workFolder,
                         QStringLiteral("-e"),
                         errorLog,
                         QStringLiteral("-c"),
                         configPath};
    command.environment = environment;
    command.errorPath = work.filePath(QStringLiteral("nginx.stderr"));
    // The checks stop at the first failure. Calling stop() is fine even if the process never
    // started, since it returns when there is no child.
    if (!m_process.start(command) || !waitUntilListening(m_process, m_port) ||
        (m_tlsPort != 0 && !waitUntilListening(m_process, m_tlsPort))) {
        *error = QStringLiteral("nginx did not start: ") + readTail(command.errorPath) + u' ' +
                 readTail(errorLog);
        m_process.stop(SIGKILL, 2);
        return false;
    }
    return true;
}

void NginxServer::stop()
{
    // SIGQUIT asks nginx for a graceful end in which open requests are finished; after ten seconds
    // wait() kills the master.
    m_process.stop(SIGQUIT, 10);
}

QString NginxServer::address(const QString& path, bool https) const
{
    return https ? QStringLiteral("https://127.0.0.1:%1/%2").arg(m_tlsPort).arg(path)
                 : QStringLiteral("http://127.0.0.1:%1/%2").arg(m_port).arg(path);
}

qint64 NginxServer::logOffset() const
{
    // The size in bytes is where the next log line will begin. It is 0 while there is no log.
    return QFileInfo(m_accessLog).size();
}

RequestSpan NginxServer::requestsSince(qint64 offset) const
{
    RequestSpan span;
    QFile log(m_accessLog);
    // An unreadable log gives an empty span, which looks the same as one without requests.
    if (!log.open(QIODevice::ReadOnly) || !log.seek(offset))
        return span;
    double first = 0;
    double last = 0;
    for (const QByteArray& line : log.readAll().split('\n')) {
        // "<end time> <seconds taken> <status> <body bytes> "<via>" <protocol>"
        const QList<QByteArray> fields = line.split(' ');
        // Skips the empty piece after the final newline, and lines too short to hold the fields
        // read below.
        if (fields.size() < 5)
            continue;
        const double end = fields[0].toDouble();
        // The log gives the end time and the duration: 100.5 and 0.2 mean a start at 100.3.
        const double start = end - fields[1].toDouble();
        // The first request sets both bounds, since the initial 0 would otherwise win every qMin.
        first = span.requests == 0 ? start : qMin(first, start);
        last = span.requests == 0 ? end : qMax(last, end);
        ++span.requests;
        // Each status other than 200 counts as failed, including redirects and 206 partial
        // answers.
        if (fields[2] != "200")
            ++span.failed;
        span.bodyBytes += fields[3].toLongLong();
        // nginx writes "-" for a header that was not sent, so anything else means that the request
        // came through a proxy. A Via value with spaces is split up, but its first piece still
        // differs.
        if (fields[4] != "\"-\"")
            ++span.proxied;
        span.protocol = QString::fromLatin1(fields.value(5));
    }
    // Runs from the earliest start to the latest end, so overlapping requests count once: 100.3 to
    // 100.5 and 100.4 to 100.9 give 0.6 s, not 0.7.
    span.seconds = last - first;
    return span;
}

bool TinyProxy::start(const QString& workFolder, const QStringList& environment, QString* error)
{
    const QDir work(workFolder);
    // Creates the work folder itself, which must exist before the configuration can be written.
    work.mkpath(QStringLiteral("."));
    m_port = freeLoopbackPort();
    const QString configPath = work.filePath(QStringLiteral("tinyproxy.conf"));
    // Listens on loopback and accepts clients from there only.
    const QString config =
        QStringLiteral("Port %1\n"
                       "Listen 127.0.0.1\n"
                       "Timeout 600\n"
                       "MaxClients 100\n"
                       "LogLevel Error\n"
                       "LogFile \"%2\"\n"
                       "Allow 127.0.0.1\n")
            .arg(QString::number(m_port), work.filePath(QStringLiteral("tinyproxy.log")));
    if (!writeText(configPath, config)) {
        *error = QStringLiteral("cannot write ") + configPath;
        return false;
    }
    Command command;
    // The -d option keeps tinyproxy in the foreground; as a daemon it would leave the child that
    // isRunning() and stop() follow.
    command.arguments = {QStringLiteral("tinyproxy"), QStringLiteral("-d"), QStringLiteral("-c"),
                         configPath};
    command.environment = environment;
    command.errorPath = work.filePath(QStringLiteral("tinyproxy.stderr"));
    if (!m_process.start(command) || !waitUntilListening(m_process, m_port)) {
        *error = QStringLiteral("tinyproxy did not start: ") + readTail(command.errorPath);
        m_process.stop(SIGKILL, 2);
        return false;
    }
    return true;
}

void TinyProxy::stop()
{
    // SIGTERM asks for a normal end; after five seconds wait() kills the process.
    m_process.stop(SIGTERM, 5);
}
