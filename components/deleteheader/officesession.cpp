#include "officesession.h"

#include "docstripperscript.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <csignal>
#include <optional>
#include <sys/prctl.h>

namespace {

constexpr int kStartTimeoutMs = 120000;
// A document that makes the office hang must not hang the caller for ever.
constexpr int kDocumentTimeoutMs = 120000;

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

bool OfficeSession::ensureStarted(QString* reason)
{
    if (m_helper && m_helper->state() == QProcess::Running)
        return true;
    stop();

    const QString office = officePath();
    if (office.isEmpty()) {
        *reason = QStringLiteral("LibreOffice is not installed");
        return false;
    }
    m_profile = std::make_unique<QTemporaryDir>(QDir::tempPath() +
                                                QStringLiteral("/deleteheader-office-XXXXXX"));
    if (!m_profile->isValid()) {
        *reason = QStringLiteral("no folder for the office profile");
        return false;
    }
    const QString script = m_profile->filePath(QStringLiteral("docstripper.py"));
    QFile file(script);
    if (!file.open(QIODevice::WriteOnly) || file.write(kDocStripperScript) < 0) {
        *reason = QStringLiteral("cannot write the office script");
        return false;
    }
    file.close();

    m_helper = std::make_unique<QProcess>();
    m_helper->setProcessChannelMode(QProcess::SeparateChannels);
    m_helper->setStandardErrorFile(QProcess::nullDevice());
    m_helper->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    const QString pipeName = QStringLiteral("deleteheader-%1-%2")
                                 .arg(QCoreApplication::applicationPid())
                                 .arg(QFileInfo(m_profile->path()).fileName());
    m_helper->start(pythonPath(),
                    {script, office,
                     QUrl::fromLocalFile(m_profile->filePath(QStringLiteral("profile"))).toString(),
                     pipeName});
    if (!m_helper->waitForStarted(kStartTimeoutMs)) {
        *reason = QStringLiteral("cannot start ") + pythonPath();
        stop();
        return false;
    }
    const std::optional<QJsonObject> ready = readReply(*m_helper, kStartTimeoutMs);
    if (!ready || !ready->value(QStringLiteral("ready")).toBool()) {
        *reason = ready ? ready->value(QStringLiteral("error")).toString()
                        : QStringLiteral("the office did not start");
        stop();
        return false;
    }
    return true;
}

void OfficeSession::stop()
{
    if (m_helper) {
        if (m_helper->state() != QProcess::NotRunning) {
            m_helper->closeWriteChannel(); // the helper ends the office on end of input
            if (!m_helper->waitForFinished(15000)) {
                m_helper->kill();
                m_helper->waitForFinished(5000);
            }
        }
        m_helper.reset();
    }
    m_profile.reset();
}

bool OfficeSession::stripHeaders(const QString& source, const QString& output, QString* reason)
{
    OfficeSession& session = instance();
    QString ignored;
    if (!reason)
        reason = &ignored;
    // A call outside any holder still works; the office then lives only for this call.
    acquire();
    struct Release
    {
        ~Release() { OfficeSession::release(); }
    } releaseOnReturn;

    if (!session.ensureStarted(reason))
        return false;
    QJsonObject request;
    request.insert(QStringLiteral("source"), source);
    request.insert(QStringLiteral("output"), output);
    session.m_helper->write(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
    const std::optional<QJsonObject> answer = readReply(*session.m_helper, kDocumentTimeoutMs);
    if (!answer) {
        *reason = QStringLiteral("the office did not answer");
        session.m_helper->kill(); // the next document starts a fresh office
        session.m_helper->waitForFinished(5000);
        return false;
    }
    *reason = answer->value(QStringLiteral("error")).toString();
    return answer->value(QStringLiteral("ok")).toBool();
}
