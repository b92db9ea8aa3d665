#include "core/net/downloader.h"

#include "core/base/clock.h"
#include "core/base/messageloop.h"
#include "core/files/partfile.h"
#include "core/net/inetcontrol.h"

#include <QRegularExpression>
#include <QTimer>
#include <QUrl>
#include <utility>

Downloader::Downloader(QObject* parent) : QObject(parent)
{
    m_watchdog = new QTimer(this);
    m_watchdog->setInterval(kWatchdogIntervalMs);
    connect(m_watchdog, &QTimer::timeout, this, &Downloader::onWatchdogTick);
    m_fallback = new InetControl(this);
}

Downloader::~Downloader()
{
    CancelAsyncRead();
}

QString Downloader::timedOutText()
{
    return QStringLiteral("超时");
}

QString Downloader::cannotDownloadText()
{
    return QStringLiteral("无法下载");
}

QString Downloader::brokenText()
{
    return QStringLiteral("下载失败");
}

QString Downloader::httpErrorText(int status)
{
    return QStringLiteral("HTTP ") + QString::number(status);
}

int Downloader::httpStatusOf(const QString& description)
{
    const QString prefix = QStringLiteral("HTTP ");
    if (!description.startsWith(prefix))
        return 0;
    bool ok = false;
    const int status = description.mid(prefix.size()).toInt(&ok);
    return ok && status >= 100 && status <= 999 ? status : 0;
}

QString Downloader::cleanAddress(const QString& address)
{
    QString cleaned = address.trimmed();
    static const QRegularExpression entity(QStringLiteral("&amp;"),
                                           QRegularExpression::CaseInsensitiveOption);
    return cleaned.replace(entity, QStringLiteral("&"));
}

double Downloader::nowSeconds() const
{
    return Clock::instance().monotonicMs() / 1000.0;
}

void Downloader::BeginDownload(const QString& address, const QString& savePath, const QVariant&)
{
    CancelAsyncRead();
    m_savePath = savePath;
    m_bytesExpected = m_bytesRead = m_bytesSeen = m_bytesArrived = m_announcedLength = 0;
    m_lastProgressEventMs = 0;
    m_ended = false;
    m_lastProgressTime = nowSeconds();
    m_watchdog->start();
    m_address = cleanAddress(address);

    m_part = std::make_unique<PartFile>(savePath);
    if (!m_part->open()) {
        m_part.reset();
        // Reported from the event loop, like every other ending.
        QTimer::singleShot(0, this, [this] { finishWithError(cannotDownloadText()); });
        return;
    }

    m_fetchBody = std::make_shared<BodyFetch::Body>();
    m_fetchBody->part = std::move(m_part);
    m_fetch = BodyFetch::create(m_fetchBody);
    const quint64 number = ++m_fetchNumber;
    const auto current = [this, number] { return m_fetch && number == m_fetchNumber; };
    connect(m_fetch, &BodyFetch::headersArrived, this,
            [this, current](int status, qint64 length, bool encoded) {
                if (current())
                    onHeaders(status, length, encoded);
            });
    connect(m_fetch, &BodyFetch::bytesArrived, this, [this, current](qint64 total) {
        if (current())
            onBytesArrived(total);
    });
    connect(m_fetch, &BodyFetch::ended, this,
            [this, current](bool whole, bool writeFailed, qint64 total) {
                if (current())
                    onReadEnded(whole, writeFailed, total);
            });
    m_fetch->begin(m_address);
}

bool Downloader::watchdogActive() const
{
    return m_watchdog->isActive();
}

std::unique_ptr<PartFile> Downloader::takeBody()
{
    return std::move(m_part);
}

void Downloader::stopRead()
{
    if (!m_fetch)
        return;
    m_fetch->disconnect(this);
    m_fetch->deleteLater();
    m_fetch = nullptr;
    // Writing stops now; a part file the fetch still held goes with it.
    const QMutexLocker locker(&m_fetchBody->mutex);
    m_fetchBody->part.reset();
}

bool Downloader::CancelAsyncRead()
{
    m_watchdog->stop();
    stopRead();
    m_fallback->Cancel();
    m_part.reset(); // removes the partial body
    m_ended = true;
    return false;
}

void Downloader::onHeaders(int status, qint64 contentLength, bool encoded)
{
    if (status >= 400) {
        // An error page is not the file, whatever it holds.
        stopRead();
        m_part.reset();
        finishWithError(httpErrorText(status));
        return;
    }
    // A coded body's length is that of the coded bytes, not of the file.
    m_announcedLength = contentLength > 0 && !encoded ? contentLength : 0;
}

void Downloader::onBytesArrived(qint64 total)
{
    if (!m_fetch || total <= m_bytesArrived)
        return;
    m_bytesArrived = total;
    // Progress is known only against an announced length; without one the owner hears of
    // the bytes that came, for its size limit.
    if (m_announcedLength < 1) {
        emit BodyGrew(m_bytesArrived, m_savePath);
        return;
    }
    m_bytesExpected = m_announcedLength;
    m_bytesRead = m_bytesArrived;
    // Enough events to follow the transfer without one per network packet.
    const qint64 nowMs = Clock::instance().monotonicMs();
    if (m_lastProgressEventMs != 0 && nowMs - m_lastProgressEventMs < kProgressIntervalMs &&
        m_bytesRead < m_bytesExpected)
        return;
    m_lastProgressEventMs = nowMs;
    emit DownloadProgress(m_bytesRead, m_bytesExpected, m_savePath);
}

void Downloader::onReadEnded(bool whole, bool writeFailed, qint64 total)
{
    QPointer<Downloader> alive(this);
    onBytesArrived(total); // may end in the owner unloading this control
    if (!alive || !m_fetch)
        return;
    {
        // The fetch is done with the part file: it comes back here.
        const QMutexLocker locker(&m_fetchBody->mutex);
        m_part = std::move(m_fetchBody->part);
    }
    stopRead();
    if (writeFailed) {
        m_part.reset();
        finishWithError(brokenText());
        return;
    }
    const qint64 arrived = m_part ? m_part->size() : 0;

    // The whole body arrived: it is the file, with or without an announced length.
    if (whole && arrived >= 1) {
        const qint64 expected = m_announcedLength >= 1 ? m_announcedLength : arrived;
        if (completeWithBody(arrived, expected))
            return;
        finishWithError(brokenText());
        return;
    }
    // Broken off after part of an announced length: not the file.
    if (!whole && m_announcedLength >= 1 && arrived >= 1) {
        m_part.reset();
        finishWithError(brokenText());
        return;
    }
    // Nothing usable: fetch once more over the transfer control.
    runFallback();
}

bool Downloader::completeWithBody(qint64 bytesRead, qint64 bytesExpected)
{
    if (!m_part || !m_part->finish()) {
        m_part.reset();
        return false;
    }
    if (!m_keepBody) {
        if (m_part->placeAt(m_savePath, true) != PartFile::Placement::Placed) {
            m_part.reset();
            return false;
        }
        m_part.reset();
    }
    finishComplete(bytesRead, bytesExpected);
    return true;
}

void Downloader::runFallback()
{
    QPointer<Downloader> alive(this);
    m_part = std::make_unique<PartFile>(m_savePath);
    if (!m_part->open()) {
        m_part.reset();
        finishWithError(cannotDownloadText());
        return;
    }
    while (m_fallback->StillExecuting()) {
        m_fallback->Cancel();
        MessageLoop::turn();
        if (!alive || m_ended)
            return;
    }
    MessageLoop::turn();
    if (!alive || m_ended)
        return;
    const QByteArray data = m_fallback->OpenURL(m_address);
    MessageLoop::turn();
    if (!alive || m_ended)
        return;
    const int status = m_fallback->StatusCode();
    if (status >= 400) {
        m_part.reset();
        finishWithError(httpErrorText(status));
        return;
    }
    if (data.isEmpty()) {
        m_part.reset();
        // An answer whose body broke off is a failed download; no answer, nothing to fetch.
        finishWithError(m_fallback->EndedBroken() && status != 0 ? brokenText()
                                                                 : cannotDownloadText());
        return;
    }
    if (!m_part->write(data) || !completeWithBody(data.size(), data.size())) {
        m_part.reset();
        finishWithError(brokenText());
    }
}

void Downloader::onWatchdogTick()
{
    if (m_bytesArrived != m_bytesSeen) {
        m_bytesSeen = m_bytesArrived;
        m_lastProgressTime = nowSeconds();
        return;
    }
    if (qAbs(nowSeconds() - m_lastProgressTime) >= kStallLimitSeconds) {
        m_watchdog->stop();
        stopRead();
        m_fallback->Cancel();
        m_part.reset();
        finishWithError(timedOutText());
    }
}

void Downloader::finishWithError(const QString& description)
{
    m_watchdog->stop();
    if (std::exchange(m_ended, true))
        return;
    emit DownloadError(description, m_savePath);
}

void Downloader::finishComplete(qint64 bytesRead, qint64 bytesExpected)
{
    // Nothing is left to watch; an owner that keeps the control loaded gets no late time-out.
    m_watchdog->stop();
    if (std::exchange(m_ended, true))
        return;
    emit DownloadComplete(bytesRead, bytesExpected, m_savePath);
}
