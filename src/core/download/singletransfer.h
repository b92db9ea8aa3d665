#pragma once

#include "core/files/savednaming.h"

#include <QObject>
#include <QString>
#include <functional>

class DownloadList;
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

// The single-transfer road: one row at a time over the transfer control, the body written
// to disk in 2048-byte pieces while the message loop turns. Needs no window: the download
// window shows the panel texts it reports and supplies the options it asks for.
class SingleTransfer final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SingleTransfer)

public:
    static constexpr int kChunkBytes = 2048;
    static constexpr int kHeaderWaitSeconds = 30;
    static constexpr int kStallSeconds = 120;

    SingleTransfer(DownloadList& list, DownloadSession& session, InetControl& inet,
                 QObject* parent = nullptr);

    // The duplicate rule at the moment of use (the window's option buttons); rename by default.
    std::function<DuplicateRule()> duplicateRule;
    // Runs after every transfer, once the row has its final state and type: sounds and the
    // automatic site login hang here.
    std::function<void(int position)> onTransferEnded;

    // Starts the row unless the road is busy, in which case it goes back to Waiting.
    void Inet下载当前文件(int position);
    // The whole transfer of one row; true when fetched or skipped as too large.
    bool Inet下载文件(int position);

    // Proxy, port and protocol for an address under the proxy options.
    static InetConnection connectionFor(const QString& address, qint16 proxyEnabled,
                                        const QString& proxyAddress, const QString& proxyPort);
    static QString 从网络文件Header获取ContentDisposition(const QString& headerText);
    // Only the proposed file name's extension: letters and digits, at most 5, else empty.
    static QString 从下载头信息ContentDisposition获取文件名(const QString& value);
    // The text of status panel 3 for a state of the transfer control.
    static QString stateText(int state, int responseCode, const QString& responseInfo);
    // "Referer: " line for a row's referer, or the root of its address.
    static QString refererHeader(const QString& referer, const QString& address);
    // Types that mean the server sent a web page instead of the file.
    static bool isWebPageType(const QString& type);

signals:
    // Status bar panel 2 ("正在下载:" / "完成下载:") and 3 (the control's state).
    void panelText(int panel, const QString& text);

private:
    enum class Outcome { Completed, SkippedTooLarge, Failed };

    struct Response
    {
        qint64 length = 0;
        bool statusOk = false;
        QString extension;
    };
    Response readResponse() const;
    bool prepareTarget(int position, const QString& extension, QString* target);
    Outcome chunkedTransfer(int position, const QString& target, const Response& response);
    bool wholeBodyFallback(int position, const QString& address, const QString& target);
    bool tooLarge(qint64 bytes) const;
    void turnLoop();

    DownloadList& m_list;
    DownloadSession& m_session;
    InetControl& m_inet;
    qint64 m_lastTurnMs = 0;
};
