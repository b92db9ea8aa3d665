#pragma once

#include <QByteArray>
#include <QMutex>
#include <QThread>
#include <atomic>
#include <memory>

// A stand-in proxy on 127.0.0.1 that records the first line of the first request it gets
// and refuses it with 502. It serves on a thread of its own, since a test waits on the
// command line it runs without turning its event loop; it gives up after 60 s.
class RequestLineRecorder
{
public:
    RequestLineRecorder();
    ~RequestLineRecorder();
    Q_DISABLE_COPY_MOVE(RequestLineRecorder)

    // 0 when it could not listen.
    quint16 port() const { return m_port; }
    // The request line without its CR LF, or empty when none came.
    QByteArray requestLine() const;

private:
    quint16 m_port = 0;
    std::atomic<bool> m_stop{false};
    mutable QMutex m_mutex;
    QByteArray m_line;
    std::unique_ptr<QThread> m_thread;
};
