#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrlQuery>
#include <functional>

// One parsed HTTP request.
struct HttpRequest
{
    QByteArray method;
    QString path;                          // decoded path, without the query
    QUrlQuery query;                       // query items (case as sent)
    QByteArray target;                     // raw request target
    QHash<QByteArray, QByteArray> headers; // lower-case names
    QByteArray body;
    QHash<QString, QString> cookies;

    QByteArray header(const QByteArray& name) const { return headers.value(name.toLower()); }
    QString cookie(const QString& name) const { return cookies.value(name); }
};

// Writes the answer to one request. Handlers may answer at once or later (drips, stalls).
class Responder
{
public:
    explicit Responder(QTcpSocket* socket) : m_socket(socket) {}

    // A complete answer with Content-Length (unless headers already carry their own).
    void send(int status, const QByteArray& reason, const QList<QByteArray>& headers,
              const QByteArray& body);
    void sendHtml(const QString& html, const QList<QByteArray>& extraHeaders = {});
    void redirect(const QByteArray& location, const QList<QByteArray>& extraHeaders = {});
    void notFound();
    // Bytes exactly as given; the connection stays open unless closeAfter.
    void sendRaw(const QByteArray& bytes, bool closeAfter = false);
    void close();
    // Drops the connection with a TCP reset.
    void reset();
    QTcpSocket* socket() const { return m_socket; }

private:
    QPointer<QTcpSocket> m_socket;
};

// The stand-in for the resource site: a small HTTP/1.1 server on 127.0.0.1 whose pages
// are added by route files (search pages, login, download variants).
class FakeSiteServer final : public QObject
{
    Q_OBJECT

public:
    // Return true when the request was answered (or will be answered later).
    using Handler = std::function<bool(const HttpRequest&, Responder&)>;

    explicit FakeSiteServer(QObject* parent = nullptr);
    bool listen(quint16 port);
    quint16 port() const { return m_server.serverPort(); }
    QByteArray baseUrl() const;

    // Routes are tried in the order added; the first whose handler returns true wins.
    void addRoute(Handler handler);
    // Convenience: a handler for one exact path (compared without regard to case).
    void addPath(const QString& path, Handler handler);

private:
    void onNewConnection();
    void onReadyRead(QTcpSocket* socket);
    void dispatch(QTcpSocket* socket, const HttpRequest& request);

    QTcpServer m_server;
    QList<Handler> m_routes;
    QHash<QTcpSocket*, QByteArray> m_buffers;
};
