#include "core/net/downloader.h"

#include "core/base/clock.h"
#include "core/files/filepermissions.h"
#include "core/net/inetcontrol.h"
#include "core/base/messageloop.h"
#include "core/net/controlnetwork.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTemporaryFile>
#include <QTimer>
#include <utility>

namespace {
// What the network layer may hold in memory for one transfer before the disk catches up.
constexpr qint64 kReadBufferBytes = 1024 * 1024;

const QString kTimedOut = QStringLiteral("超时");
const QString kCannotDownload = QStringLiteral("无法下载");

void writePlaceholder(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    QDataStream out(&file);
    out.setByteOrder(QDataStream::LittleEndian);
    out << qint16(1);
}
} // namespace

Downloader::Downloader(QObject* parent) : QObject(parent)
{
    m_watchdog = new QTimer(this);
    m_watchdog->setInterval(kWatchdogIntervalMs);
    connect(m_watchdog, &QTimer::timeout, this, &Downloader::onWatchdogTick);
    m_fallback = new InetControl(this);
}

Downloader::~Downloader()
{
    m_watchdog->stop();
    m_fallback->Cancel();
    CancelAsyncRead();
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
    // The placeholder claims the name at once, so a parallel transfer picks another free name.
    writePlaceholder(savePath);
    m_lastProgressTime = nowSeconds();
    m_watchdog->start();
    m_address = cleanAddress(address);

    const QFileInfo target(savePath);
    m_temporary =
        new QTemporaryFile(target.absoluteDir().filePath(QStringLiteral(".") + target.fileName() +
                                                         QStringLiteral(".XXXXXX.part")),
                           this);
    if (!m_temporary->open()) {
        delete m_temporary;
        m_temporary = nullptr;
        // Reported from the event loop, like every other ending.
        QTimer::singleShot(0, this, [this] { finishWithError(kCannotDownload); });
        return;
    }

    QNetworkRequest request{QUrl(m_address)};
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    m_reply = ControlNetwork::manager().get(request);
    m_reply->setReadBufferSize(kReadBufferBytes);
    connect(m_reply, &QNetworkReply::readyRead, this, &Downloader::onReadyRead);
    connect(m_reply, &QNetworkReply::finished, this, &Downloader::onReadFinished);
}

bool Downloader::watchdogActive() const
{
    return m_watchdog->isActive();
}

bool Downloader::CancelAsyncRead()
{
    m_watchdog->stop();
    if (m_reply) {
        QNetworkReply* reply = m_reply;
        m_reply = nullptr;
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
    delete m_temporary; // removes the partial body
    m_temporary = nullptr;
    return false;
}

void Downloader::onReadyRead()
{
    if (!m_reply || !m_temporary)
        return;
    const QByteArray data = m_reply->readAll();
    if (data.isEmpty())
        return;
    m_bytesArrived += data.size();
    if (m_temporary->write(data) != data.size())
        m_temporary->close(); // a full disk ends as an incomplete file, reported at the end

    // Progress is known only against an announced length; without one the counters stay.
    if (m_announcedLength == 0) {
        const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
        m_announcedLength = length.isValid() ? qMax<qint64>(0, length.toLongLong()) : 0;
    }
    if (m_announcedLength < 1)
        return;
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

void Downloader::onReadFinished()
{
    if (!m_reply)
        return;
    QPointer<Downloader> alive(this);
    onReadyRead(); // may end in the owner unloading this control
    if (!alive || !m_reply)
        return;
    const bool cleanEnd = m_reply->error() == QNetworkReply::NoError;
    m_reply->deleteLater();
    m_reply = nullptr;
    const qint64 arrived = m_temporary && m_temporary->isOpen() ? m_temporary->size() : 0;

    // The whole body arrived: it is the file, with or without an announced length.
    if (cleanEnd && arrived >= 1) {
        if (!replaceTargetWithTemporary()) {
            finishWithError(kCannotDownload);
            return;
        }
        const qint64 expected = m_bytesExpected >= 1 ? qMax(m_bytesExpected, arrived) : arrived;
        finishComplete(arrived, expected);
        return;
    }
    // Broken off after part of an announced length: the part is kept and reported short of
    // the total.
    if (m_bytesExpected >= 1 && m_bytesRead >= 1) {
        if (replaceTargetWithTemporary())
            finishComplete(m_bytesRead, m_bytesExpected);
        else
            finishWithError(kCannotDownload);
        return;
    }
    // Nothing usable: fetch once more over the transfer control.
    CancelAsyncRead();
    runFallback();
}

bool Downloader::replaceTargetWithTemporary()
{
    if (!m_temporary || !m_temporary->isOpen() || !m_temporary->flush())
        return false;
    if (QFile::exists(m_savePath))
        QFile::remove(m_savePath);
    // The temporary file is private to its owner; the saved file is like any other.
    m_temporary->setPermissions(FilePermissions::forNewFile());
    if (!m_temporary->rename(m_savePath))
        return false;
    m_temporary->setAutoRemove(false);
    delete m_temporary;
    m_temporary = nullptr;
    return true;
}

void Downloader::runFallback()
{
    QPointer<Downloader> alive(this);
    while (m_fallback->StillExecuting()) {
        m_fallback->Cancel();
        MessageLoop::turn();
        if (!alive)
            return;
    }
    MessageLoop::turn();
    if (!alive)
        return;
    const QByteArray data = m_fallback->OpenURL(m_address);
    MessageLoop::turn();
    if (!alive)
        return;
    if (data.isEmpty()) {
        finishWithError(kCannotDownload);
        return;
    }
    QSaveFile file(m_savePath);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit()) {
        finishWithError(kCannotDownload);
        return;
    }
    finishComplete(data.size(), data.size());
}

void Downloader::onWatchdogTick()
{
    if (m_bytesArrived != m_bytesSeen) {
        m_bytesSeen = m_bytesArrived;
        m_lastProgressTime = nowSeconds();
        return;
    }
    if (qAbs(nowSeconds() - m_lastProgressTime) >= kStallLimitSeconds) {
        CancelAsyncRead();
        m_fallback->Cancel();
        finishWithError(kTimedOut);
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
