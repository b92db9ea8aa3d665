/*
 * Moves a download's body from an HTTP connection into a part file, on the transfer thread.
 * begin() queues run(), which wires up and starts the HttpGet; onReadyRead() then writes each
 * piece under the mutex shared with the owner, and onFinished() drains the rest and reports the
 * result. A failed write ends the fetch early, and m_writeFailed keeps ended() from being emitted
 * twice.
 */
#include "core/net/bodyfetch.h"

#include "core/files/partfile.h"
#include "core/net/httpget.h"
#include "core/net/transferthread.h"

#include <QThread>
#include <QUrl>

BodyFetch::BodyFetch(std::shared_ptr<Body> body) : m_body(std::move(body))
{
}

BodyFetch::~BodyFetch()
{
    if (m_get)
        m_get->abort();
}

BodyFetch* BodyFetch::create(std::shared_ptr<Body> body)
{
    auto* fetch = new BodyFetch(std::move(body));
    fetch->moveToThread(TransferThread::thread());
    return fetch;
}

void BodyFetch::begin(const QString& address)
{
    QMetaObject::invokeMethod(
        this, [this, address] { run(address); }, Qt::QueuedConnection);
}

void BodyFetch::run(const QString& address)
{
    m_get = new HttpGet(this);
    m_get->setBufferLimit(kReadBufferBytes);
    connect(m_get, &HttpGet::headersReceived, this, [this] {
        emit headersArrived(m_get->status(), m_get->contentLength(), m_get->isEncoded());
    });
    connect(m_get, &HttpGet::readyRead, this, &BodyFetch::onReadyRead);
    connect(m_get, &HttpGet::finished, this, &BodyFetch::onFinished);
    HttpGet::Request request;
    request.url = QUrl(address);
    m_get->start(request);
}

void BodyFetch::onReadyRead()
{
    const QByteArray data = m_get->read(m_get->bytesAvailable());
    if (data.isEmpty() || m_writeFailed)
        return;
    {
        // Held across both the check and the write, so the owner cannot drop the part file halfway
        // through a write.
        const QMutexLocker locker(&m_body->mutex);
        if (!m_body->part)
            return; // the owner stopped the transfer
        if (!m_body->part->write(data))
            m_writeFailed = true;
    }
    if (m_writeFailed) {
        m_get->abort();
        emit ended(false, true, m_total);
        return;
    }
    m_total += data.size();
    // The timer is invalid at first, so the first piece is announced at once; pieces at 0, 20 and
    // 60 ms are announced at 0 and 60.
    if (!m_sinceAnnounced.isValid() || m_sinceAnnounced.elapsed() >= kArrivalIntervalMs) {
        m_sinceAnnounced.start();
        emit bytesArrived(m_total);
    }
}

void BodyFetch::onFinished()
{
    onReadyRead();
    if (m_writeFailed)
        return;
    emit ended(m_get->error() == HttpGet::Error::None, false, m_total);
}
