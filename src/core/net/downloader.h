#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

class InetControl;
class QNetworkReply;
class QTemporaryFile;
class QTimer;

// Invisible control that downloads one address into one file in the background and reports
// progress, completion and failure by events. The body is streamed to a temporary file beside
// the target and renamed over it at the end, so memory stays flat for any size.
class Downloader final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Downloader)

public:
    static constexpr int kWatchdogIntervalMs = 1000;
    static constexpr double kStallLimitSeconds = 300.0;
    static constexpr qint64 kProgressIntervalMs = 100;

    explicit Downloader(QObject* parent = nullptr);
    // Unloading stops the watchdog, the fallback and the read; the temporary file goes.
    ~Downloader() override;

    // The third value is accepted for the callers' sake and not used.
    void BeginDownload(const QString& address, const QString& savePath,
                       const QVariant& unused = {});
    // Stops the running read; always false.
    bool CancelAsyncRead();

    // Trimmed, with every "&amp;" (any case) replaced by "&" in one pass.
    static QString cleanAddress(const QString& address);

    QString address() const { return m_address; }
    QString savePath() const { return m_savePath; }

    // True while the no-progress watchdog runs (a transfer is under way).
    bool watchdogActive() const;

signals:
    void DownloadProgress(qint64 bytesRead, qint64 bytesExpected, const QString& savePath);
    void DownloadComplete(qint64 bytesRead, qint64 bytesExpected, const QString& savePath);
    void DownloadError(const QString& description, const QString& savePath);

private:
    void onReadyRead();
    void onReadFinished();
    void onWatchdogTick();
    bool replaceTargetWithTemporary();
    void runFallback();
    void finishWithError(const QString& description);
    void finishComplete(qint64 bytesRead, qint64 bytesExpected);
    double nowSeconds() const;

    QTimer* m_watchdog = nullptr;
    InetControl* m_fallback = nullptr; // fetches the whole body when streaming gave nothing
    QString m_address;
    QString m_savePath;
    QPointer<QNetworkReply> m_reply;
    QTemporaryFile* m_temporary = nullptr;
    // The length the server announced, 0 when it announced none.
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
