#pragma once

#include <QString>
#include <QTemporaryDir>

// A certificate authority made for one test run (with openssl) and a server certificate it
// signed for 127.0.0.1 and localhost. Clients trust it through SSL_CERT_FILE=caFile().
class TestCa
{
public:
    // False when openssl is missing or failed.
    bool create();
    QString caFile() const { return m_dir.filePath(QStringLiteral("ca.pem")); }
    QString certificateFile() const { return m_dir.filePath(QStringLiteral("server.pem")); }
    QString keyFile() const { return m_dir.filePath(QStringLiteral("server.key")); }

private:
    QTemporaryDir m_dir;
};
