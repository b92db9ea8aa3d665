/*
 * Runs one HTTP or HTTPS transfer at a time through an InetControl and reports its result with
 * finished(). start() prepares a part file and sends the request; onHeaders() then settles the
 * name and reserves the target, onBodyGrew() follows the bytes, and onDone() turns the control's
 * outcome into a status. A whole body goes from the part file to its final name in placeBody(),
 * while a timer ends runs that get no answer or stall. An accepted run finishes in end(), which
 * clears m_running so that late signals are ignored. The session's transferBusy flag and target
 * reservations are shared state that start(), prepareTarget() and end() have to keep right.
 */
#include "core/download/singletransfer.h"

#include "core/base/clock.h"
#include "core/download/candidateaddresses.h"
#include "core/download/downloadsession.h"
#include "core/download/savetarget.h"
#include "core/files/contenttype.h"
#include "core/files/filetypedetection.h"
#include "core/files/fileutils.h"
#include "core/files/partfile.h"
#include "core/net/inetcontrol.h"

#include <QFileInfo>
#include <cmath>

namespace {

// How often the header wait and the stall are looked at.
constexpr int kWatchIntervalMs = 250;

// Monotonic time, so that setting the system clock can neither trigger nor delay the timeouts.
qint64 nowMs()
{
    return Clock::instance().monotonicMs();
}

} // namespace

// The control's signals stay connected for the whole life of the object, so m_running filters out
// those that arrive between runs. Body growth also needs m_answered, which keeps the bytes of an
// error page out of the progress.
SingleTransfer::SingleTransfer(DownloadSession& session, InetControl& inet, QObject* parent)
    : TransferRoad(parent), m_session(session), m_inet(inet)
{
    m_watch.setInterval(kWatchIntervalMs);
    connect(&m_watch, &QTimer::timeout, this, &SingleTransfer::onWatch);
    connect(&m_inet, &InetControl::HeadersArrived, this, [this] {
        if (m_running)
            onHeaders();
    });
    connect(&m_inet, &InetControl::BodyGrew, this, [this](qint64 bytes) {
        if (m_running && m_answered)
            onBodyGrew(bytes);
    });
    connect(&m_inet, &InetControl::Done, this, [this] {
        if (m_running)
            onDone();
    });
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

// The name with its colon is 20 characters long, which is why the line is cut there. The first
// matching line wins, in any letter case, and an empty result means there is none.
QString SingleTransfer::contentDispositionFromHeader(const QString& headerText)
{
    const QString key = QStringLiteral("content-disposition:");
    for (const QString& line : headerText.split(QStringLiteral("\r\n"))) {
        if (line.left(20).trimmed().toLower() == key)
            return line.mid(20).trimmed();
    }
    return {};
}

// From attachment; filename="report.pdf"; size=3 the steps leave report.pdf and then pdf. Only the
// part after the last dot counts, so archive.tar.gz gives gz. No file name, no dot or more than
// five characters, as in a.torrent, gives an empty result, and the caller then falls back on other
// sources.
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
    // State 11 has a null entry in the table because its text needs the code and info, so it must
    // be handled before the lookup. Numbers outside 0 to 12 give only the code and info, such as
    // "404:Not Found".
    if (state == 11)
        return QStringLiteral("11 与主机通讯时出现了错误:") + codeAndInfo;
    if (state >= 0 && state <= 12)
        return QString::fromUtf8(texts[state]);
    return codeAndInfo;
}

// Without a referer of its own the row sends the root of the address it requests.
QString SingleTransfer::refererHeader(const QString& referer, const QString& address)
{
    const QString value = referer.isEmpty() ? FileUtils::urlRoot(address) : referer;
    // A referer is one header line: line breaks in it must not start another header.
    return QStringLiteral("Referer: ") + FileUtils::removeLineBreaks(value) +
           QStringLiteral("\r\n");
}

bool SingleTransfer::isBusy(int /*slot*/) const
{
    return m_running || m_inet.StillExecuting() || m_session.transferBusy;
}

// m_running stays set here, so the control's Done still reaches onDone(), which reports Cancelled
// and lets a part that can be continued stay.
void SingleTransfer::stop(int /*slot*/)
{
    // The control reports the stop as the end of the transfer.
    m_inet.Cancel();
}

void SingleTransfer::start(int /*slot*/, const TransferJob& job)
{
    // The refusal uses a result of its own, because m_result and m_job may belong to a transfer
    // that is still running. finished() is emitted from inside this call, so callers must be ready
    // for it before start() returns.
    if (m_running || m_inet.StillExecuting() || m_session.transferBusy) {
        TransferResult result;
        result.rowId = job.rowId;
        result.status = TransferStatus::Requeued;
        emit finished(result);
        return;
    }
    m_session.transferBusy = -1;
    m_running = true;
    m_job = job;
    m_result = TransferResult();
    m_result.rowId = job.rowId;
    m_answered = false;
    m_resumable = false;
    m_target.clear();
    // -1 stands for a length not known, which switches off the completeness check in onDone().
    // m_shownReceived also starts at -1, so that even a count of 0 differs from what was last
    // shown.
    m_expected = -1;
    m_received = 0;
    m_shownReceived = -1;
    m_startMs = m_lastGrowthMs = m_lastShownMs = nowMs();

    const QString address = CandidateAddresses::firstCandidate(m_job.addresses);
    const InetConnection connection =
        connectionFor(address, m_job.proxyEnabled, m_job.proxyAddress, m_job.proxyPort);
    m_inet.setAccessType(connection.accessType);
    m_inet.setProxy(connection.proxy);
    m_inet.setRemotePort(connection.remotePort);
    m_inet.setProtocol(connection.protocol);
    emit panelText(2, QStringLiteral("正在下载:") + m_job.name);

    // The part file is named after the file the row names now, so the next attempt of the
    // row (in this run or a later one) finds what this one leaves.
    // The body starts arriving before the target is settled: its folder must be there.
    const QString created = FileUtils::createFolderPath(m_job.folder);
    const QString folder = created.isEmpty() ? m_job.folder : created;
    const QString legalName = FileUtils::legalFileName(m_job.name);
    const QString key = SavedNaming::folderWithSeparator(folder) + legalName +
                        (m_job.type.isEmpty() ? QString() : QLatin1Char('.') + m_job.type);
    m_part.emplace(key, address);
    emit partOpened(m_job.rowId, m_part->path());
    // The part is prepared before the request is set up, because the offset and validator to
    // continue from must reach the control before Execute().
    const ResumablePart::Resume resume = m_part->prepare();
    m_inet.setBodyFile(m_part->path(), resume.offset, resume.validator);
    // The limit is turned into whole bytes, rounded down: 1.5 MB becomes 1572864.
    m_inet.setMaxBodyBytes(qint64(std::floor(m_job.maxFileSizeMB * 1024.0 * 1024.0)));
    // Started before Execute(): should the control finish within that call, end() stops the timer,
    // and starting it afterwards would leave it running with no transfer.
    m_watch.start();
    m_inet.Execute(address, QStringLiteral("GET"), {}, refererHeader(m_job.referer, address));
}

// Besides emitting, this notes what was shown and when. onBodyGrew() spaces its reports by that
// time, and end() uses the count to see whether a last report is due.
void SingleTransfer::reportProgress(qint64 received, qint64 expected)
{
    m_shownReceived = received;
    m_lastShownMs = nowMs();
    emit progress({m_job.rowId, received, expected});
}

// The extension is taken from the Content-Type first, then from the file name in
// Content-Disposition. If both give nothing but a charset was sent, the answer is taken as text
// and becomes htm. An empty extension leaves the job's own type in force.
SingleTransfer::Response SingleTransfer::readResponse() const
{
    Response response;
    const HttpAnswer& answer = m_inet.answer();
    response.status = answer.status;
    response.length = answer.fileLength();

    const QStringList typeParts =
        m_inet.GetHeader(QStringLiteral("Content-Type")).trimmed().split(QLatin1Char(';'));
    bool hasCharset = false;
    if (typeParts.size() >= 2) {
        const QString parameter = typeParts.at(1).trimmed();
        hasCharset = parameter.left(8).toLower() == QLatin1String("charset=");
    }
    // A kept .gz is not what its Content-Type describes (the packed file's type): the
    // address's own type holds unless the answer names the file.
    if (!answer.keptCoding)
        response.extension = extensionFromContentType(typeParts.first().trimmed());

    const QString fromDisposition =
        extensionFromContentDisposition(contentDispositionFromHeader(m_inet.GetHeader()));
    if (response.extension.isEmpty() && !fromDisposition.isEmpty())
        response.extension = fromDisposition;
    if (hasCharset && response.extension.isEmpty() && !answer.keptCoding)
        response.extension = QStringLiteral("htm");
    return response;
}

// Writes the settled folder, name and type back into m_job, where placeBody() and end() read them
// later. On false the result already holds its status, and the caller only has to end the run.
bool SingleTransfer::prepareTarget(const QString& extension, TransferResult& result)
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
        result.status = TransferStatus::Requeued;
        return false;
    }
    m_job.name = choice.name;
    m_target = choice.path;
    // Set only once the row has a target of its own; end() takes a filled folder as the sign to
    // report the saved name and type. A requeued row therefore reports neither.
    result.folder = m_job.folder;
    emit targetChosen(m_job.rowId, m_job.folder, m_job.name, m_job.type);

    if (choice.existing) {
        // The skip rule holds for the name the answer gives too: the file there stays.
        result.status = TransferStatus::SkippedExisting;
        result.bytesReceived = QFileInfo(m_target).size();
        return false;
    }
    // Tested before the body is fetched, so that a file that cannot be replaced does not cost a
    // whole download. place() can still report the same at the end.
    if (m_job.duplicateRule == DuplicateRule::Overwrite && FileUtils::fileExists(m_target) &&
        !SaveTarget::replaceable(m_target)) {
        result.status = TransferStatus::Unreplaceable;
        result.bytesReceived = QFileInfo(m_target).size();
        result.errorText = QStringLiteral("无法替换 ") + m_target;
        return false;
    }
    // From here on, the choices made for other rows see this name as taken.
    m_session.targets.reserve(m_job.rowId, m_target);
    return true;
}

void SingleTransfer::onHeaders()
{
    const Response response = readResponse();
    if (response.status < 200 || response.status >= 300) {
        // An error page is not the file, whatever it holds; the control ends it.
        return;
    }
    m_answered = true;
    m_lastGrowthMs = nowMs();
    // The size is checked before prepareTarget(), so a file that is too large neither reserves a
    // name nor changes the row.
    if (m_job.exceedsSizeLimit(response.length)) {
        m_result.status = TransferStatus::SkippedTooLarge;
        return end(false);
    }
    if (!prepareTarget(response.extension, m_result))
        return end(false);
    m_expected = response.length;
    m_resumable = m_part->remember(m_inet.answer());
    // Counts run from the start of the file, not of this request. If 400 of 1000 bytes were kept,
    // the row starts at 400 and a later count of 650 is growth.
    m_received = m_inet.answer().resumedFrom;
    reportProgress(m_received, m_expected);
}

// The argument is the total so far, not an increment. A count that has not risen returns early and
// so does not renew the stall time.
void SingleTransfer::onBodyGrew(qint64 bytes)
{
    if (!m_answered || bytes <= m_received)
        return;
    m_received = bytes;
    m_lastGrowthMs = nowMs();
    if (m_lastGrowthMs - m_lastShownMs >= kProgressIntervalMs)
        reportProgress(m_received, m_expected);
}

// The two limits exclude each other: the header wait holds until a good answer arrives, the stall
// limit afterwards. Either is noticed up to about one timer interval late.
void SingleTransfer::onWatch()
{
    const qint64 now = nowMs();
    if (!m_answered && now - m_startMs > kHeaderWaitSeconds * 1000) {
        m_result.status = TransferStatus::Failed;
        m_result.errorText = QStringLiteral("服务器没有回答");
        return end(true);
    }
    if (m_answered && now - m_lastGrowthMs > kStallSeconds * 1000) {
        m_result.status = TransferStatus::Broken;
        m_result.errorText = QStringLiteral("超时");
        return end(true);
    }
}

void SingleTransfer::onDone()
{
    const HttpOutcome& outcome = m_inet.outcome();
    // Takes in the final count first, since the last bytes may not have been announced by a growth
    // signal.
    onBodyGrew(outcome.bodyBytes);
    switch (outcome.kind) {
    case HttpOutcome::Kind::Complete:
        m_result.bytesReceived = outcome.bodyBytes;
        m_result.bytesExpected = m_expected;
        // With 1000 bytes announced and 990 received the body is not placed, even though the
        // control calls it complete. Without a known length any count is accepted.
        if (m_expected >= 0 && outcome.bodyBytes != m_expected) {
            m_result.status = TransferStatus::Broken;
            m_result.errorText = QStringLiteral("数据不完整");
            return end(false);
        }
        // The body must be placed before end(), which drops and resets the part it lies in. The
        // byte counts are set earlier because placeBody() overwrites bytesReceived when an
        // existing file stays.
        m_result.status = placeBody(m_result);
        return end(false);
    case HttpOutcome::Kind::HttpError:
        m_result.status = TransferStatus::HttpError;
        m_result.httpStatus = outcome.status;
        m_result.errorText = outcome.reason;
        return end(false);
    case HttpOutcome::Kind::TooLarge:
        // Without a length the limit is seen only now; nothing of it is kept.
        m_result.status = TransferStatus::SkippedTooLarge;
        return end(false);
    case HttpOutcome::Kind::WriteFailed:
        m_result.status = TransferStatus::Broken;
        m_result.errorText = outcome.reason;
        return end(false);
    case HttpOutcome::Kind::Failed:
        break;
    }
    m_result.errorText = outcome.reason;
    // A stop is tested first, since it can come before or after the headers. Otherwise a loss
    // after a good answer is Broken, and one without such an answer is Failed.
    if (m_inet.cancelled())
        m_result.status = TransferStatus::Cancelled;
    else
        m_result.status = m_answered ? TransferStatus::Broken : TransferStatus::Failed;
    end(true);
}

// Hands the finished part over to a PartFile for the target and lets SaveTarget::place() give it
// its final name. If the handover fails, nothing is placed and the run counts as Broken.
TransferStatus SingleTransfer::placeBody(TransferResult& result)
{
    PartFile body(m_target);
    if (!body.adopt(m_part->path())) {
        result.errorText = QStringLiteral("无法写入文件");
        return TransferStatus::Broken;
    }
    m_part->forgetNote();
    const SaveTarget::Outcome outcome =
        SaveTarget::place(body, m_job.folder, m_job.name, m_job.type, m_job.duplicateRule,
                          m_session.targets, m_job.rowId);
    // The first bytes may have changed the type, and a taken name may have become a numbered one.
    // end() reports these values and judges by the type whether a web page arrived.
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
        result.errorText = QStringLiteral("无法替换 ") + outcome.path;
        return TransferStatus::Unreplaceable;
    case SaveTarget::Outcome::Failed:
        break;
    }
    result.errorText = QStringLiteral("无法写入文件");
    return TransferStatus::Broken;
}

// Reports exactly one result per accepted run, as a second call returns at once. The part goes
// unless the caller wants it kept and it can be continued.
void SingleTransfer::end(bool keepPart)
{
    if (!m_running)
        return;
    // Cleared before Cancel(), because a Done signal caused by cancelling would otherwise enter
    // onDone() and replace the status already chosen.
    m_running = false;
    m_watch.stop();
    m_inet.Cancel();
    // However the transfer ends, the row shows what had arrived by then.
    if (m_answered && !m_target.isEmpty() && m_received != m_shownReceived)
        reportProgress(m_received, m_expected);
    // A part that a later attempt can continue stays; anything else goes.
    if (m_part && !(keepPart && m_resumable && m_part->continuable()))
        m_part->drop();
    m_part.reset();
    m_session.transferBusy = 0;
    if (!m_result.folder.isEmpty()) {
        m_result.savedName = m_job.name;
        m_result.detectedType = m_job.type;
    }
    // Only a file that arrived can be a web page that came instead of the file.
    m_result.webPage =
        m_result.status == TransferStatus::Completed &&
        FileTypeDetection::isWebPageType(m_job.type, FileTypeDetection::XmlCounts::Yes);
    // Emitted last, when the running flag, the part and the session's busy flag are already
    // cleared. A receiver that starts the next row at once is then refused only if the control
    // itself is still executing.
    emit finished(m_result);
}
