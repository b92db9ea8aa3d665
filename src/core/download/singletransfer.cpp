#include "core/download/singletransfer.h"

#include "core/base/clock.h"
#include "core/base/messageloop.h"
#include "core/download/candidateaddresses.h"
#include "core/download/downloadsession.h"
#include "core/download/savetarget.h"
#include "core/files/contenttype.h"
#include "core/files/filetypedetection.h"
#include "core/files/fileutils.h"
#include "core/files/partfile.h"
#include "core/net/inetcontrol.h"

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
    response.status = m_inet.StatusCode();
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
    m_job.type = SavedNaming::legalType(m_job.type);
    m_job.name = SavedNaming::nameFittingType(m_job.name, m_job.type);

    const SaveTarget::Choice choice = SaveTarget::choose(
        m_job.folder, m_job.name, m_job.type, m_job.duplicateRule, m_session.targets, m_job.rowId);
    if (choice.busy) {
        // Another row fills that very file: this one waits for its turn, then sees it.
        m_inet.Cancel();
        result.status = TransferStatus::Requeued;
        return false;
    }
    m_job.name = choice.name;
    *target = choice.path;
    result.folder = m_job.folder;
    emit targetChosen(m_job.rowId, m_job.folder, m_job.name, m_job.type);

    if (choice.existing) {
        // The skip rule holds for the name the answer gives too: the file there stays.
        m_inet.Cancel();
        result.status = TransferStatus::SkippedExisting;
        result.bytesReceived = QFileInfo(*target).size();
        return false;
    }
    if (m_job.duplicateRule == DuplicateRule::Overwrite && FileUtils::fileExists(*target) &&
        !SaveTarget::replaceable(*target)) {
        result.status = TransferStatus::Unreplaceable;
        result.bytesReceived = QFileInfo(*target).size();
        result.errorText = QStringLiteral("cannot replace ") + *target;
        m_inet.Cancel();
        return false;
    }
    m_session.targets.reserve(m_job.rowId, *target);
    return true;
}

TransferStatus SingleTransfer::chunkedTransfer(PartFile& body, const Response& response,
                                               TransferResult& result)
{
    // A coded body's announced length is that of the coded bytes, not of the file.
    const qint64 expected = response.length > 0 && !m_inet.BodyEncoded() ? response.length : -1;
    reportProgress(0, expected);
    MessageLoop::turn(0);

    if (!body.open()) {
        m_inet.Cancel();
        result.errorText = body.errorString();
        return TransferStatus::Broken;
    }

    qint64 stallStart = nowMs();
    qint64 lastGrowth = 0;
    qint64 lastShown = 0;
    qint64 lastShownMs = stallStart;
    // However the transfer ends, the row shows what had arrived by then.
    const auto showLast = [&] {
        if (body.size() != lastShown)
            reportProgress(body.size(), expected);
    };
    const auto fail = [&](TransferStatus status, const QString& why) {
        showLast();
        m_inet.Cancel();
        body.discard();
        result.errorText = why;
        return status;
    };

    for (;;) {
        const QByteArray chunk = m_inet.GetChunk(kReadBytes);
        turnLoop();
        if (!body.write(chunk))
            return fail(TransferStatus::Broken, body.errorString());

        const qint64 written = body.size();
        if (written > lastGrowth) {
            lastGrowth = written;
            stallStart = nowMs();
            if (stallStart - lastShownMs >= kProgressIntervalMs) {
                lastShownMs = stallStart;
                lastShown = written;
                reportProgress(written, expected);
            }
        }

        // The stop command clears the flag and cancels the control; what has arrived
        // by then is not a whole file.
        if (!m_session.transferBusy)
            return fail(TransferStatus::Cancelled, QStringLiteral("cancelled"));
        // The control ends a transfer only when the whole body arrived, or with an error.
        if (chunk.isEmpty() && !m_inet.StillExecuting()) {
            if (m_inet.EndedBroken())
                return fail(TransferStatus::Broken, m_inet.ResponseInfo());
            break;
        }
        if (expected < 0 && m_job.exceedsSizeLimit(written)) {
            // Without a length the limit is seen only now; nothing of it is kept.
            showLast();
            m_inet.Cancel();
            body.discard();
            return TransferStatus::SkippedTooLarge;
        }
        if (nowMs() - stallStart > kStallSeconds * 1000)
            return fail(TransferStatus::Broken, QStringLiteral("no data for too long"));
    }

    if (expected > 0 && body.size() != expected)
        return fail(TransferStatus::Broken, QStringLiteral("the body is not of its length"));
    showLast();
    result.bytesReceived = body.size();
    result.bytesExpected = expected;
    return TransferStatus::Completed;
}

TransferStatus SingleTransfer::wholeBodyFallback(const QString& address, PartFile& body,
                                                 TransferResult& result)
{
    reportProgress(-1, -1);
    while (m_inet.StillExecuting()) {
        m_inet.Cancel();
        MessageLoop::turn(0);
    }
    const QByteArray bytes = m_inet.OpenURL(address);
    MessageLoop::turn(0);
    if (m_inet.StatusCode() >= 400) {
        result.httpStatus = m_inet.StatusCode();
        result.errorText = QStringLiteral("HTTP ") + QString::number(result.httpStatus);
        return TransferStatus::HttpError;
    }
    if (bytes.isEmpty()) {
        result.errorText = QStringLiteral("nothing received");
        return TransferStatus::NothingReceived;
    }
    if (!body.open() || !body.write(bytes)) {
        result.errorText = body.errorString();
        body.discard();
        return TransferStatus::Broken;
    }
    result.bytesReceived = bytes.size();
    result.bytesExpected = bytes.size();
    return TransferStatus::Completed;
}

TransferStatus SingleTransfer::placeBody(PartFile& body, TransferResult& result)
{
    const SaveTarget::Outcome outcome =
        SaveTarget::place(body, m_job.folder, m_job.name, m_job.type, m_job.duplicateRule,
                          m_session.targets, m_job.rowId);
    m_job.name = outcome.name;
    m_job.type = outcome.type;
    switch (outcome.kind) {
    case SaveTarget::Outcome::Placed:
        return TransferStatus::Completed;
    case SaveTarget::Outcome::Existing:
        result.bytesReceived = outcome.existingLength;
        return TransferStatus::SkippedExisting;
    case SaveTarget::Outcome::Unreplaceable:
        result.bytesReceived = outcome.existingLength;
        result.errorText = QStringLiteral("cannot replace ") + outcome.path;
        return TransferStatus::Unreplaceable;
    case SaveTarget::Outcome::Failed:
        break;
    }
    result.errorText = outcome.error;
    return TransferStatus::Broken;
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
        // Only a file that arrived can be a web page that came instead of the file.
        result.webPage =
            result.status == TransferStatus::Completed &&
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
    if (response.status >= 400) {
        // An error page is not the file, whatever it holds.
        m_inet.Cancel();
        result.status = TransferStatus::HttpError;
        result.httpStatus = response.status;
        result.errorText = QStringLiteral("HTTP ") + QString::number(response.status);
        return endSteps();
    }
    if (m_job.exceedsSizeLimit(response.length)) {
        m_inet.Cancel();
        result.status = TransferStatus::SkippedTooLarge;
        return endSteps();
    }

    QString target;
    if (!prepareTarget(response.extension, &target, result))
        return endSteps();

    PartFile body(target);
    if (response.length > 0 || response.statusOk)
        result.status = chunkedTransfer(body, response, result);
    else
        result.status = wholeBodyFallback(address, body, result);
    if (result.status == TransferStatus::Completed)
        result.status = placeBody(body, result);
    return endSteps();
}
