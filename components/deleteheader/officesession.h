#pragma once

#include <QString>

#include <memory>

class QProcess;
class QTemporaryDir;

// The LibreOffice process that edits .doc (and HTML) files, shared by every component
// instance alive at the same time. It starts on the first such file and ends when the last
// holder lets go, so a batch that keeps one instance alive uses one office process.
//
// The office is a supervised helper: it runs behind a helper script in a process group of
// its own, inside a private folder (profile, temporary files, the connection's random name).
// A file that makes the office fail, crash or take longer than the time limit ends the
// whole group; that file fails alone and the next one gets a fresh office. The sockets the
// office leaves in /tmp after such an end are removed. If this program dies, the helper and
// the office get a kill signal.
class OfficeSession final
{
public:
    enum class Result { Stripped, Unchanged, Failed };

    // Holders keep the session alive; the last release ends the office.
    static void acquire();
    static void release();

    // Has the office write source (kind "doc" or "html") without headers and footers to
    // output, checked against the original. Unchanged: there was nothing to remove and
    // output is not written. Failed: reason says why, in a few Chinese words.
    static Result stripHeaders(const QString& source, const QString& output, const char* kind,
                               QString* reason);

    // The helper's process id while it runs (0 otherwise); for tests and diagnostics.
    static qint64 helperProcessId();

    // The time one document may take (tests shorten it); the default is two minutes.
    static void setDocumentTimeout(int ms);

private:
    OfficeSession() = default;
    ~OfficeSession();
    static OfficeSession& instance();
    bool ensureStarted(QString* reason);
    void stop();
    void kill();
    void removeSockets();

    int m_holders = 0;
    int m_documentTimeoutMs = 120000;
    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<QProcess> m_helper;
    QString m_pipeName;
    int m_groupId = 0; // the helper's process group, which the office joins
};
