#pragma once

#include "core/download/transferroad.h"
#include "core/net/resumablepart.h"

#include <QString>
#include <QTimer>
#include <optional>

class InetControl;
struct DownloadSession;

// How the transfer control is set up for one address.
struct InetConnection
{
    int accessType = 0;
    QString proxy;
    int remotePort = 80;
    int protocol = 4;
};

// The single-transfer road: one job at a time over the transfer control. The transfer runs
// on the transfer thread and writes the body to a hidden part file beside the target; this
// road settles the target when the answer's head arrives, follows the body's growth and
// gives the part the target's name only once it is whole. It has one slot and answers
// through the road's signals; the engine applies them to the row.
class SingleTransfer final : public TransferRoad
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SingleTransfer)

public:
    // Progress is shown this often (and at the end), not for every piece.
    static constexpr qint64 kProgressIntervalMs = 100;
    static constexpr int kHeaderWaitSeconds = 30;
    static constexpr int kStallSeconds = 120;

    SingleTransfer(DownloadSession& session, InetControl& inet, QObject* parent = nullptr);

    int slotCount() const override { return 1; }
    bool isBusy(int slot) const override;
    // Starts the transfer and returns; finished() follows. When the road is already busy
    // the job ends at once as Requeued.
    void start(int slot, const TransferJob& job) override;
    // Stops the transfer; it ends as Cancelled (its part file stays for the next attempt).
    void stop(int slot) override;

    // Proxy, port and protocol for an address under the proxy options.
    static InetConnection connectionFor(const QString& address, bool proxyEnabled,
                                        const QString& proxyAddress, const QString& proxyPort);
    static QString contentDispositionFromHeader(const QString& headerText);
    // Only the proposed file name's extension: letters and digits, at most 5, else empty.
    static QString extensionFromContentDisposition(const QString& value);
    // The text of status panel 3 for a state of the transfer control.
    static QString stateText(int state, int responseCode, const QString& responseInfo);
    // "Referer: " line for a row's referer, or the root of its address.
    static QString refererHeader(const QString& referer, const QString& address);

private:
    struct Response
    {
        qint64 length = -1; // the file's length, -1 when unknown
        int status = 0;
        QString extension;
    };
    Response readResponse() const;
    void onHeaders();
    void onBodyGrew(qint64 bytes);
    void onDone();
    void onWatch();
    bool prepareTarget(const QString& extension, TransferResult& result);
    TransferStatus placeBody(TransferResult& result);
    void reportProgress(qint64 received, qint64 expected);
    // Ends the transfer with m_result; what happens to the part file is said by keepPart.
    void end(bool keepPart);

    DownloadSession& m_session;
    InetControl& m_inet;
    QTimer m_watch;
    bool m_running = false;
    // The job under way; its folder, name and type follow the target as it is settled.
    TransferJob m_job;
    TransferResult m_result;
    std::optional<ResumablePart> m_part;
    bool m_answered = false;
    bool m_resumable = false; // the part can be continued by a later attempt
    QString m_target;
    qint64 m_expected = -1;
    qint64 m_received = 0;
    qint64 m_shownReceived = -1;
    qint64 m_startMs = 0;
    qint64 m_lastGrowthMs = 0;
    qint64 m_lastShownMs = 0;
};
