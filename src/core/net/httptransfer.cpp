/*
 * Runs one HTTP transfer for its owner by handing the work to a job on the libcurl thread and
 * passing the job's signals back. start creates the job together with a shared block, and reports
 * get through only while m_shared still points to that block. abort and the final outcome both
 * clear m_shared, which silences reports still queued between the threads.
 */
#include "core/net/httptransfer.h"

#include "core/net/curlmulti.h"
#include "core/net/curltransfer.h"

#include <QTimer>

QByteArray HttpAnswer::header(const QByteArray& name) const
{
    // The first match wins when a header is repeated; a missing header reads as empty, like one
    // without a value.
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

QString HttpAnswer::headText() const
{
    QString text = QStringLiteral("HTTP/1.1 ") + QString::number(status);
    if (!reason.isEmpty())
        text += QLatin1Char(' ') + QString::fromUtf8(reason);
    text += QStringLiteral("\r\n");
    for (const auto& [name, value] : headers)
        text += QString::fromUtf8(name) + QStringLiteral(": ") + QString::fromUtf8(value) +
                QStringLiteral("\r\n");
    return text;
}

HttpTransfer::HttpTransfer(QObject* parent) : QObject(parent)
{
    static const bool registered = [] {
        qRegisterMetaType<HttpAnswer>();
        qRegisterMetaType<HttpOutcome>();
        return true;
    }();
    Q_UNUSED(registered);
}

HttpTransfer::~HttpTransfer()
{
    abort();
}

QByteArray HttpTransfer::sendableAddress(const QString& address)
{
    const QByteArray bytes = address.trimmed().toUtf8();
    // The host part stays as written (a name beyond ASCII is libcurl's to convert).
    const qsizetype scheme = bytes.indexOf("://");
    qsizetype rest = scheme < 0 ? 0 : scheme + 3;
    while (rest < bytes.size() && bytes[rest] != '/' && bytes[rest] != '?' && bytes[rest] != '#')
        ++rest;
    QByteArray sendable = bytes.left(rest);
    static constexpr char kHex[] = "0123456789ABCDEF";
    // '%' is not touched, so existing escapes stay as they are, while é, the bytes C3 A9, becomes
    // %C3%A9.
    for (qsizetype i = rest; i < bytes.size(); ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (byte <= 0x20 || byte >= 0x7f) {
            sendable += '%';
            sendable += kHex[byte >> 4];
            sendable += kHex[byte & 0x0f];
        } else {
            sendable += char(byte);
        }
    }
    return sendable;
}

void HttpTransfer::start(const HttpRequest& request)
{
    abort();
    CurlMulti* multi = CurlMulti::instance();
    m_running = true;
    if (!multi) {
        // The application is ending: nothing more is fetched.
        QTimer::singleShot(0, this, [this] {
            HttpOutcome outcome;
            outcome.reason = QStringLiteral("程序正在退出");
            onFinished(outcome);
        });
        return;
    }
    auto shared = std::make_shared<CurlTransferShared>();
    m_shared = shared;
    auto* job = new CurlTransferJob(request, shared);
    // Holding shared in the lambda keeps the block alive, so a later start cannot get a block at
    // the same address and let an older job's queued reports pass.
    const auto current = [this, shared] { return m_shared == shared; };
    connect(job, &CurlTransferJob::answered, this, [this, current](const HttpAnswer& answer) {
        if (current())
            emit answered(answer);
    });
    connect(job, &CurlTransferJob::progressed, this, [this, current](qint64 bytes) {
        if (current())
            emit progressed(bytes);
    });
    connect(job, &CurlTransferJob::finished, this, [this, current](const HttpOutcome& outcome) {
        if (current())
            onFinished(outcome);
    });
    // Moved after the connections are made and begun by a queued call, so no report is missed and
    // begin runs on the transfer thread.
    job->moveToThread(CurlMulti::thread());
    QMetaObject::invokeMethod(job, &CurlTransferJob::begin, Qt::QueuedConnection);
}

void HttpTransfer::onFinished(const HttpOutcome& outcome)
{
    // Cleared before the signal, so a slot may call start again at once without its new state
    // being overwritten.
    m_running = false;
    m_shared.reset();
    emit finished(outcome);
}

void HttpTransfer::abort()
{
    m_running = false;
    if (!m_shared)
        return;
    const std::shared_ptr<CurlTransferShared> shared = std::exchange(m_shared, nullptr);
    {
        const QMutexLocker locker(&shared->mutex);
        shared->cancelled = true;
    }
    if (CurlMulti* multi = CurlMulti::instance()) {
        // The lambda shares ownership of the block, which may outlive this object; job is looked
        // at only when the call runs in multi's thread.
        QMetaObject::invokeMethod(
            multi,
            [shared] {
                if (shared->job)
                    shared->job->cancel();
            },
            Qt::QueuedConnection);
    }
}
