#pragma once

#include <QString>

#include <memory>

class QProcess;
class QTemporaryDir;

// The one LibreOffice process that converts .doc files, shared by every component instance
// alive at the same time. It starts on the first .doc and ends when the last holder lets go,
// so a batch that keeps one instance alive uses one office process throughout. The office
// runs behind a helper script that reads requests on a pipe: if this program dies, even by a
// crash, the pipe closes and the helper ends the office (the helper and the office also get
// a parent-death signal).
class OfficeSession final
{
public:
    // Holders keep the session alive; the last release ends the office.
    static void acquire();
    static void release();

    // Writes the document at source without headers and footers to output (Word 97 format).
    // False with a reason when the office cannot be started or the document not converted.
    static bool stripHeaders(const QString& source, const QString& output, QString* reason);

    // The office's process id while it runs (0 otherwise); for tests and diagnostics.
    static qint64 helperProcessId();

private:
    OfficeSession() = default;
    ~OfficeSession();
    static OfficeSession& instance();
    bool ensureStarted(QString* reason);
    void stop();

    int m_holders = 0;
    std::unique_ptr<QTemporaryDir> m_profile;
    std::unique_ptr<QProcess> m_helper;
};
