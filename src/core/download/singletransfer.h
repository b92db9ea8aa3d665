#pragma once

#include "core/download/transferroad.h"

#include <QString>

class InetControl;
class PartFile;
struct DownloadSession;

// How the transfer control is set up for one address.
struct InetConnection
{
    int accessType = 0;
    QString proxy;
    int remotePort = 80;
    int protocol = 4;
};

// The single-transfer road: one job at a time over the transfer control, the body written
// as it arrives to a part file beside the target while the message loop turns, and given
// the target's name only once it is whole. It has one slot and answers through the
// road's signals; the engine applies them to the row.
class SingleTransfer final : public TransferRoad
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SingleTransfer)

public:
    // Most taken from the control at once: whatever has arrived, in one write.
    static constexpr int kReadBytes = 1024 * 1024;
    // Progress is shown this often (and at the end), not for every piece.
    static constexpr qint64 kProgressIntervalMs = 100;
    static constexpr int kHeaderWaitSeconds = 30;
    static constexpr int kStallSeconds = 120;

    SingleTransfer(DownloadSession& session, InetControl& inet, QObject* parent = nullptr);

    int slotCount() const override { return 1; }
    bool isBusy(int slot) const override;
    // Runs the whole transfer before returning (the message loop turns meanwhile). When the
    // road is already busy the job ends at once as Requeued.
    void start(int slot, const TransferJob& job) override;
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
        qint64 length = 0;
        bool statusOk = false;
        int status = 0;
        QString extension;
    };
    Response readResponse() const;
    void transfer(TransferResult& result);
    bool prepareTarget(const QString& extension, QString* target, TransferResult& result);
    TransferStatus chunkedTransfer(PartFile& body, const Response& response,
                                   TransferResult& result);
    TransferStatus wholeBodyFallback(const QString& address, PartFile& body,
                                     TransferResult& result);
    TransferStatus placeBody(PartFile& body, TransferResult& result);
    void reportProgress(qint64 received, qint64 expected);
    void turnLoop();

    DownloadSession& m_session;
    InetControl& m_inet;
    // The job under way; its folder, name and type follow the target as it is settled.
    TransferJob m_job;
    qint64 m_lastTurnMs = 0;
};
