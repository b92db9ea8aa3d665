#include "officesession.h"

#include "docstripperscript.h"
#include "safereplace.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <csignal>
#include <optional>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

constexpr int kStartTimeoutMs = 180000;

QString pythonPath()
{
    const QString overridden = qEnvironmentVariable("ZIYUAN_UNO_PYTHON");
    return overridden.isEmpty() ? QStringLiteral(DELETEHEADER_PYTHON) : overridden;
}

QString officePath()
{
    const QString overridden = qEnvironmentVariable("ZIYUAN_SOFFICE");
    if (!overridden.isEmpty())
        return overridden;
    const QString direct = QStringLiteral("/usr/lib/libreoffice/program/soffice.bin");
    if (QFileInfo(direct).isExecutable())
        return direct;
    return QStandardPaths::findExecutable(QStringLiteral("soffice"));
}

QString profileUrl(const QTemporaryDir& folder)
{
    return QUrl::fromLocalFile(folder.filePath(QStringLiteral("profile"))).toString();
}

// The office's sockets lie in /tmp whatever one asks; these are the names of ours.
QStringList socketPaths(const QString& pipeName, const QString& profile)
{
    const QString prefix = QStringLiteral("/tmp/OSL_PIPE_%1_").arg(::getuid());
    // The single-instance pipe is named after the MD5 of the profile address in UTF-16,
    // each byte in hexadecimal without leading zeros.
    const QByteArray digest = QCryptographicHash::hash(
        QByteArray(reinterpret_cast<const char*>(profile.utf16()), profile.size() * 2),
        QCryptographicHash::Md5);
    QString hex;
    for (const char byte : digest)
        hex += QString::number(quint8(byte), 16);
    return {prefix + pipeName, prefix + QStringLiteral("SingleOfficeIPC_") + hex};
}

// The office reads the address it listens on from its profile, not from its command line,
// so the random name stays inside the private folder.
bool writeConnectionSetting(const QString& profileFolder, const QString& pipeName)
{
    QDir().mkpath(profileFolder + QStringLiteral("/user"));
    QFile file(profileFolder + QStringLiteral("/user/registrymodifications.xcu"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QByteArray xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<oor:items xmlns:oor=\"http://openoffice.org/2001/registry\" "
        "xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" "
        "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n"
        "<item oor:path=\"/org.openoffice.Setup/Office\"><prop oor:name=\"ooSetupConnectionURL\" "
        "oor:op=\"fuse\"><value>pipe,name=" +
        pipeName.toLatin1() +
        ";urp;StarOffice.ComponentContext</value></prop></item>\n"
        "</oor:items>\n";
    return file.write(xml) == xml.size();
}

QString randomName()
{
    QString name = QStringLiteral("dh");
    for (int i = 0; i < 4; ++i)
        name += QString::number(QRandomGenerator::system()->generate(), 16).rightJustified(8, '0');
    return name;
}

// One JSON line from the helper, waiting at most timeoutMs.
std::optional<QJsonObject> readReply(QProcess& helper, int timeoutMs)
{
    while (!helper.canReadLine()) {
        if (helper.state() != QProcess::Running || !helper.waitForReadyRead(timeoutMs))
            return std::nullopt;
    }
    const QJsonDocument reply = QJsonDocument::fromJson(helper.readLine());
    if (!reply.isObject())
        return std::nullopt;
    return reply.object();
}

QString reasonFor(const QString& error)
{
    static const QHash<QString, QString> reasons = {
        {QStringLiteral("encrypted"), QStringLiteral("文件已加密")},
        {QStringLiteral("format"), QStringLiteral("不支持的Word版本")},
        {QStringLiteral("layout"), QStringLiteral("排版有变化，已保留原文件")},
        {QStringLiteral("save"), QStringLiteral("Office无法保存")},
        {QStringLiteral("crashed"), QStringLiteral("Office进程崩溃")},
        {QStringLiteral("remains"), QStringLiteral("页眉页脚未能全部删除")}};
    return reasons.value(error, QStringLiteral("文件已损坏或无法打开"));
}

} // namespace

OfficeSession& OfficeSession::instance()
{
    // Ends the office when the program exits normally with a holder still alive.
    static OfficeSession session;
    return session;
}

OfficeSession::~OfficeSession()
{
    stop();
}

void OfficeSession::acquire()
{
    ++instance().m_holders;
}

void OfficeSession::release()
{
    OfficeSession& session = instance();
    if (session.m_holders > 0 && --session.m_holders == 0)
        session.stop();
}

qint64 OfficeSession::helperProcessId()
{
    const OfficeSession& session = instance();
    return session.m_helper && session.m_helper->state() == QProcess::Running
               ? session.m_helper->processId()
               : 0;
}

void OfficeSession::setDocumentTimeout(int ms)
{
    instance().m_documentTimeoutMs = ms;
}

bool OfficeSession::ensureStarted(QString* reason)
{
    if (m_helper && m_helper->state() == QProcess::Running)
        return true;
    kill();

    const QString office = officePath();
    if (office.isEmpty()) {
        *reason = QStringLiteral("未安装LibreOffice");
        return false;
    }
    // The profile stays for the session, so a restart after a failure skips the first-run
    // setup; the connection gets a new name each time.
    if (!m_folder) {
        m_folder = std::make_unique<QTemporaryDir>(SafeReplace::privateBase() +
                                                   QStringLiteral("/deleteheader-XXXXXX"));
        if (!m_folder->isValid()) {
            m_folder.reset();
            *reason = QStringLiteral("无法建立临时文件夹");
            return false;
        }
    }
    m_pipeName = randomName();
    const QString script = m_folder->filePath(QStringLiteral("docstripper.py"));
    QFile file(script);
    QDir().mkpath(m_folder->filePath(QStringLiteral("tmp")));
    if (!file.open(QIODevice::WriteOnly) || file.write(kDocStripperScript) < 0 ||
        !writeConnectionSetting(m_folder->filePath(QStringLiteral("profile")), m_pipeName)) {
        *reason = QStringLiteral("无法建立临时文件夹");
        return false;
    }
    file.close();

    m_helper = std::make_unique<QProcess>();
    m_helper->setProcessChannelMode(QProcess::SeparateChannels);
    m_helper->setStandardErrorFile(QProcess::nullDevice());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DELETEHEADER_PIPE"), m_pipeName);
    // The office's own temporary files stay in the private folder.
    environment.insert(QStringLiteral("TMPDIR"), m_folder->filePath(QStringLiteral("tmp")));
    m_helper->setProcessEnvironment(environment);
    m_helper->setWorkingDirectory(m_folder->path());
    m_helper->setChildProcessModifier([] {
        ::setsid(); // a process group of its own: one kill ends the helper and the office
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    });
    m_helper->start(pythonPath(), {script, office, profileUrl(*m_folder)});
    if (!m_helper->waitForStarted(kStartTimeoutMs)) {
        *reason = QStringLiteral("Office无法启动");
        kill();
        return false;
    }
    m_groupId = pid_t(m_helper->processId());
    const std::optional<QJsonObject> ready = readReply(*m_helper, kStartTimeoutMs);
    if (!ready || !ready->value(QStringLiteral("ready")).toBool()) {
        *reason = QStringLiteral("Office无法启动");
        kill();
        return false;
    }
    return true;
}

void OfficeSession::kill()
{
    if (m_helper) {
        // The whole group, even when the helper itself has already gone: an office it
        // leaves behind must not outlive it.
        if (m_groupId > 0)
            ::killpg(m_groupId, SIGKILL);
        m_helper->waitForFinished(5000);
        m_helper.reset();
        m_groupId = 0;
        removeSockets();
    }
}

void OfficeSession::removeSockets()
{
    if (!m_folder || m_pipeName.isEmpty())
        return;
    for (const QString& path : socketPaths(m_pipeName, profileUrl(*m_folder)))
        QFile::remove(path);
}

void OfficeSession::stop()
{
    if (m_helper && m_helper->state() != QProcess::NotRunning) {
        m_helper->closeWriteChannel(); // the helper ends the office on end of input
        if (m_helper->waitForFinished(15000))
            removeSockets();
    }
    kill(); // whatever is left of the group
    m_folder.reset();
}

OfficeSession::Result OfficeSession::stripHeaders(const QString& source, const QString& output,
                                                  const char* kind, QString* reason)
{
    OfficeSession& session = instance();
    // A call outside any holder still works; the office then lives only for this call.
    acquire();
    struct Release
    {
        ~Release() { OfficeSession::release(); }
    } releaseOnReturn;

    QJsonObject request;
    request.insert(QStringLiteral("source"), source);
    request.insert(QStringLiteral("output"), output);
    request.insert(QStringLiteral("kind"), QLatin1String(kind));
    std::optional<QJsonObject> answer;
    // An office that died between two documents is replaced, and the document asked again.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!session.ensureStarted(reason))
            return Result::Failed;
        session.m_helper->write(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
        answer = readReply(*session.m_helper, session.m_documentTimeoutMs);
        if (!answer) {
            // Hung or gone: the group ends here and the next document starts a fresh office.
            const bool running = session.m_helper->state() == QProcess::Running;
            *reason = running ? QStringLiteral("处理超时") : QStringLiteral("Office进程崩溃");
            session.kill();
            return Result::Failed;
        }
        if (answer->value(QStringLiteral("error")).toString() != QLatin1String("gone"))
            break;
        session.kill();
    }
    const QString result = answer->value(QStringLiteral("result")).toString();
    if (result == QLatin1String("stripped"))
        return Result::Stripped;
    if (result == QLatin1String("unchanged"))
        return Result::Unchanged;
    const QString error = answer->value(QStringLiteral("error")).toString();
    *reason = reasonFor(error);
    if (error == QLatin1String("crashed") || error == QLatin1String("gone"))
        session.kill();
    return Result::Failed;
}
