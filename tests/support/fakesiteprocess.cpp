/*
 * Launches a server as a child process and learns its port from the first line it prints. The
 * short start() picks the program and asks for port 0, the long one runs it and parses the line,
 * and url() and useAsSite() build on the port found, so they belong after a successful start.
 */
#include "support/fakesiteprocess.h"

#include "core/base/appconfig.h"

#include <QElapsedTimer>

FakeSiteProcess::FakeSiteProcess() = default;

FakeSiteProcess::~FakeSiteProcess()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(3000);
    }
}

bool FakeSiteProcess::start(const QStringList& extraArguments)
{
    QString program = qEnvironmentVariable("ZIYUAN_FAKESITE");
    if (program.isEmpty())
        program = QStringLiteral(ZIYUAN_BINARY_DIR "/tests/fakesite/fakesite");
    return start(program, QStringList{QStringLiteral("--port"), QStringLiteral("0")} + extraArguments);
}

bool FakeSiteProcess::start(const QString& program, const QStringList& arguments)
{
    // Errors go straight to the test's own output, leaving standard output for the port line.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(program, arguments);
    if (!m_process.waitForStarted(5000))
        return false;
    QElapsedTimer waited;
    waited.start();
    QByteArray line;
    // The line may come in fragments, so they are joined until the newline or for about 10 s.
    while (waited.elapsed() < 10000 && !line.endsWith('\n')) {
        if (m_process.canReadLine() || m_process.waitForReadyRead(200))
            line += m_process.readLine();
    }
    if (!line.startsWith("PORT "))
        return false;
    // "PORT 40123\n" gives 40123; text that is no number gives 0 and counts as a failed start.
    m_port = quint16(line.mid(5).trimmed().toUInt());
    return m_port != 0;
}

QString FakeSiteProcess::url(const QString& path) const
{
    return QStringLiteral("http://127.0.0.1:") + QString::number(m_port) + path;
}

void FakeSiteProcess::useAsSite() const
{
    AppConfig::setSiteHomeAddress(url(QStringLiteral("/")));
    AppConfig::setDownloadAddressPrefix(url(QStringLiteral("/Download.aspx?SoftID=")));
}
