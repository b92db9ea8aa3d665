#pragma once

#include <QObject>
#include <QString>
#include <optional>

class uXMLHTTP;

// Asks the vendor's version file for the newest version once per start and announces a newer
// one. Window-free: the cover window binds its timer and its notice label to it.
class UpdateCheck final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UpdateCheck)

public:
    explicit UpdateCheck(QObject* parent = nullptr);

    // Sends the request; does nothing when no vendor site is configured.
    void start();
    // The running version the answer is compared with (the program's own by default).
    void setLocalVersion(int major, int minor, int revision);

    static QString programPageAddress();
    static QString versionFileAddress();
    // major × 10,000,000 + minor × 10,000 + revision of a "a.b.c" text; nullopt when the
    // trimmed text is empty, 21 characters or longer, or not three numeric parts.
    static std::optional<qint64> versionNumber(const QString& text);
    static qint64 versionNumber(qint64 major, qint64 minor, qint64 revision);

    // Handles the body of the version file (the XMLHTTP arrival).
    void handleAnswer(const QString& responseText);
    void openProgramPage() const;

    // The version text of the last newer answer; empty until one came (the about box).
    QString newestVersion() const { return m_newestVersion; }
    // The request object that carries the check.
    const uXMLHTTP& request() const { return *m_request; }

signals:
    // A newer version was found: the cover shows versionText in its notice label.
    void newerVersionFound(const QString& versionText);

private:
    uXMLHTTP* m_request = nullptr;
    qint64 m_localNumber;
    QString m_newestVersion;
};
