#include "core/download/singletransfer.h"

#include "core/base/clock.h"
#include "core/base/messageloop.h"
#include "core/download/candidateaddresses.h"
#include "core/download/downloadsession.h"
#include "core/files/contenttype.h"
#include "core/files/filetypedetection.h"
#include "core/files/fileutils.h"
#include "core/net/inetcontrol.h"

#include <QFile>
#include <QFileInfo>

namespace {

// Piece after piece is taken from the control's buffer without a turn of the message loop
// in between unless this much time has passed; the stop command and timers still run.
constexpr qint64 kTurnEveryMs = 20;

qint64 nowMs()
{
    return Clock::instance().monotonicMs();
}

} // namespace

SingleTransfer::SingleTransfer(DownloadSession& session, InetControl& inet, QObject* parent)
    : TransferRoad(parent), m_session(session), m_inet(inet)
{
}

InetConnection SingleTransfer::connectionFor(const QString& address, bool proxyEnabled,
                                             const QString& proxyAddress, const QString& proxyPort)
{
    InetConnection connection;
    bool portInAddress = false;
    if (proxyEnabled) {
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
            if (parts.size() == 2 && isDigitsOnly(parts.at(1).trimmed())) {
                connection.remotePort = parts.at(1).trimmed().toInt();
                portInAddress = true;
            }
        }
    }
    if (address.startsWith(QLatin1String("https://"), Qt::CaseInsensitive)) {
        connection.protocol = 5;
        // A port written in the address is where the request goes, for https as well.
        if (!portInAddress)
            connection.remotePort = 443;
    } else {
        connection.protocol = 4;
    }
    return connection;
}

QString SingleTransfer::contentDispositionFromHeader(const QString& headerText)
{
    const QString key = QStringLiteral("content-disposition:");
    for (const QString& line : headerText.split(QStringLiteral("\r\n"))) {
        if (line.left(20).trimmed().toLower() == key)
            return line.mid(20).trimmed();
    }
    return {};
}

QString SingleTransfer::extensionFromContentDisposition(const QString& value)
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
    const QString extension = leadingLettersAndDigits(fileName.mid(dot + 1).trimmed());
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
    const QString value = referer.isEmpty() ? FileUtils::urlRoot(address) : referer;
    // A referer is one header line: line breaks in it must not start another header.
    return QStringLiteral("Referer: ") + FileUtils::removeLineBreaks(value) +
           QStringLiteral("\r\n");
}

bool SingleTransfer::isBusy(int /*slot*/) const
{
    return m_inet.StillExecuting() || m_session.transferBusy;
}

void SingleTransfer::stop(int /*slot*/)
{
    m_inet.Cancel();
}

void SingleTransfer::start(int /*slot*/, const TransferJob& job)
{
    TransferResult result;
    result.rowId = job.rowId;
    if (m_inet.StillExecuting() || m_session.transferBusy) {
        result.status = TransferStatus::Requeued;
        emit finished(result);
        return;
    }
    m_session.transferBusy = -1;
    m_job = job;
    transfer(result);
    m_session.transferBusy = 0;
}

void SingleTransfer::reportProgress(qint64 received, qint64 expected)
{
    emit progress({m_job.rowId, received, expected});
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
    if (isDigitsOnly(lengthText))
        response.length = lengthText.toLongLong();

    const QStringList typeParts =
        m_inet.GetHeader(QStringLiteral("Content-Type")).trimmed().split(QLatin1Char(';'));
    bool hasCharset = false;
    if (typeParts.size() >= 2) {
        const QString parameter = typeParts.at(1).trimmed();
        hasCharset = parameter.left(8).toLower() == QLatin1String("charset=");
    }
    response.extension = extensionFromContentType(typeParts.first().trimmed());

    const QString headerText = m_inet.GetHeader();
    const QString fromDisposition =
        extensionFromContentDisposition(contentDispositionFromHeader(headerText));
    if (response.extension.isEmpty() && !fromDisposition.isEmpty())
        response.extension = fromDisposition;
    if (hasCharset && response.extension.isEmpty())
        response.extension = QStringLiteral("htm");

    const QString statusLine = headerText.section(QStringLiteral("\r\n"), 0, 0);
    response.statusOk = statusLine.contains(QLatin1String("200")) &&
                        statusLine.contains(QLatin1String("OK"), Qt::CaseInsensitive);
    return response;
}

bool SingleTransfer::prepareTarget(const QString& extension, QString* target,
                                   TransferResult& result)
{
    m_job.name = FileUtils::legalFileName(m_job.name);
    // A folder that cannot be made stays as it was (the write then fails), rather than
    // turning into the root of the file system.
    const QString created = FileUtils::createFolderPath(m_job.folder);
    m_job.folder = SavedNaming::folderWithSeparator(created.isEmpty() ? m_job.folder : created);
    if (!extension.isEmpty())
        m_job.type = extension;
    m_job.type = FileUtils::legalFileName(m_job.type);

    if (m_job.duplicateRule == DuplicateRule::Rename) {
        QString newName;
        *target = SavedNaming::savePathUnderRule(m_job.folder, m_job.name, m_job.type,
                                                 m_job.duplicateRule, &newName);
        m_job.name = newName;
    } else {
        *target = SavedNaming::savedPath(m_job.folder, m_job.name, m_job.type);
    }
    result.folder = m_job.folder;
    emit targetChosen(m_job.rowId, m_job.folder, m_job.name, m_job.type);

    if (FileUtils::fileExists(*target))
        QFile::remove(*target);
    if (FileUtils::fileExists(*target)) {
        result.status = TransferStatus::Unreplaceable;
        result.bytesReceived = QFileInfo(*target).size();
        result.errorText = QStringLiteral("cannot replace ") + *target;
        m_inet.Cancel();
        return false;
    }
    return true;
}

TransferStatus SingleTransfer::chunkedTransfer(const QString& target, const Response& response,
                                               TransferResult& result)
{
    const qint64 expected = response.length > 0 ? response.length : -1;
    reportProgress(0, expected);
    MessageLoop::turn(0);

    QFile file(target);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || !FileUtils::fileExists(target)) {
        result.errorText = file.errorString();
        return TransferStatus::Broken;
    }

    qint64 stallStart = nowMs();
    qint64 written = 0;
    qint64 lastGrowth = 0;
    const auto fail = [&](TransferStatus status, const QString& why) {
        m_inet.Cancel();
        file.close();
        QFile::remove(target);
        result.errorText = why;
        return status;
    };

    for (;;) {
        const QByteArray chunk = m_inet.GetChunk(kChunkBytes);
        turnLoop();
        if (!chunk.isEmpty() && file.write(chunk) == chunk.size())
            written += chunk.size();

        if (written > lastGrowth) {
            lastGrowth = written;
            stallStart = nowMs();
            reportProgress(written, expected);
        }

        if (response.length > 0 && written >= response.length)
            break;
        // The stop command clears the flag and cancels the control; what has arrived
        // by then is not a whole file.
        if (!m_session.transferBusy)
            return fail(TransferStatus::Cancelled, QStringLiteral("cancelled"));
        // Nothing more will come: the server closed or the connection broke.
        const bool ended = chunk.isEmpty() && !m_inet.StillExecuting();
        if (response.length <= 0) {
            if (ended && !m_inet.EndedBroken())
                break;
            if (m_job.exceedsSizeLimit(written)) {
                m_inet.Cancel();
                file.close();
                return TransferStatus::SkippedTooLarge;
            }
        }
        if (ended)
            return fail(TransferStatus::Broken, QStringLiteral("connection ended early"));
        if (nowMs() - stallStart > kStallSeconds * 1000)
            return fail(TransferStatus::Broken, QStringLiteral("no data for too long"));
    }

    file.close();
    result.bytesReceived = written;
    result.bytesExpected = expected;
    return TransferStatus::Completed;
}

bool SingleTransfer::wholeBodyFallback(const QString& address, const QString& target,
                                       TransferResult& result)
{
    reportProgress(-1, -1);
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
            result.bytesReceived = body.size();
            result.bytesExpected = QFileInfo(target).size();
            return true;
        }
        file.close();
        QFile::remove(target);
    }
    result.errorText = QStringLiteral("nothing received");
    return false;
}

void SingleTransfer::transfer(TransferResult& result)
{
    const QString address = CandidateAddresses::firstCandidate(m_job.addresses);
    const InetConnection connection =
        connectionFor(address, m_job.proxyEnabled, m_job.proxyAddress, m_job.proxyPort);
    m_inet.setAccessType(connection.accessType);
    m_inet.setProxy(connection.proxy);
    m_inet.setRemotePort(connection.remotePort);
    m_inet.setProtocol(connection.protocol);
    m_session.transferBusy = -1;
    emit panelText(2, QStringLiteral("正在下载:") + m_job.name);

    m_inet.Execute(address, QStringLiteral("GET"), {}, refererHeader(m_job.referer, address));
    MessageLoop::turn(0);
    MessageLoop::waitFor(
        [this] { return !m_inet.StillExecuting() || !m_inet.GetHeader().isEmpty(); },
        kHeaderWaitSeconds * 1000);

    const auto endSteps = [&] {
        m_inet.Cancel();
        if (!result.folder.isEmpty()) {
            result.savedName = m_job.name;
            result.detectedType = m_job.type;
        }
        result.webPage =
            FileTypeDetection::isWebPageType(m_job.type, FileTypeDetection::XmlCounts::Yes);
        emit finished(result);
    };

    if (m_inet.GetHeader().isEmpty()) {
        m_inet.Cancel();
        result.status = TransferStatus::Failed;
        result.errorText = QStringLiteral("no answer");
        return endSteps();
    }
    const Response response = readResponse();
    if (m_job.exceedsSizeLimit(response.length)) {
        m_inet.Cancel();
        result.status = TransferStatus::SkippedTooLarge;
        return endSteps();
    }

    QString target;
    if (!prepareTarget(response.extension, &target, result))
        return endSteps();

    if (response.length > 0 || response.statusOk) {
        result.status = chunkedTransfer(target, response, result);
        if (result.status == TransferStatus::Completed)
            FileTypeDetection::correctFileType(m_job.folder, &m_job.name, &m_job.type);
    } else {
        result.status = wholeBodyFallback(address, target, result)
                            ? TransferStatus::Completed
                            : TransferStatus::NothingReceived;
        FileTypeDetection::correctFileType(m_job.folder, &m_job.name, &m_job.type);
    }
    return endSteps();
}
