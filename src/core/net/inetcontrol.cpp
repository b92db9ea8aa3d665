#include "core/net/inetcontrol.h"

#include "core/base/clock.h"
#include "core/base/messageloop.h"
#include "core/net/sharedcookies.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

namespace {
// What the network layer may hold for a reply that the caller has not read yet; the
// connection waits beyond that, so memory stays flat for any size of file.
constexpr qint64 ReadBufferBytes = 512 * 1024;

bool isConnectionFailure(QNetworkReply::NetworkError error)
{
    const int code = int(error);
    // 1..199: connection and proxy errors; 301..399: protocol failures. Content and
    // server errors (HTTP statuses) still carry a complete answer.
    return (code >= 1 && code <= 199 && error != QNetworkReply::OperationCanceledError) ||
           (code >= 301 && code <= 399);
}
} // namespace

InetControl::InetControl(QObject* parent)
    : QObject(parent), m_manager(SharedCookies::newAccessManager(this))
{
}

InetControl::~InetControl()
{
    Cancel();
}

void InetControl::applyProxy()
{
    if (m_accessType == icNamedProxy) {
        const int colon = m_proxy.lastIndexOf(QLatin1Char(':'));
        const QString host = (colon > 0 ? m_proxy.left(colon) : m_proxy).trimmed();
        bool portOk = false;
        const int port = colon > 0 ? m_proxy.mid(colon + 1).trimmed().toInt(&portOk) : 0;
        if (!host.isEmpty()) {
            m_manager->setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, host,
                                              quint16(portOk ? port : m_remotePort)));
            return;
        }
    }
    m_manager->setProxy(QNetworkProxy(QNetworkProxy::DefaultProxy));
}

QNetworkReply* InetControl::startGet(const QString& address, const QByteArray& operation,
                                     const QByteArray& data, const QString& requestHeaders)
{
    applyProxy();
    QUrl url = QUrl::fromUserInput(address.trimmed());
    // The port written in the address wins; without a proxy in between the remote port
    // fills in an address that names none.
    if (url.port() < 0 && m_accessType != icNamedProxy && m_remotePort > 0) {
        const int schemeDefault =
            url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80;
        if (m_remotePort != schemeDefault)
            url.setPort(m_remotePort);
    }
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    for (const QString& line : requestHeaders.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
        const int colon = line.indexOf(QLatin1Char(':'));
        if (colon > 0)
            request.setRawHeader(line.left(colon).trimmed().toUtf8(),
                                 line.mid(colon + 1).trimmed().toUtf8());
    }
    m_responseCode = 0;
    m_responseInfo.clear();
    m_endedBroken = false;
    setState(1);
    QNetworkReply* reply = operation.compare("GET", Qt::CaseInsensitive) == 0
                               ? m_manager->get(request)
                               : m_manager->sendCustomRequest(request, operation.toUpper(), data);
    watch(reply);
    return reply;
}

void InetControl::watch(QNetworkReply* reply)
{
    m_reply = reply;
    connect(reply, &QNetworkReply::socketStartedConnecting, this, [this] {
        setState(2);
        setState(3);
    });
    connect(reply, &QNetworkReply::requestSent, this, [this] {
        setState(4);
        setState(5);
        setState(6);
    });
    connect(reply, &QNetworkReply::metaDataChanged, this, [this] { setState(7); });
    connect(reply, &QNetworkReply::readyRead, this, [] { MessageLoop::wake(); });
    m_bytesReceived = 0;
    m_bytesTotal = -1;
    connect(reply, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64 total) {
        m_bytesReceived = received;
        m_bytesTotal = total;
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        onFinished(reply);
        MessageLoop::wake();
    });
}

void InetControl::onFinished(QNetworkReply* reply)
{
    if (reply != m_reply)
        return;
    const QNetworkReply::NetworkError error = reply->error();
    if (error != QNetworkReply::NoError) {
        m_responseCode = int(error);
        m_responseInfo = reply->errorString();
    }
    // A connection that breaks mid-body is at times reported as a normal end; the
    // announced length tells the difference.
    const bool shortOfLength =
        error == QNetworkReply::NoError && m_bytesTotal > 0 && m_bytesReceived < m_bytesTotal;
    if (shortOfLength) {
        m_responseCode = int(QNetworkReply::RemoteHostClosedError);
        m_responseInfo = QStringLiteral("Connection closed before the whole body arrived");
    }
    m_endedBroken = isConnectionFailure(error) || shortOfLength;
    if (m_endedBroken) {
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
    QNetworkReply* reply = startGet(address, operation.toLatin1(), data, requestHeaders);
    reply->setReadBufferSize(ReadBufferBytes);
}

bool InetControl::StillExecuting() const
{
    return m_reply && !m_reply->isFinished();
}

QString InetControl::GetHeader() const
{
    if (!m_reply)
        return {};
    const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        return {};
    const bool http2 = m_reply->attribute(QNetworkRequest::Http2WasUsedAttribute).toBool();
    QString text = (http2 ? QStringLiteral("HTTP/2 ") : QStringLiteral("HTTP/1.1 ")) +
                   QString::number(status.toInt());
    const QString reason =
        m_reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    if (!reason.isEmpty())
        text += QLatin1Char(' ') + reason;
    text += QStringLiteral("\r\n");
    for (const auto& [name, value] : m_reply->rawHeaderPairs())
        text += QString::fromUtf8(name) + QStringLiteral(": ") + QString::fromUtf8(value) +
                QStringLiteral("\r\n");
    return text;
}

QString InetControl::GetHeader(const QString& name) const
{
    if (!m_reply)
        return {};
    return QString::fromUtf8(m_reply->rawHeader(name.toUtf8()));
}

QByteArray InetControl::GetChunk(int size)
{
    if (!m_reply || size <= 0)
        return {};
    if (m_reply->bytesAvailable() <= 0 && !m_reply->isFinished()) {
        MessageLoop::waitFor(
            [this] { return !m_reply || m_reply->bytesAvailable() > 0 || m_reply->isFinished(); },
            ChunkWaitMs);
    }
    if (!m_reply)
        return {};
    return m_reply->read(size);
}

QByteArray InetControl::OpenURL(const QString& address)
{
    Cancel();
    QPointer<QNetworkReply> reply = startGet(address, "GET", {}, {});
    qint64 lastArrival = Clock::instance().monotonicMs();
    qint64 lastBytes = 0;
    while (reply && !reply->isFinished()) {
        MessageLoop::turn(10);
        if (!reply)
            break;
        const qint64 bytes = reply->bytesAvailable();
        const qint64 now = Clock::instance().monotonicMs();
        if (bytes != lastBytes) {
            lastBytes = bytes;
            lastArrival = now;
        } else if (now - lastArrival > OpenUrlStallMs) {
            m_endedBroken = true;
            m_responseCode = int(QNetworkReply::TimeoutError);
            m_responseInfo = QStringLiteral("timed out");
            setState(11);
            break;
        }
    }
    QByteArray body;
    if (reply && reply->isFinished() && !m_endedBroken)
        body = reply->readAll();
    Cancel();
    return body;
}

void InetControl::Cancel()
{
    if (!m_reply)
        return;
    QNetworkReply* reply = m_reply;
    m_reply = nullptr;
    reply->disconnect(this);
    if (!reply->isFinished())
        reply->abort();
    reply->deleteLater();
    MessageLoop::wake();
}
