#pragma once

#include <QObject>
#include <QString>
#include <QVariant>
#include <memory>
#include <optional>

#include "core/net/httptransfer.h"
#include "core/net/resumablepart.h"

class PartFile;
class QTimer;

// Invisible control that downloads one address into one file in the background and reports
// progress, completion and failure by events. The body is written on the transfer thread to
// a hidden part file beside the target and becomes the target only when it arrived whole,
// so memory stays flat for any size and no partial file is ever left under the target's
// name. A part that broke off with a validator stays for the next attempt to continue.
class Downloader final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Downloader)

public:
    static constexpr int kWatchdogIntervalMs = 1000;
    static constexpr double kStallLimitSeconds = 300.0;
    static constexpr qint64 kProgressIntervalMs = 100;

    explicit Downloader(QObject* parent = nullptr);
    // Unloading stops the watchdog and the transfer.
    ~Downloader() override;

    // The third value is accepted for the callers' sake and not used.
    void BeginDownload(const QString& address, const QString& savePath,
                       const QVariant& unused = {});
    // Stops the running read; nothing more is reported. Always false. A part that can be
    // continued stays for the next attempt.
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
    // The hidden part file the transfer writes (and may leave for a later attempt); empty
    // when none was named.
    QString partPath() const { return m_resume ? m_resume->path() : QString(); }
    // Why the last transfer failed, in a few words (the last DownloadError's cause).
    QString failureReason() const { return m_failureReason; }

    // True while the no-progress watchdog runs (a transfer is under way).
    bool watchdogActive() const;

    // With keepBody the whole body stays in its part file at completion for the owner to
    // place (takeBody) instead of being renamed to the save path.
    void setKeepBody(bool keepBody) { m_keepBody = keepBody; }
    // The transfer stops once more decoded body bytes arrived (negative: no limit); BodyGrew
    // then reports the count past it.
    void setMaxBodyBytes(qint64 bytes) { m_maxBodyBytes = bytes; }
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
    void onAnswered(const HttpAnswer& answer);
    void onBytesArrived(qint64 total);
    void onFinished(const HttpOutcome& outcome);
    void onWatchdogTick();
    bool completeWithBody(qint64 bytesRead, qint64 bytesExpected);
    void finishWithError(const QString& description, const QString& reason);
    void finishComplete(qint64 bytesRead, qint64 bytesExpected);
    double nowSeconds() const;

    QTimer* m_watchdog = nullptr;
    HttpTransfer* m_transfer = nullptr;
    QString m_address;
    QString m_savePath;
    std::optional<ResumablePart> m_resume;
    bool m_resumable = false;
    std::unique_ptr<PartFile> m_part;
    bool m_keepBody = false;
    qint64 m_maxBodyBytes = -1;
    // The file's whole length as announced, 0 when none was.
    qint64 m_announcedLength = 0;
    bool m_answered = false;
    qint64 m_lastProgressEventMs = 0;
    qint64 m_bytesArrived = 0; // body bytes in the part, a continued part included
    qint64 m_bytesSeen = 0;    // what the watchdog saw last
    double m_lastProgressTime = 0;
    QString m_failureReason;
    // One ending per transfer.
    bool m_ended = false;
};
