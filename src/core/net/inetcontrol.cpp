#include "core/net/inetcontrol.h"

#include "core/base/clock.h"
#include "core/base/messageloop.h"
#include "core/net/httpget.h"

#include <QNetworkProxy>
#include <QUrl>
#include <limits>

namespace {
// Decoded body bytes the control holds for a caller that has not read them yet; the
// connection waits beyond that, so memory stays flat for any size of file.
constexpr qint64 ReadBufferBytes = 512 * 1024;
} // namespace

InetControl::InetControl(QObject* parent) : QObject(parent)
{
}

InetControl::~InetControl()
{
    Cancel();
}

HttpGet* InetControl::startGet(const QString& address, const QByteArray& operation,
                               const QByteArray& data, const QString& requestHeaders)
{
    HttpGet::Request request;
    QUrl url = QUrl::fromUserInput(address.trimmed());
    // The port written in the address wins; without a proxy in between the remote port
    // fills in an address that names none.
    if (url.port() < 0 && m_accessType != icNamedProxy && m_remotePort > 0) {
        const int schemeDefault =
            url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80;
        if (m_remotePort != schemeDefault)
            url.setPort(m_remotePort);
    }
    request.url = url;
    request.method = operation.toUpper();
    request.body = data;
    if (m_accessType == icNamedProxy) {
        const int colon = int(m_proxy.lastIndexOf(QLatin1Char(':')));
        const QString host = (colon > 0 ? m_proxy.left(colon) : m_proxy).trimmed();
        bool portOk = false;
        const int port = colon > 0 ? m_proxy.mid(colon + 1).trimmed().toInt(&portOk) : 0;
        if (!host.isEmpty())
            request.proxy = QNetworkProxy(QNetworkProxy::HttpProxy, host,
                                          quint16(portOk ? port : m_remotePort));
    } else if (QNetworkProxy::applicationProxy().type() == QNetworkProxy::HttpProxy) {
        request.proxy = QNetworkProxy::applicationProxy();
    }
    for (const QString& line : requestHeaders.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
        const int colon = int(line.indexOf(QLatin1Char(':')));
        if (colon > 0)
            request.headers.append(
                {line.left(colon).trimmed().toUtf8(), line.mid(colon + 1).trimmed().toUtf8()});
    }
    m_responseCode = 0;
    m_responseInfo.clear();
    m_endedBroken = false;
    m_statusCode = 0;

    auto* get = new HttpGet(this);
    get->setBufferLimit(ReadBufferBytes);
    m_get = get;
    connect(get, &HttpGet::stateChanged, this, &InetControl::setState);
    connect(get, &HttpGet::headersReceived, this, [this, get] {
        m_statusCode = get->status();
        MessageLoop::wake();
    });
    connect(get, &HttpGet::readyRead, this, [] { MessageLoop::wake(); });
    connect(get, &HttpGet::finished, this, [this, get] {
        onFinished(get);
        MessageLoop::wake();
    });
    get->start(request);
    return get;
}

void InetControl::onFinished(HttpGet* get)
{
    if (get != m_get)
        return;
    if (get->error() != HttpGet::Error::None) {
        m_responseCode = int(get->error());
        m_responseInfo = get->errorString();
        m_endedBroken = true;
        setState(11);
        return;
    }
    setState(8);
    setState(12);
}

void InetControl::setState(int state)
{
    emit StateChanged(state);
}

void InetControl::Execute(const QString& address, const QString& operation, const QByteArray& data,
                          const QString& requestHeaders)
{
    Cancel();
    startGet(address, operation.toLatin1(), data, requestHeaders);
}

bool InetControl::StillExecuting() const
{
    return m_get && m_get->isRunning();
}

bool InetControl::BodyEncoded() const
{
    return m_get && m_get->hasHeaders() && m_get->isEncoded();
}

QString InetControl::GetHeader() const
{
    if (!m_get || !m_get->hasHeaders())
        return {};
    QString text = QStringLiteral("HTTP/1.1 ") + QString::number(m_get->status());
    const QByteArray reason = m_get->reason();
    if (!reason.isEmpty())
        text += QLatin1Char(' ') + QString::fromUtf8(reason);
    text += QStringLiteral("\r\n");
    for (const auto& [name, value] : m_get->headers())
        text += QString::fromUtf8(name) + QStringLiteral(": ") + QString::fromUtf8(value) +
                QStringLiteral("\r\n");
    return text;
}

QString InetControl::GetHeader(const QString& name) const
{
    if (!m_get || !m_get->hasHeaders())
        return {};
    return QString::fromUtf8(m_get->header(name.toUtf8()));
}

QByteArray InetControl::GetChunk(int size)
{
    if (!m_get || size <= 0)
        return {};
    if (m_get->bytesAvailable() <= 0 && m_get->isRunning()) {
        MessageLoop::waitFor(
            [this] { return !m_get || m_get->bytesAvailable() > 0 || !m_get->isRunning(); },
            ChunkWaitMs);
    }
    if (!m_get)
        return {};
    return m_get->read(size);
}

QByteArray InetControl::OpenURL(const QString& address)
{
    Cancel();
    QPointer<HttpGet> get = startGet(address, "GET", {}, {});
    get->setBufferLimit(std::numeric_limits<qint64>::max());
    qint64 lastArrival = Clock::instance().monotonicMs();
    qint64 lastBytes = 0;
    while (get && get->isRunning()) {
        MessageLoop::turn(10);
        if (!get)
            break;
        const qint64 bytes = get->bytesAvailable();
        const qint64 now = Clock::instance().monotonicMs();
        if (bytes != lastBytes) {
            lastBytes = bytes;
            lastArrival = now;
        } else if (now - lastArrival > OpenUrlStallMs) {
            m_endedBroken = true;
            m_responseCode = int(HttpGet::Error::Network);
            m_responseInfo = QStringLiteral("timed out");
            setState(11);
            break;
        }
    }
    QByteArray body;
    if (get && get->isFinished() && get->error() == HttpGet::Error::None && !m_endedBroken)
        body = get->read(get->bytesAvailable());
    Cancel();
    return body;
}

void InetControl::Cancel()
{
    if (!m_get)
        return;
    HttpGet* get = m_get;
    m_get = nullptr;
    if (get->isRunning()) {
        // Whatever arrived of a transfer cut short is not its whole body.
        m_endedBroken = true;
        m_responseCode = int(HttpGet::Error::Aborted);
        m_responseInfo = QStringLiteral("cancelled");
    }
    get->disconnect(this);
    get->abort();
    get->deleteLater();
    MessageLoop::wake();
}
