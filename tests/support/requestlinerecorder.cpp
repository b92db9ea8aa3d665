/*
 * The constructor starts a thread that owns the server and its sockets and serves one connection
 * at a time with blocking waits, so no event loop is needed. The thread stores the first request
 * line under the mutex, where requestLine() reads it from the test's thread. The destructor raises
 * the stop flag and waits for the thread.
 */
#include "support/requestlinerecorder.h"

#include <QDeadlineTimer>
#include <QSemaphore>
#include <QTcpServer>
#include <QTcpSocket>

namespace {
constexpr int kLifetimeMs = 60000;
// Waits are cut into slices this long so that the stop flag is noticed soon.
constexpr int kPollMs = 50;
constexpr qsizetype kMaxHead = 64 * 1024;
} // namespace

RequestLineRecorder::RequestLineRecorder()
{
    // The thread uses this local by reference. Blocking in acquire() keeps it alive until the
    // release and ensures that m_port is set before anyone reads it.
    QSemaphore listening;
    m_thread.reset(QThread::create([this, &listening] {
        QTcpServer server;
        server.listen(QHostAddress::LocalHost);
        m_port = server.serverPort();
        listening.release();
        const QDeadlineTimer deadline(kLifetimeMs);
        while (!m_stop && !deadline.hasExpired()) {
            if (!server.waitForNewConnection(kPollMs))
                continue;
            const std::unique_ptr<QTcpSocket> socket(server.nextPendingConnection());
            QByteArray head;
            while (!head.contains("\r\n\r\n") && head.size() < kMaxHead && !m_stop &&
                   !deadline.hasExpired() && socket->state() == QAbstractSocket::ConnectedState) {
                if (socket->waitForReadyRead(kPollMs))
                    head += socket->readAll();
            }
            if (head.isEmpty())
                continue; // a probe that only connected
            {
                const QMutexLocker locker(&m_mutex);
                // Later requests get the same 502 but leave the first line in place.
                if (m_line.isEmpty())
                    m_line = head.left(head.indexOf("\r\n"));
            }
            socket->write("HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n"
                          "Connection: close\r\n\r\n");
            socket->waitForBytesWritten(1000);
            socket->disconnectFromHost();
        }
    }));
    m_thread->start();
    listening.acquire();
}

RequestLineRecorder::~RequestLineRecorder()
{
    m_stop = true;
    // The thread uses the mutex and the line, so it must have ended before the members go.
    m_thread->wait();
}

QByteArray RequestLineRecorder::requestLine() const
{
    const QMutexLocker locker(&m_mutex);
    return m_line;
}
