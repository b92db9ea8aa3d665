/*
 * Makes a throwaway certificate authority and a server certificate signed by it, by running the
 * openssl program in a temporary folder. create() writes the extension file and then chains three
 * commands: a self-signed CA, a server key with its signing request, and the signing itself. Each
 * needs the files of the one before, so the first failure ends the chain and gives false.
 */
#include "support/testca.h"

#include <QFile>
#include <QProcess>

namespace {

bool openssl(const QString& folder, const QStringList& arguments)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("openssl"), arguments);
    // Succeeds only if the command ended by itself within 30 s with code 0; a missing program
    // gives false as well.
    return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

} // namespace

bool TestCa::create()
{
    if (!m_dir.isValid())
        return false;
    const QString folder = m_dir.path();
    QFile extensions(m_dir.filePath(QStringLiteral("server.ext")));
    if (!extensions.open(QIODevice::WriteOnly))
        return false;
    // Clients that connect by address compare it with the IP entry here, so a server reached at
    // another address or name would need its own entry. The file is closed before openssl reads
    // it.
    extensions.write("subjectAltName=IP:127.0.0.1,DNS:localhost\n"
                     "basicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n");
    extensions.close();
    // Shared by both key-making commands. -nodes leaves the keys unencrypted, so neither openssl
    // nor a server loading them asks for a passphrase.
    const QStringList ecKey{
        QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
        QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
    // Both certificates last two days, so they are meant to be made anew for a run. The extensions
    // are given at the signing step, because the request does not carry them.
    return openssl(folder,
                   QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + ecKey +
                       QStringList{QStringLiteral("-keyout"), QStringLiteral("ca.key"),
                                   QStringLiteral("-out"), QStringLiteral("ca.pem"),
                                   QStringLiteral("-days"), QStringLiteral("2"),
                                   QStringLiteral("-subj"), QStringLiteral("/CN=Test CA")}) &&
           openssl(folder,
                   QStringList{QStringLiteral("req")} + ecKey +
                       QStringList{QStringLiteral("-keyout"), QStringLiteral("server.key"),
                                   QStringLiteral("-out"), QStringLiteral("server.csr"),
                                   QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1")}) &&
           openssl(folder,
                   {QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
                    QStringLiteral("server.csr"), QStringLiteral("-CA"), QStringLiteral("ca.pem"),
                    QStringLiteral("-CAkey"), QStringLiteral("ca.key"),
                    QStringLiteral("-CAcreateserial"), QStringLiteral("-out"),
                    QStringLiteral("server.pem"), QStringLiteral("-days"), QStringLiteral("2"),
                    QStringLiteral("-extfile"), QStringLiteral("server.ext")});
}
