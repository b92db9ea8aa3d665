/*
 * Runs one download at a time into a part file and reports how it goes through signals.
 * BeginDownload ends the previous transfer, checks the target folder, works out where a kept part
 * can continue and hands the request to the transfer. The answer fixes the expected length, the
 * byte counts that follow feed both the progress events and the watchdog, and the outcome leads to
 * placing the body or to an error. Once a transfer is under way, its endings pass through
 * finishWithError or finishComplete, where m_ended lets a single one through; cancelling sets the
 * same flag, so it ends silently.
 */
#include "core/net/downloader.h"

#include "core/base/clock.h"
#include "core/files/partfile.h"

#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>
#include <utility>

Downloader::Downloader(QObject* parent) : QObject(parent)
{
    m_watchdog = new QTimer(this);
    m_watchdog->setInterval(kWatchdogIntervalMs);
    connect(m_watchdog, &QTimer::timeout, this, &Downloader::onWatchdogTick);
    m_transfer = new HttpTransfer(this);
    connect(m_transfer, &HttpTransfer::answered, this, &Downloader::onAnswered);
    connect(m_transfer, &HttpTransfer::progressed, this, &Downloader::onBytesArrived);
    connect(m_transfer, &HttpTransfer::finished, this, &Downloader::onFinished);
}

// The timer and the transfer are child objects, deleted only after this body has run, so the
// cancel can still use both.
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

// Reverses httpErrorText for three-digit codes: "HTTP 404" gives 404. Another prefix, trailing
// text as in "HTTP 404 x", or a number outside 100 to 999 gives 0, so 0 means the failure was no
// HTTP status.
int Downloader::httpStatusOf(const QString& description)
{
    const QString prefix = QStringLiteral("HTTP ");
    if (!description.startsWith(prefix))
        return 0;
    bool ok = false;
    const int status = description.mid(prefix.size()).toInt(&ok);
    return ok && status >= 100 && status <= 999 ? status : 0;
}

// Replaced text is not scanned again, so "&amp;amp;" becomes "&amp;" and not "&".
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
    // Must come before the fields are reset: it decides from the old m_resume and m_resumable
    // whether the old part stays, and it sets m_ended, which is cleared below for the new
    // transfer.
    CancelAsyncRead();
    m_savePath = savePath;
    m_bytesArrived = m_bytesSeen = m_announcedLength = 0;
    m_answered = false;
    m_resumable = false;
    m_lastProgressEventMs = 0;
    m_failureReason.clear();
    m_ended = false;
    m_lastProgressTime = nowSeconds();
    m_watchdog->start();
    m_address = cleanAddress(address);

    // A folder that cannot take the file ends the transfer before it starts.
    const QFileInfo folder(QFileInfo(savePath).absolutePath());
    if (!folder.isDir() || !folder.isWritable()) {
        m_resume.reset();
        // Reported from the event loop, like every other ending.
        QTimer::singleShot(0, this, [this] {
            finishWithError(cannotDownloadText(), QStringLiteral("无法写入文件"));
        });
        return;
    }
    m_resume.emplace(savePath, m_address);
    const ResumablePart::Resume resume = m_resume->prepare();
    HttpRequest request;
    request.address = m_address;
    request.bodyPath = m_resume->path();
    request.resumeFrom = resume.offset;
    request.resumeValidator = resume.validator;
    request.maxBodyBytes = m_maxBodyBytes;
    m_transfer->start(request);
}

bool Downloader::watchdogActive() const
{
    return m_watchdog->isActive();
}

std::unique_ptr<PartFile> Downloader::takeBody()
{
    return std::move(m_part);
}

// Setting m_ended makes later endings return without a signal. onFinished also reads it after its
// own signals to notice that a handler cancelled.
bool Downloader::CancelAsyncRead()
{
    m_watchdog->stop();
    const bool running = m_transfer->isRunning();
    m_transfer->abort();
    // A part with what it needs to continue stays for the next attempt.
    if (running && m_resume && !(m_resumable && m_resume->continuable()))
        m_resume->drop();
    m_part.reset(); // removes a whole body nobody took
    m_ended = true;
    return false;
}

void Downloader::onAnswered(const HttpAnswer& answer)
{
    if (answer.status < 200 || answer.status >= 300)
        return; // the outcome says what went wrong
    // Set for a 2xx answer only. It lets byte counts through in onBytesArrived and later decides
    // whether a failure reads as broken off or as nothing to download.
    m_answered = true;
    const qint64 length = answer.fileLength();
    m_announcedLength = length > 0 ? length : 0;
    // Taken from the answer and not from the offset asked for, so the count starts where the
    // server really began.
    m_bytesArrived = answer.resumedFrom;
    m_resumable = m_resume && m_resume->remember(answer);
    // The owner sees the announced length at once (its size limit acts before the body).
    if (m_announcedLength >= 1) {
        m_lastProgressEventMs = Clock::instance().monotonicMs();
        emit DownloadProgress(m_bytesArrived, m_announcedLength, m_savePath);
    }
}

void Downloader::onBytesArrived(qint64 total)
{
    // Totals are cumulative, so a repeated or smaller one brings nothing new.
    if (!m_answered || total <= m_bytesArrived)
        return;
    m_bytesArrived = total;
    // Progress is known only against an announced length; without one the owner hears of
    // the bytes that came, for its size limit.
    if (m_announcedLength < 1) {
        emit BodyGrew(m_bytesArrived, m_savePath);
        return;
    }
    // Enough events to follow the transfer without one per network packet.
    const qint64 nowMs = Clock::instance().monotonicMs();
    // The first event and the one that reaches the full length are never held back. With 1000
    // bytes announced and an event just sent, a total of 300 after 40 ms is skipped, while 1000
    // after 40 ms is emitted.
    if (m_lastProgressEventMs != 0 && nowMs - m_lastProgressEventMs < kProgressIntervalMs &&
        m_bytesArrived < m_announcedLength)
        return;
    m_lastProgressEventMs = nowMs;
    emit DownloadProgress(qMin(m_bytesArrived, m_announcedLength), m_announcedLength, m_savePath);
}

void Downloader::onFinished(const HttpOutcome& outcome)
{
    // A signal handler may delete this object, so alive is tested before any member is touched
    // after an emit.
    QPointer<Downloader> alive(this);
    switch (outcome.kind) {
    case HttpOutcome::Kind::Complete: {
        onBytesArrived(outcome.bodyBytes); // may end in the owner unloading this control
        if (!alive || m_ended)
            return;
        const qint64 arrived = outcome.bodyBytes;
        if (arrived < 1) {
            m_resume->drop();
            return finishWithError(cannotDownloadText(), QStringLiteral("服务器没有送来内容"));
        }
        // Both figures cover the whole file, so 900 bytes against an announced 1000 is a failure.
        // Without an announced length this check cannot be made.
        if (m_announcedLength >= 1 && arrived != m_announcedLength) {
            m_resume->drop();
            return finishWithError(brokenText(), QStringLiteral("数据不完整"));
        }
        // With no announced length the arrived count stands in, so the owner receives two equal
        // numbers.
        const qint64 expected = m_announcedLength >= 1 ? m_announcedLength : arrived;
        m_resume->forgetNote();
        if (!completeWithBody(arrived, expected))
            finishWithError(brokenText(), QStringLiteral("无法写入文件"));
        return;
    }
    case HttpOutcome::Kind::HttpError:
        m_resume->drop();
        return finishWithError(httpErrorText(outcome.status), outcome.reason);
    case HttpOutcome::Kind::TooLarge:
        m_resume->drop();
        // Past the limit: the owner hears how much came, and skips the file.
        emit BodyGrew(outcome.bodyBytes, m_savePath);
        if (!alive || m_ended)
            return;
        return finishWithError(brokenText(), outcome.reason);
    case HttpOutcome::Kind::WriteFailed:
        m_resume->drop();
        return finishWithError(brokenText(), outcome.reason);
    case HttpOutcome::Kind::Failed:
        break;
    }
    if (!(m_resumable && m_resume->continuable()))
        m_resume->drop();
    // An answer whose body broke off is a failed download; no answer, nothing to fetch.
    finishWithError(m_answered ? brokenText() : cannotDownloadText(), outcome.reason);
}

// Returns false without raising a signal, leaving the error to onFinished. With m_keepBody the
// part must already be in m_part when finishComplete emits, because the owner may call takeBody
// from that handler.
bool Downloader::completeWithBody(qint64 bytesRead, qint64 bytesExpected)
{
    m_part = std::make_unique<PartFile>(m_savePath);
    if (!m_part->adopt(m_resume->path())) {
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

void Downloader::onWatchdogTick()
{
    // Any change since the last tick restarts the stall time. The limit therefore runs from the
    // tick that noticed the last bytes, about a second at most after they came: 300 seconds of
    // silence from there end the transfer.
    if (m_bytesArrived != m_bytesSeen) {
        m_bytesSeen = m_bytesArrived;
        m_lastProgressTime = nowSeconds();
        return;
    }
    if (qAbs(nowSeconds() - m_lastProgressTime) >= kStallLimitSeconds) {
        m_watchdog->stop();
        m_transfer->abort();
        if (m_resume && !(m_resumable && m_resume->continuable()))
            m_resume->drop();
        finishWithError(timedOutText(), QStringLiteral("超时"));
    }
}

void Downloader::finishWithError(const QString& description, const QString& reason)
{
    m_watchdog->stop();
    // The flag is set before the signal, so an ending triggered from inside the handler returns
    // here. The reason is stored first as well, so the handler can read failureReason.
    if (std::exchange(m_ended, true))
        return;
    m_failureReason = reason.isEmpty() ? description : reason;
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
