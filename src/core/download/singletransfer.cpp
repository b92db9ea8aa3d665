#include "core/download/singletransfer.h"

#include "core/download/downloadlist.h"
#include "core/download/downloadsession.h"
#include "core/files/filetypedetection.h"
#include "core/download/paralleltransfer.h"
#include "core/base/clock.h"
#include "core/net/inetcontrol.h"
#include "core/base/messageloop.h"
#include "core/files/contenttype.h"
#include "core/files/fileutils.h"
#include "core/base/appstate.h"

#include <QFile>
#include <QFileInfo>

namespace {

constexpr double kMegabyte = 1024.0 * 1024.0;
// Piece after piece is taken from the control's buffer without a turn of the message loop
// in between unless this much time has passed; the stop command and timers still run.
constexpr qint64 kTurnEveryMs = 20;

bool isDigits(const QString& text)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

qint64 nowMs()
{
    return Clock::instance().monotonicMs();
}

} // namespace

SingleTransfer::SingleTransfer(DownloadList& list, DownloadSession& session, InetControl& inet,
                           QObject* parent)
    : QObject(parent), m_list(list), m_session(session), m_inet(inet)
{
}

InetConnection SingleTransfer::connectionFor(const QString& address, qint16 proxyEnabled,
                                           const QString& proxyAddress, const QString& proxyPort)
{
    InetConnection connection;
    if (proxyEnabled == 1) {
        connection.accessType = 2;
        connection.remotePort = proxyPort.trimmed().toInt();
        connection.proxy = proxyAddress + QLatin1Char(':') + proxyPort;
    } else {
        connection.accessType = 0;
        connection.remotePort = 80;
        // Characters 9 onwards (1-based) hold the host part of "http://host:port/...".
        const qsizetype slash = address.indexOf(QLatin1Char('/'), 8);
        if (slash >= 9) {
            const QStringList parts = address.mid(8, slash - 8).split(QLatin1Char(':'));
            if (parts.size() == 2 && isDigits(parts.at(1).trimmed()))
                connection.remotePort = parts.at(1).trimmed().toInt();
        }
    }
    if (address.startsWith(QLatin1String("https://"), Qt::CaseInsensitive)) {
        connection.protocol = 5;
        connection.remotePort = 443;
    } else {
        connection.protocol = 4;
    }
    return connection;
}

QString SingleTransfer::从网络文件Header获取ContentDisposition(const QString& headerText)
{
    const QString key = QStringLiteral("content-disposition:");
    for (const QString& line : headerText.split(QStringLiteral("\r\n"))) {
        if (line.left(20).trimmed().toLower() == key)
            return line.mid(20).trimmed();
    }
    return {};
}

QString SingleTransfer::从下载头信息ContentDisposition获取文件名(const QString& value)
{
    const QString trimmed = value.trimmed();
    const qsizetype at = trimmed.indexOf(QLatin1String("filename="), 0, Qt::CaseInsensitive);
    if (at < 0)
        return {};
    QString fileName = trimmed.mid(at + 9).trimmed();
    if (fileName.contains(QLatin1Char(';')))
        fileName = fileName.section(QLatin1Char(';'), 0, 0).trimmed();
    fileName.remove(QLatin1Char('"'));
    fileName.remove(QLatin1Char('\''));
    fileName.remove(QStringLiteral("\r\n"));
    for (const QChar c : {QChar(u'\0'), QChar(u'\n'), QChar(u'\r'), QChar(u'\t')})
        fileName.remove(c);
    fileName = fileName.trimmed();
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return {};
    const QString extension = LeadingLettersAndDigits(fileName.mid(dot + 1).trimmed());
    return extension.size() > 5 ? QString() : extension;
}

QString SingleTransfer::stateText(int state, int responseCode, const QString& responseInfo)
{
    static const char* const texts[] = {
        "0 无状态可报告。",
        "1 正在查询所指定的主机的 IP 地址...",
        "2 已成功地找到所指定的主机的 IP 地址。",
        "3 正在与主机连接...",
        "4 已与主机连接成功。",
        "5 正在向主机发送请求...",
        "6 发送请求已成功。",
        "7 正在接收主机的响应...",
        "8 已成功地接收到主机的响应。",
        "9 正在解除与主机的连接...",
        "10 已成功地与主机解除了连接。",
        nullptr,
        "12 该请求已经完成，并且所有数据均已接收到。",
    };
    const QString codeAndInfo = QString::number(responseCode) + QLatin1Char(':') + responseInfo;
    if (state == 11)
        return QStringLiteral("11 与主机通讯时出现了错误:") + codeAndInfo;
    if (state >= 0 && state <= 12)
        return QString::fromUtf8(texts[state]);
    return codeAndInfo;
}

QString SingleTransfer::refererHeader(const QString& referer, const QString& address)
{
    const QString value = referer.isEmpty() ? FileUtils::GetUrlRoot(address) : referer;
    // A referer is one header line: line breaks in it must not start another header.
    return QStringLiteral("Referer: ") + FileUtils::RemoveLineBreaks(value) +
           QStringLiteral("\r\n");
}

bool SingleTransfer::isWebPageType(const QString& type)
{
    const QString lower = type.toLower();
    return lower == QLatin1String("htm") || lower == QLatin1String("html") ||
           lower == QLatin1String("xml");
}

void SingleTransfer::Inet下载当前文件(int position)
{
    if (m_inet.StillExecuting() || m_session.transferBusy) {
        m_list.setState(position, DownloadState::Waiting);
        m_list.setSizeText(position, QStringLiteral("等待重新下载"));
        return;
    }
    m_session.transferBusy = -1;
    Inet下载文件(position);
    m_session.transferBusy = 0;
}

bool SingleTransfer::tooLarge(qint64 bytes) const
{
    return bytes / kMegabyte > appState().maxFileSizeMB;
}

void SingleTransfer::turnLoop()
{
    const qint64 now = nowMs();
    if (now - m_lastTurnMs < kTurnEveryMs)
        return;
    m_lastTurnMs = now;
    MessageLoop::turn(0);
}

SingleTransfer::Response SingleTransfer::readResponse() const
{
    Response response;
    const QString lengthText = m_inet.GetHeader(QStringLiteral("Content-Length")).trimmed();
    if (isDigits(lengthText))
        response.length = lengthText.toLongLong();

    const QStringList typeParts =
        m_inet.GetHeader(QStringLiteral("Content-Type")).trimmed().split(QLatin1Char(';'));
    bool hasCharset = false;
    if (typeParts.size() >= 2) {
        const QString parameter = typeParts.at(1).trimmed();
        hasCharset = parameter.left(8).toLower() == QLatin1String("charset=");
    }
    response.extension = GetExtensionFromContentType(typeParts.first().trimmed());

    const QString headerText = m_inet.GetHeader();
    const QString fromDisposition = 从下载头信息ContentDisposition获取文件名(
        从网络文件Header获取ContentDisposition(headerText));
    if (response.extension.isEmpty() && !fromDisposition.isEmpty())
        response.extension = fromDisposition;
    if (hasCharset && response.extension.isEmpty())
        response.extension = QStringLiteral("htm");

    const QString statusLine = headerText.section(QStringLiteral("\r\n"), 0, 0);
    response.statusOk = statusLine.contains(QLatin1String("200")) &&
                        statusLine.contains(QLatin1String("OK"), Qt::CaseInsensitive);
    return response;
}

bool SingleTransfer::prepareTarget(int position, const QString& extension, QString* target)
{
    m_list.setName(position, FileUtils::GetLegalFileName(m_list.name(position)));
    // A folder that cannot be made stays as it was (the write then fails), rather than
    // turning into the root of the file system.
    const QString created = FileUtils::CreateFolderPath(m_list.folder(position));
    m_list.setFolder(position, SavedNaming::folderWithSeparator(
                                   created.isEmpty() ? m_list.folder(position) : created));
    if (!extension.isEmpty())
        m_list.setType(position, extension);
    m_list.setType(position, FileUtils::GetLegalFileName(m_list.type(position)));

    const DuplicateRule rule = duplicateRule ? duplicateRule() : DuplicateRule::Rename;
    if (rule == DuplicateRule::Rename) {
        QString newName;
        *target = SavedNaming::重命名保存路径(m_list.folder(position), m_list.name(position),
                                              m_list.type(position), rule, &newName);
        m_list.setName(position, newName);
    } else {
        *target = SavedNaming::savedPath(m_list.folder(position), m_list.name(position),
                                         m_list.type(position));
    }

    if (FileUtils::FileExists(*target))
        QFile::remove(*target);
    if (FileUtils::FileExists(*target)) {
        const QString length = QString::number(QFileInfo(*target).size());
        m_list.setState(position, DownloadState::Failed);
        m_list.setSizeText(position, length);
        m_list.setReceivedText(position, length);
        m_list.setPercentText(position, QStringLiteral("无法替换"));
        m_inet.Cancel();
        return false;
    }
    return true;
}

SingleTransfer::Outcome SingleTransfer::chunkedTransfer(int position, const QString& target,
                                                    const Response& response)
{
    m_list.setSizeText(position, response.length > 0 ? QString::number(response.length)
                                                     : QStringLiteral("未知"));
    m_list.setReceivedText(position, QStringLiteral("0"));
    MessageLoop::turn(0);

    QFile file(target);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || !FileUtils::FileExists(target)) {
        m_list.setSizeText(position, QStringLiteral("下载失败"));
        m_list.setState(position, DownloadState::Failed);
        return Outcome::Failed;
    }

    qint64 stallStart = nowMs();
    qint64 written = 0;
    qint64 lastGrowth = 0;
    const auto fail = [&](const QString& sizeText) {
        m_inet.Cancel();
        file.close();
        QFile::remove(target);
        m_list.setSizeText(position, sizeText);
        m_list.setState(position, DownloadState::Failed);
        return Outcome::Failed;
    };

    for (;;) {
        const QByteArray chunk = m_inet.GetChunk(kChunkBytes);
        turnLoop();
        if (!chunk.isEmpty() && file.write(chunk) == chunk.size())
            written += chunk.size();

        if (written > lastGrowth) {
            lastGrowth = written;
            stallStart = nowMs();
            m_list.setReceivedText(position, QString::number(written));
            if (response.length > 0)
                m_list.setPercentText(position, QString::number(written * 100 / response.length) +
                                                    QLatin1Char('%'));
        }

        if (response.length > 0 && written >= response.length)
            break;
        // The stop command clears the flag and cancels the control; what has arrived
        // by then is not a whole file.
        if (!m_session.transferBusy)
            return fail(QStringLiteral("下载取消"));
        // Nothing more will come: the server closed or the connection broke.
        const bool ended = chunk.isEmpty() && !m_inet.StillExecuting();
        if (response.length <= 0) {
            if (ended && !m_inet.EndedBroken())
                break;
            if (tooLarge(written)) {
                m_inet.Cancel();
                file.close();
                m_list.setState(position, DownloadState::Completed);
                m_list.setPercentText(position, QStringLiteral("大文件，跳过"));
                return Outcome::SkippedTooLarge;
            }
        }
        if (ended || nowMs() - stallStart > kStallSeconds * 1000)
            return fail(QStringLiteral("下载失败"));
    }

    file.close();
    m_list.setState(position, DownloadState::Completed);
    const QString received = m_list.receivedText(position);
    if (isDigits(received) && m_list.sizeText(position) == QStringLiteral("未知")) {
        m_list.setSizeText(position, received);
        m_list.setPercentText(position, QStringLiteral("100%"));
    }
    return Outcome::Completed;
}

bool SingleTransfer::wholeBodyFallback(int position, const QString& address, const QString& target)
{
    m_list.setSizeText(position, QStringLiteral("未知"));
    while (m_inet.StillExecuting()) {
        m_inet.Cancel();
        MessageLoop::turn(0);
    }
    const QByteArray body = m_inet.OpenURL(address);
    MessageLoop::turn(0);
    if (!body.isEmpty()) {
        QFile file(target);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
            file.write(body) == body.size()) {
            file.close();
            m_list.setSizeText(position, QString::number(QFileInfo(target).size()));
            m_list.setReceivedText(position, QString::number(body.size()));
            m_list.setPercentText(position, QStringLiteral("100%"));
            m_list.setState(position, DownloadState::Completed);
            return true;
        }
        file.close();
        QFile::remove(target);
    }
    m_list.clearProgressTexts(position);
    m_list.setState(position, DownloadState::Failed);
    return false;
}

bool SingleTransfer::Inet下载文件(int position)
{
    const QString address = ParallelTransfer::选择url(m_list.addresses(position));
    const AppState& state = appState();
    const InetConnection connection =
        connectionFor(address, state.proxyEnabled, state.proxyAddress, state.proxyPort);
    m_inet.setAccessType(connection.accessType);
    m_inet.setProxy(connection.proxy);
    m_inet.setRemotePort(connection.remotePort);
    m_inet.setProtocol(connection.protocol);
    m_session.transferBusy = -1;
    emit panelText(2, QStringLiteral("正在下载:") + m_list.name(position));

    m_inet.Execute(address, QStringLiteral("GET"), {},
                   refererHeader(m_list.referer(position), address));
    MessageLoop::turn(0);
    MessageLoop::waitFor(
        [this] { return !m_inet.StillExecuting() || !m_inet.GetHeader().isEmpty(); },
        kHeaderWaitSeconds * 1000);

    bool result = false;
    const auto endSteps = [&] {
        m_inet.Cancel();
        emit panelText(2, QStringLiteral("完成下载:") + m_list.name(position));
        m_session.lastTransferTime = float(Clock::instance().secondsSinceMidnight());
        if (onTransferEnded)
            onTransferEnded(position);
        return result;
    };

    if (m_inet.GetHeader().isEmpty()) {
        m_inet.Cancel();
        m_list.setState(position, DownloadState::Failed);
        return endSteps();
    }
    const Response response = readResponse();
    if (response.length / kMegabyte > appState().maxFileSizeMB) {
        m_inet.Cancel();
        m_list.setState(position, DownloadState::Completed);
        m_list.setPercentText(position, QStringLiteral("大文件，跳过"));
        result = true;
        return endSteps();
    }

    QString target;
    if (!prepareTarget(position, response.extension, &target))
        return endSteps();

    if (response.length > 0 || response.statusOk) {
        const Outcome outcome = chunkedTransfer(position, target, response);
        result = outcome != Outcome::Failed;
        if (outcome == Outcome::Completed)
            FileTypeDetection::CorrectFileType(m_list, position);
    } else {
        result = wholeBodyFallback(position, address, target);
        FileTypeDetection::CorrectFileType(m_list, position);
    }
    return endSteps();
}
