#pragma once

#include "core/net/bodyfetch.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <memory>

class InetControl;
class PartFile;
class QTimer;

// Invisible control that downloads one address into one file in the background and reports
// progress, completion and failure by events. The body is streamed to a part file beside
// the target (on the transfer thread, see BodyFetch) and becomes the target only when it
// arrived whole, so memory stays flat for any size and no partial or placeholder file is
// ever left under the target's name.
class Downloader final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Downloader)

public:
    static constexpr int kWatchdogIntervalMs = 1000;
    static constexpr double kStallLimitSeconds = 300.0;
    static constexpr qint64 kProgressIntervalMs = 100;

    explicit Downloader(QObject* parent = nullptr);
    // Unloading stops the watchdog, the fallback and the read; the part file goes.
    ~Downloader() override;

    // The third value is accepted for the callers' sake and not used.
    void BeginDownload(const QString& address, const QString& savePath,
                       const QVariant& unused = {});
    // Stops the running read (and the fallback); nothing more is reported. Always false.
    bool CancelAsyncRead();

    // Trimmed, with every "&amp;" (any case) replaced by "&" in one pass.
    static QString cleanAddress(const QString& address);

    // The descriptions DownloadError carries.
    static QString timedOutText();       // "超时": no progress for the stall limit
    static QString cannotDownloadText(); // "无法下载": nothing usable arrived
    static QString brokenText(); // "下载失败": the body broke off or could not be stored
    static QString httpErrorText(int status); // "HTTP 404": the server answered with an error
    // The status in an httpErrorText description, else 0.
    static int httpStatusOf(const QString& description);

    QString address() const { return m_address; }
    QString savePath() const { return m_savePath; }

    // True while the no-progress watchdog runs (a transfer is under way).
    bool watchdogActive() const;

    // With keepBody the whole body stays in its part file at completion for the owner to
    // place (takeBody) instead of being renamed to the save path.
    void setKeepBody(bool keepBody) { m_keepBody = keepBody; }
    // The finished body, once DownloadComplete was raised with keepBody; else null.
    std::unique_ptr<PartFile> takeBody();

signals:
    void DownloadProgress(qint64 bytesRead, qint64 bytesExpected, const QString& savePath);
    void DownloadComplete(qint64 bytesRead, qint64 bytesExpected, const QString& savePath);
    void DownloadError(const QString& description, const QString& savePath);
    // Body bytes that arrived so far, raised instead of DownloadProgress when the server
    // announced no length.
    void BodyGrew(qint64 bytesArrived, const QString& savePath);

private:
    void onHeaders(int status, qint64 contentLength, bool encoded);
    void onBytesArrived(qint64 total);
    void onReadEnded(bool whole, bool writeFailed, qint64 total);
    void onWatchdogTick();
    bool completeWithBody(qint64 bytesRead, qint64 bytesExpected);
    void runFallback();
    void stopRead();
    void finishWithError(const QString& description);
    void finishComplete(qint64 bytesRead, qint64 bytesExpected);
    double nowSeconds() const;

    QTimer* m_watchdog = nullptr;
    InetControl* m_fallback = nullptr; // fetches the whole body when streaming gave nothing
    QString m_address;
    QString m_savePath;
    BodyFetch* m_fetch = nullptr;
    std::shared_ptr<BodyFetch::Body> m_fetchBody; // the part file while the fetch writes it
    quint64 m_fetchNumber = 0; // events of an earlier fetch still queued are ignored
    std::unique_ptr<PartFile> m_part;
    bool m_keepBody = false;
    // The length the server announced for the file, 0 when it announced none.
    qint64 m_announcedLength = 0;
    qint64 m_lastProgressEventMs = 0;
    qint64 m_bytesExpected = 0;
    qint64 m_bytesRead = 0;
    qint64 m_bytesSeen = 0;
    // Every byte that arrived, with or without a known length; what the watchdog looks at.
    qint64 m_bytesArrived = 0;
    double m_lastProgressTime = 0;
    // One ending per transfer: a time-out during the fallback must not be followed by another.
    bool m_ended = false;
};
