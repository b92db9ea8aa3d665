/*
 * Runs entirely on signals in the owner's thread, so that thread's event loop must turn while a
 * browser loads from it. start() hooks up the server, each new socket feeds serve(), and serve()
 * looks the path up in the routes filled by add(). Input is gathered per socket, because a request
 * may arrive in pieces and a kept-open connection may carry several.
 */
#pragma once

#include "support/testbodies.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>

// A small HTTP server on 127.0.0.1 that answers fixed paths with fixed, cacheable
// responses, so a browser fills its disk cache with known bytes.
class CacheTestSite final : public QObject
{
public:
    struct Response
    {
        QByteArray contentType;
        QByteArray body;            // the bytes on the wire
        QByteArray contentEncoding; // empty: none
    };

    bool start()
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // One signal can stand for several waiting connections, hence the loop.
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        // No port is given, so the system picks a free one; url() is meaningful only after this
        // has succeeded.
        return m_server.listen(QHostAddress::LocalHost);
    }
    QString url(const QString& path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path);
    }
    void add(const QByteArray& path, Response response) { m_routes.insert(path, response); }

    static QByteArray gzip(const QByteArray& bytes) { return gzipped(bytes); }

private:
    void serve(QTcpSocket* socket)
    {
        QByteArray& buffer = m_buffers[socket];
        buffer += socket->readAll();
        // Each pass answers one complete request head and removes it; an unfinished head stays in
        // the buffer until more bytes come.
        while (buffer.contains("\r\n\r\n")) {
            const qsizetype end = buffer.indexOf("\r\n\r\n") + 4;
            const QByteArray request = buffer.left(end);
            buffer.remove(0, end);
            // "GET /a.png HTTP/1.1" yields "/a.png". A query string stays part of the path, so the
            // route must have been added with it.
            const QByteArray path = request.split(' ').value(1);
            const auto route = m_routes.constFind(path);
            QByteArray answer;
            if (route == m_routes.cend()) {
                answer = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n";
            } else {
                answer = "HTTP/1.1 200 OK\r\nContent-Type: " + route->contentType +
                         "\r\nCache-Control: public, max-age=86400\r\n";
                if (!route->contentEncoding.isEmpty())
                    answer += "Content-Encoding: " + route->contentEncoding + "\r\n";
                // The length counts the bytes as sent, which for a gzipped body is the compressed
                // size. The client needs it to find the end of the answer, since the connection is
                // not closed.
                answer += "Content-Length: " + QByteArray::number(route->body.size()) + "\r\n\r\n" +
                          route->body;
            }
            socket->write(answer);
        }
    }

    QTcpServer m_server;
    QHash<QByteArray, Response> m_routes;
    QHash<QTcpSocket*, QByteArray> m_buffers;
};
