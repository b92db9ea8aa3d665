/*
 * Drives a single HttpTransfer and turns its reports into numbered states, a header signal and a
 * final Done. Execute resets the results, builds the request from the stored settings and starts
 * it; real and cancelled endings both go through onFinished. OpenURL wraps the same path in a
 * waiting loop that keeps turning events, so slots can run, and even delete the control, before it
 * returns.
 */
#include "core/net/inetcontrol.h"

#include "core/base/clock.h"
#include "core/base/messageloop.h"
#include "core/net/proxytext.h"

#include <QPointer>
#include <QUrl>

InetControl::InetControl(QObject* parent) : QObject(parent)
{
    connect(&m_transfer, &HttpTransfer::answered, this, [this](const HttpAnswer& answer) {
        m_answer = answer;
        emit StateChanged(7);
        emit HeadersArrived();
    });
    connect(&m_transfer, &HttpTransfer::progressed, this, &InetControl::BodyGrew);
    connect(&m_transfer, &HttpTransfer::finished, this, &InetControl::onFinished);
}

InetControl::~InetControl()
{
    m_transfer.disconnect(this);
    m_transfer.abort();
}

void InetControl::setBodyFile(const QString& path, qint64 resumeFrom, const QByteArray& validator)
{
    m_bodyPath = path;
    m_resumeFrom = resumeFrom;
    m_validator = validator;
}

HttpRequest InetControl::requestFor(const QString& address, const QByteArray& operation,
                                    const QByteArray& data, const QString& requestHeaders) const
{
    HttpRequest request;
    QString target = address.trimmed();
    // The port written in the address wins; without a proxy in between the remote port
    // fills in an address that names none.
    const QUrl url(target);
    if (url.isValid() && url.port() < 0 && m_accessType != icNamedProxy && m_remotePort > 0) {
        const bool tls = url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
        const int schemeDefault = tls ? 443 : 80;
        const QString host = url.host(QUrl::FullyEncoded);
        // The search starts at the scheme separator, so a host spelled like the scheme is not
        // found too early. With port 8080, a four-letter host at index 7 gets ":8080" inserted at
        // index 11.
        const qsizetype hostAt = target.indexOf(host, target.indexOf(QLatin1String("://")));
        if (m_remotePort != schemeDefault && hostAt > 0 && !host.contains(QLatin1Char(':')))
            target.insert(hostAt + host.size(), QLatin1Char(':') + QString::number(m_remotePort));
    }
    request.address = target;
    request.method = operation.toUpper();
    request.body = data;
    // With a named proxy, m_remotePort serves as the proxy's port when the proxy text names none;
    // it is not added to the address.
    if (m_accessType == icNamedProxy)
        request.proxy = ProxyText::parse(m_proxy, QString::number(m_remotePort));
    for (const QString& line : requestHeaders.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
        request.headers << line.toUtf8();
    request.bodyPath = m_bodyPath;
    request.resumeFrom = m_resumeFrom;
    request.resumeValidator = m_validator;
    request.maxBodyBytes = m_maxBodyBytes;
    return request;
}

void InetControl::Execute(const QString& address, const QString& operation, const QByteArray& data,
                          const QString& requestHeaders)
{
    // Has to come before the reset, because cancelling a running request fills the result fields
    // and emits Done.
    Cancel();
    m_responseCode = 0;
    m_responseInfo.clear();
    m_endedBroken = false;
    m_cancelled = false;
    m_answer = HttpAnswer();
    m_outcome = HttpOutcome();
    m_transfer.start(requestFor(address, operation.toLatin1(), data, requestHeaders));
    emit StateChanged(1);
    emit StateChanged(3);
}

void InetControl::onFinished(const HttpOutcome& outcome)
{
    m_outcome = outcome;
    // An HTTP error status still counts as a finished transfer and leaves the response code at 0;
    // the other kinds store their enum value, such as 2 for TooLarge.
    if (outcome.kind == HttpOutcome::Kind::Complete ||
        outcome.kind == HttpOutcome::Kind::HttpError) {
        emit StateChanged(8);
        emit StateChanged(12);
    } else {
        m_responseCode = int(outcome.kind);
        m_responseInfo = outcome.reason;
        m_endedBroken = true;
        emit StateChanged(11);
    }
    emit Done();
}

bool InetControl::StillExecuting() const
{
    return m_transfer.isRunning();
}

QString InetControl::GetHeader() const
{
    return m_answer.status == 0 ? QString() : m_answer.headText();
}

QString InetControl::GetHeader(const QString& name) const
{
    return QString::fromUtf8(m_answer.header(name.toUtf8()));
}

QByteArray InetControl::OpenURL(const QString& address)
{
    const QString bodyPath = std::exchange(m_bodyPath, QString());
    const qint64 maxBytes = std::exchange(m_maxBodyBytes, OpenUrlMaxBytes);
    Execute(address, QStringLiteral("GET"), {}, {});
    // Can be put back at once because requestFor has already copied both values into the request.
    m_bodyPath = bodyPath;
    m_maxBodyBytes = maxBytes;

    QPointer<InetControl> alive(this);
    qint64 lastArrival = Clock::instance().monotonicMs();
    const QMetaObject::Connection growth = connect(
        this, &InetControl::BodyGrew, this, [&] { lastArrival = Clock::instance().monotonicMs(); });
    while (alive && StillExecuting()) {
        MessageLoop::turn(10);
        // The limit is on silence, not on total time: BodyGrew moves lastArrival, so a slow body
        // may take longer than a minute.
        if (alive && Clock::instance().monotonicMs() - lastArrival > OpenUrlStallMs) {
            Cancel();
            m_responseInfo = QStringLiteral("超时");
        }
    }
    if (!alive)
        return {};
    // The lambda refers to locals of this call, so it must be disconnected before returning; if
    // the control was deleted, the connection went with it.
    disconnect(growth);
    const bool whole = m_outcome.kind == HttpOutcome::Kind::Complete ||
                       m_outcome.kind == HttpOutcome::Kind::HttpError;
    return whole ? m_outcome.memoryBody : QByteArray();
}

void InetControl::Cancel()
{
    if (!m_transfer.isRunning())
        return;
    m_transfer.abort();
    // abort reports nothing itself, so the outcome is built here; the flag is set first so that
    // slots of Done can read it.
    m_cancelled = true;
    HttpOutcome outcome;
    outcome.kind = HttpOutcome::Kind::Failed;
    outcome.answered = m_answer.status != 0;
    outcome.status = m_answer.status;
    outcome.reason = QStringLiteral("下载取消");
    onFinished(outcome);
}
