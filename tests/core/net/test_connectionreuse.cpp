#include "core/files/partfile.h"
#include "core/net/connectionpool.h"
#include "core/net/downloader.h"
#include "core/net/httpget.h"
#include "support/testenvironment.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

namespace {

// A server on 127.0.0.1 that answers "GET /N" with N bytes of 'x' over HTTP/1.1 and counts
// the connections it accepts. How it treats a connection after an answer is its manner.
class KeepAliveServer : public QObject
{
public:
    enum class Manner {
        Keeps,             // serves request after request on one connection
        SaysClose,         // answers with "Connection: close" and closes
        DropsNextRequest,  // keeps the connection quietly, then drops it at the next request
        SendsPastTheLength // one byte more than the Content-Length it announces
    };

    explicit KeepAliveServer(Manner manner) : m_manner(manner)
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                ++m_connections;
                auto answered = std::make_shared<int>(0);
                connect(socket, &QTcpSocket::readyRead, socket,
                        [this, socket, answered] { serve(socket, answered); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        m_server.listen(QHostAddress::LocalHost);
    }

    QString url(int length) const
    {
        return QStringLiteral("http://127.0.0.1:%1/%2").arg(m_server.serverPort()).arg(length);
    }
    int connections() const { return m_connections; }

private:
    void serve(QTcpSocket* socket, const std::shared_ptr<int>& answered)
    {
        QByteArray& request = m_pending[socket];
        request += socket->readAll();
        const qsizetype end = request.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QByteArray line = request.left(request.indexOf("\r\n"));
        request.remove(0, end + 4);
        if (m_manner == Manner::DropsNextRequest && *answered > 0) {
            socket->abort();
            return;
        }
        const int length = line.split(' ').value(1).mid(1).toInt();
        QByteArray answer = "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(length) +
                            "\r\nContent-Type: application/octet-stream\r\n";
        if (m_manner == Manner::SaysClose)
            answer += "Connection: close\r\n";
        answer += "\r\n" + QByteArray(length, 'x');
        if (m_manner == Manner::SendsPastTheLength)
            answer += 'y';
        socket->write(answer);
        ++*answered;
        if (m_manner == Manner::SaysClose)
            socket->disconnectFromHost();
    }

    Manner m_manner;
    QTcpServer m_server;
    QHash<QTcpSocket*, QByteArray> m_pending;
    int m_connections = 0;
};

// GETs the address and gives the body, or "(failed)".
QByteArray fetch(const QString& address)
{
    HttpGet get;
    QSignalSpy finished(&get, &HttpGet::finished);
    HttpGet::Request request;
    request.url = QUrl(address);
    get.start(request);
    if (!finished.wait(10000) || get.error() != HttpGet::Error::None)
        return "(failed)";
    return get.read(get.bytesAvailable());
}

} // namespace

class TestConnectionReuse : public QObject
{
    Q_OBJECT

private slots:
    void sequentialRequests_data()
    {
        QTest::addColumn<int>("manner");
        QTest::addColumn<int>("connections");
        QTest::newRow("kept open: one connection for all")
            << int(KeepAliveServer::Manner::Keeps) << 1;
        QTest::newRow("Connection: close: one each")
            << int(KeepAliveServer::Manner::SaysClose) << 3;
        QTest::newRow("dropped at the next request: sent again on a new one")
            << int(KeepAliveServer::Manner::DropsNextRequest) << 3;
        QTest::newRow("bytes past the answer: not used again")
            << int(KeepAliveServer::Manner::SendsPastTheLength) << 3;
    }

    // Whatever the server does with the connection, every answer arrives whole and right.
    void sequentialRequests()
    {
        QFETCH(int, manner);
        QFETCH(int, connections);
        KeepAliveServer server{KeepAliveServer::Manner(manner)};
        for (int length : {1000, 20000, 5})
            QCOMPARE(fetch(server.url(length)), QByteArray(length, 'x'));
        QCOMPARE(server.connections(), connections);
    }

    // A kept connection serves only its own place, and goes once the server closes it.
    void idleConnection_keptForItsPlaceUntilClosed()
    {
        auto* server = new KeepAliveServer(KeepAliveServer::Manner::Keeps);
        QCOMPARE(fetch(server->url(10)), QByteArray(10, 'x'));
        ConnectionPool* pool = ConnectionPool::forThisThread();
        QCOMPARE(pool->idleCount(), 1);
        QVERIFY(!pool->take(QStringLiteral("http://127.0.0.1:1"), this));
        QCOMPARE(pool->idleCount(), 1);
        delete server; // closes its connections
        QTRY_COMPARE(pool->idleCount(), 0);
    }

    // The parallel road's transfers, on their own thread, keep their connections too.
    void downloads_shareConnections()
    {
        QTemporaryDir dir;
        KeepAliveServer server{KeepAliveServer::Manner::Keeps};
        for (int i = 0; i < 3; ++i) {
            Downloader control;
            QSignalSpy complete(&control, &Downloader::DownloadComplete);
            const QString target = dir.filePath(QStringLiteral("f%1.bin").arg(i));
            control.BeginDownload(server.url(3000 + i), target);
            QVERIFY(complete.wait(10000));
            QFile file(target);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), QByteArray(3000 + i, 'x'));
        }
        QCOMPARE(server.connections(), 1);
    }
};

ZIYUAN_CORE_TEST_MAIN(TestConnectionReuse)
#include "test_connectionreuse.moc"
